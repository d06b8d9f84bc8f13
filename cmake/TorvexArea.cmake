# Each folder of src/ is a static library of its own, built from whatever
# sources it holds, so that a test links only the areas it needs.
function(torvex_area target dir)
  cmake_parse_arguments(ARG "" "" "LINK" ${ARGN})
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h ${dir}/*.qrc)
  list(FILTER _src EXCLUDE REGEX "/main\\.cpp$")
  set(_cpp ${_src})
  list(FILTER _cpp INCLUDE REGEX "\\.cpp$")
  if(_cpp)
    add_library(${target} STATIC ${_src})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARG_LINK})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARG_LINK})
  endif()
endfunction()

# One GoogleTest executable per test folder; widget tests run offscreen.
function(torvex_test_dir name dir)
  cmake_parse_arguments(ARG "GUI" "" "LINK" ${ARGN})
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  set(_cpp ${_src})
  list(FILTER _cpp INCLUDE REGEX "\\.cpp$")
  if(NOT _cpp)
    return()
  endif()
  add_executable(${name} ${_src})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  # The test code itself unoptimised: it mostly waits, and its compile time
  # is most of a clean build. The code under test keeps the build's flags.
  target_compile_options(${name} PRIVATE -O0)
  target_link_libraries(${name} PRIVATE ${ARG_LINK} torvex_testsupport GTest::gtest GTest::gmock)
  if(NOT ARG_GUI)
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/main_core.cpp)
  endif()
  torvex_add_suites(${name})
endfunction()

# One ctest entry per GoogleTest suite of `target`, named <target>.<Suite> and
# labelled <target>, so that a hang costs one suite and `ctest -R` picks
# suites. The list is read from the program (--gtest_list_tests) when ctest
# starts and read again only after the program was rebuilt
# (cmake/TorvexSuites.cmake). An entry whose tests all skipped exits 77 and
# shows as skipped; one with any test run or failed passes or fails as usual.
set(TORVEX_SUITE_TIMEOUT 900 CACHE STRING "Time limit of one test suite's ctest entry, in seconds")
function(torvex_add_suites target)
  set(_include "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  set(_env "QT_QPA_PLATFORM=offscreen;TORVEX_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    "TORVEX_BINARY_DIR=${CMAKE_BINARY_DIR};TORVEX_ALL_SKIPPED_EXIT=77" ${TORVEX_SANITIZER_ENV})
  file(GENERATE OUTPUT "${_include}" CONTENT "\
set(_suites_target [==[${target}]==])
set(_suites_exe [==[$<TARGET_FILE:${target}>]==])
set(_suites_list [==[${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.txt]==])
set(_suites_env [==[${_env}]==])
set(_suites_timeout [==[${TORVEX_SUITE_TIMEOUT}]==])
set(_suites_cmake [==[${CMAKE_COMMAND}]==])
include([==[${CMAKE_SOURCE_DIR}/cmake/TorvexSuites.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_include}")
endfunction()

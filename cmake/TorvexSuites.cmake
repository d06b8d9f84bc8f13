# Run by ctest (through a test program's TEST_INCLUDE_FILES, see
# torvex_add_suites): adds one entry per GoogleTest suite of the program.
# Set by the caller: _suites_target, _suites_exe, _suites_list, _suites_env,
# _suites_timeout, _suites_cmake.
if(NOT EXISTS "${_suites_exe}")
  # Not built: an entry that fails says so rather than a folder of tests gone quiet.
  add_test("${_suites_target}.NOT_BUILT" "${_suites_exe}")
  return()
endif()

# The suites' names are kept until the program is rebuilt.
if(NOT EXISTS "${_suites_list}" OR "${_suites_exe}" IS_NEWER_THAN "${_suites_list}")
  execute_process(COMMAND "${_suites_cmake}" -E env ${_suites_env} "${_suites_exe}" --gtest_list_tests
    RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err TIMEOUT 300)
  if(NOT _rc EQUAL 0)
    # Nothing is kept, so the next ctest lists again; this run shows why it failed.
    file(WRITE "${_suites_list}.err" "${_suites_exe} --gtest_list_tests: ${_rc}\n${_out}\n${_err}\n")
    add_test("${_suites_target}.LISTING_FAILED" "${_suites_cmake}" -E cat "${_suites_list}.err")
    set_tests_properties("${_suites_target}.LISTING_FAILED" PROPERTIES WILL_FAIL TRUE)
    return()
  endif()
  # A suite's line is its name and a dot (and "  # TypeParam = ..." for typed
  # suites); its tests follow indented.
  string(REPLACE ";" "," _out "${_out}")
  string(REPLACE "\n" ";" _lines "${_out}")
  set(_names "")
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "^([A-Za-z0-9_/]+)\\.( .*)?$")
      set(_suite "${CMAKE_MATCH_1}")
      if(NOT _suite MATCHES "(^|/)DISABLED_")
        string(APPEND _names "${_suite}\n")
      endif()
    endif()
  endforeach()
  file(WRITE "${_suites_list}" "${_names}")
  file(REMOVE "${_suites_list}.err")
endif()

file(STRINGS "${_suites_list}" _suites)
if(NOT _suites)
  add_test("${_suites_target}.NO_SUITES" "${_suites_exe}" --gtest_list_tests)
  set_tests_properties("${_suites_target}.NO_SUITES" PROPERTIES WILL_FAIL TRUE)
endif()
foreach(_suite IN LISTS _suites)
  add_test("${_suites_target}.${_suite}" "${_suites_exe}" "--gtest_filter=${_suite}.*")
  set_tests_properties("${_suites_target}.${_suite}" PROPERTIES ENVIRONMENT "${_suites_env}"
    TIMEOUT ${_suites_timeout} SKIP_RETURN_CODE 77 LABELS "${_suites_target}")
endforeach()

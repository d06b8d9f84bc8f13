# `cmake --install build --prefix P`: the program and the practice exchange in
# P/bin, the help where the program looks for it (P/share/torvex/help), the
# menu entry and the icon in the desktop's standard places under P/share.
set(_desktop ${CMAKE_SOURCE_DIR}/desktop)

if(TARGET torvex)
  install(TARGETS torvex RUNTIME DESTINATION bin)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/src/gui/app/help/ DESTINATION share/torvex/help
    FILES_MATCHING PATTERN "*.htm" PATTERN "*.html" PATTERN "*.png" PATTERN "*.css")
  install(FILES ${_desktop}/icons/torvex.svg DESTINATION share/icons/hicolor/scalable/apps)
  foreach(size 16 24 32 48 64 128 256)
    install(FILES ${_desktop}/icons/torvex-${size}.png
      DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME torvex.png)
  endforeach()
  # The entry names the installed program by its full path, known only at install time.
  install(CODE "
    set(_prefix \"\${CMAKE_INSTALL_PREFIX}\")
    set(TORVEX_BIN \"\${_prefix}/bin/torvex\")
    configure_file(\"${_desktop}/torvex.desktop.in\" \"\$ENV{DESTDIR}\${_prefix}/share/applications/torvex.desktop\" @ONLY)
    message(STATUS \"Installing: \$ENV{DESTDIR}\${_prefix}/share/applications/torvex.desktop\")
  ")
  install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION share/doc/torvex)
endif()
if(TARGET torvex-practice)
  install(TARGETS torvex-practice RUNTIME DESTINATION bin)
  install(FILES ${CMAKE_SOURCE_DIR}/practice/README.md DESTINATION share/doc/torvex RENAME practice.md)
endif()

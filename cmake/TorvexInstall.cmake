# `cmake --install build --prefix P`: the program and the practice exchange in
# P/bin, the help where the program looks for it (P/share/torvex/help), the
# menu entry, the icon and the software centre's entry in the desktop's
# standard places under P/share, the manual pages, the changelog and the
# copyright notice. The package (cmake/TorvexPackage.cmake) installs the same.
set(_desktop ${CMAKE_SOURCE_DIR}/desktop)
set(_generated ${CMAKE_BINARY_DIR}/desktop)

# The changelog's trailer wants the release date as RFC 2822.
execute_process(COMMAND date -u -R -d "${TORVEX_RELEASE_DATE} 12:00:00 UTC"
  OUTPUT_VARIABLE TORVEX_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(${_desktop}/torvex.metainfo.xml.in ${_generated}/${TORVEX_APP_ID}.metainfo.xml @ONLY)
# Compressed without a name or time stamp, so that the same sources give the same files.
foreach(doc changelog torvex.1 torvex-practice.1)
  configure_file(${_desktop}/${doc}.in ${_generated}/${doc} @ONLY)
  execute_process(COMMAND gzip -9 -n -c ${_generated}/${doc} OUTPUT_FILE ${_generated}/${doc}.gz
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()

if(TARGET torvex)
  install(TARGETS torvex RUNTIME DESTINATION bin)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/src/gui/app/help/ DESTINATION share/torvex/help
    FILES_MATCHING PATTERN "*.htm" PATTERN "*.html" PATTERN "*.png" PATTERN "*.css")
  install(FILES ${_desktop}/icons/torvex.svg DESTINATION share/icons/hicolor/scalable/apps
    RENAME ${TORVEX_APP_ID}.svg)
  foreach(size 16 24 32 48 64 128 256)
    install(FILES ${_desktop}/icons/torvex-${size}.png
      DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME ${TORVEX_APP_ID}.png)
  endforeach()
  # The entry names the installed program by its full path, known only at
  # install time (the package installs with the prefix /usr and a DESTDIR).
  install(CODE "
    set(_prefix \"\${CMAKE_INSTALL_PREFIX}\")
    set(TORVEX_BIN \"\${_prefix}/bin/torvex\")
    set(TORVEX_APP_ID \"${TORVEX_APP_ID}\")
    set(_entry \"\$ENV{DESTDIR}\${_prefix}/share/applications/${TORVEX_APP_ID}.desktop\")
    configure_file(\"${_desktop}/torvex.desktop.in\" \"\${_entry}\" @ONLY)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${_entry}\")
    message(STATUS \"Installing: \${_entry}\")
  ")
  install(FILES ${_generated}/${TORVEX_APP_ID}.metainfo.xml DESTINATION share/metainfo)
  install(FILES ${_generated}/torvex.1.gz DESTINATION share/man/man1)
  install(FILES ${CMAKE_SOURCE_DIR}/README.md ${_desktop}/copyright ${_generated}/changelog.gz
    DESTINATION share/doc/torvex)
endif()
if(TARGET torvex-practice)
  install(TARGETS torvex-practice RUNTIME DESTINATION bin)
  install(FILES ${_generated}/torvex-practice.1.gz DESTINATION share/man/man1)
  install(FILES ${CMAKE_SOURCE_DIR}/practice/README.md DESTINATION share/doc/torvex RENAME practice.md)
endif()

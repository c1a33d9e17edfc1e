# What `cmake --install` puts where, and the Debian package that CPack makes
# of it (`make package`). Included at the end of the top-level CMakeLists.
install(TARGETS qevnet qevnet-form qevnet-apps RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES demo/QEVNET.DAT demo/qevnet-form.txt DESTINATION ${CMAKE_INSTALL_DATADIR}/qevnet)
# One drop file of each kind the door reads, for a sysop to compare with
# what a board writes (run by hand, each starts the form on the terminal).
install(FILES demo/examples/DOOR32.SYS demo/examples/DOOR.SYS demo/examples/DORINFO1.DEF demo/examples/CHAIN.TXT
              demo/examples/CALLINFO.BBS demo/examples/SFDOORS.DAT
        DESTINATION ${CMAKE_INSTALL_DATADIR}/qevnet/examples)

# The installed programs are stripped even without --strip: a board that runs
# one process per caller has no use for the symbols, and the default build
# type keeps debugging information in the build tree's copies.
option(QEVNET_INSTALL_STRIP "Strip the installed programs" ON)
if(QEVNET_INSTALL_STRIP)
  if(NOT CMAKE_STRIP)
    message(FATAL_ERROR "no strip program found: configure with -DQEVNET_INSTALL_STRIP=OFF")
  endif()
  if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
    set(installed_bin "\$ENV{DESTDIR}${CMAKE_INSTALL_BINDIR}")
  else()
    set(installed_bin "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}")
  endif()
  install(CODE "
    foreach(program qevnet qevnet-form qevnet-apps)
      execute_process(COMMAND \"${CMAKE_STRIP}\" \"${installed_bin}/\${program}\" RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR \"cannot strip ${installed_bin}/\${program}\")
      endif()
    endforeach()")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qevnet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "qEv group")
if(QEVNET_CONTACT_EMAIL STREQUAL "")
  set(CPACK_PACKAGE_CONTACT "qEv group")
else()
  set(CPACK_PACKAGE_CONTACT "qEv group <${QEVNET_CONTACT_EMAIL}>")
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "membership application form of the qEv group, for the terminal")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "qevnet paints the application form from a form image on an 80x25 text\n"
  "screen, reads the nine answers and appends them to an application file.\n"
  "qevnet-form builds a form image from text and extracts it back;\n"
  "qevnet-apps lists the applications in the application file.")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # qevnet_1.0_amd64.deb
# The package lays out the files as the build was configured for, so that
# the paths that the manual pages name are the installed ones: `make package`
# configures its own build with the prefix /usr.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
find_program(QEVNET_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QEVNET_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # qevnet-form needs the shared C and C++ libraries
endif()

# What Debian's policy asks of every package beside the programs: the
# copyright file, the changelog compressed, and the reasons for the two
# things lintian would otherwise flag (qevnet is static on purpose).
find_program(QEVNET_GZIP gzip REQUIRED)
set(changelog ${PROJECT_BINARY_DIR}/packaging/changelog)
configure_file(packaging/changelog.in ${changelog} @ONLY)
add_custom_command(OUTPUT ${changelog}.gz
  COMMAND ${CMAKE_COMMAND} -DGZIP=${QEVNET_GZIP} -DINPUT=${changelog} -DOUTPUT=${changelog}.gz
          -P ${PROJECT_SOURCE_DIR}/cmake/gzip_file.cmake
  DEPENDS ${changelog} ${PROJECT_SOURCE_DIR}/cmake/gzip_file.cmake
  COMMENT "Compressed changelog" VERBATIM)
add_custom_target(qevnet_changelog ALL DEPENDS ${changelog}.gz)
install(FILES packaging/copyright ${changelog}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME qevnet)
include(CPack)

# SPDX-License-Identifier: MIT
# Install rules and the Debian package for both programs.
include(GNUInstallDirs)

foreach(program trackdeck blitpane)
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/man/${program}.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/completion/${program}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Seed 855fe60e maintainers <maintainers@users.noreply.c-seed-855fe60e.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "play audio CDs and stamp bitmaps from the console with SDL 1.2")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "trackdeck lists the CD-ROM drives, plays a range of tracks, pauses,
resumes, stops, ejects and waits, all from one command line, and prints
the track table and the drive's status.
.
blitpane opens a 640x480 screen painted with a gray ramp and stamps a
small picture wherever a mouse button is pressed.
.
Both run on the classic SDL 1.2 library or on the compatibility library
over SDL 2.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The versions are those dpkg-shlibdeps finds; the shim stands in for the classic library.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libc6 (>= 2.34), libsdl1.2debian (>= 1.2.15) | libsdl1.2-compat-shim")
set(CPACK_STRIP_FILES ON)
include(CPack)

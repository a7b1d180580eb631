# Installation of the manual page and the examples, and the Debian package.
#
#   cmake --install build --prefix /usr/local
#   cpack --config build/CPackConfig.cmake -B build/packages    (or: cpack --preset release)
#
# The package installs under /usr; dpkg-shlibdeps works out Depends from the
# program itself, which is why the C++ runtime being linked in statically
# leaves only the C library there.

include(GNUInstallDirs)

install(FILES ${PROJECT_SOURCE_DIR}/man/yulegram.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/yulegram/examples
        PATTERN "__pycache__" EXCLUDE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME yulegram)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Yulegram")
set(CPACK_PACKAGE_CONTACT "Yulegram maintainers <yulegram@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "daily Christmas greeting screens for a bulletin board's logon screen")
set(CPACK_PACKAGE_DESCRIPTION
    "Yulegram copies one of seven ANSI greeting screens over a bulletin board's logon\n\
screen on each day from 29 November to 25 December 1992, so that callers see a\n\
different greeting every day. 'yulegram setup' records where the screens are and\n\
which file to overwrite; 'yulegram ansi', run once a day from cron or a systemd\n\
timer, puts the day's screen in place. An example board and the scheduling\n\
files are in /usr/share/yulegram/examples.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS faketime)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

include(CPack)

# Installation of the manual page, the documentation and the examples, and the
# Debian package.
#
#   cmake --install build --prefix /usr/local
#   cd build && cpack -G DEB        (or: cpack --preset release)
#
# The package installs under /usr; dpkg-shlibdeps works out Depends from the
# program itself, which is why the C++ runtime being linked in statically
# leaves only the C library there. Its layout is the one lintian expects:
# the manual page and the changelog compressed with gzip -9n, the copyright
# file and every README under share/doc/yulegram.

include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# gzip -n leaves out the name and time stamp, so the package's bytes do not
# change with the day it was built.
find_program(YULEGRAM_GZIP gzip)
set(yg_man_pages ${PROJECT_SOURCE_DIR}/man/yulegram.1 ${PROJECT_SOURCE_DIR}/man/yulegram-log.1
    ${PROJECT_SOURCE_DIR}/man/yulegram-preview.1 ${PROJECT_SOURCE_DIR}/man/yulegram-season.1)
set(yg_changelog ${PROJECT_SOURCE_DIR}/packaging/changelog)
if(YULEGRAM_GZIP)
  set(yg_gzipped "")
  foreach(source ${yg_man_pages} ${yg_changelog})
    get_filename_component(name ${source} NAME)
    set(out ${CMAKE_BINARY_DIR}/doc/${name}.gz)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -DGZIP=${YULEGRAM_GZIP} -DIN=${source} -DOUT=${out}
              -P ${PROJECT_SOURCE_DIR}/cmake/Gzip.cmake
      DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/Gzip.cmake
      COMMENT "Compressing ${name}" VERBATIM)
    list(APPEND yg_gzipped ${out})
  endforeach()
  add_custom_target(compressed_docs ALL DEPENDS ${yg_gzipped})
  list(FILTER yg_gzipped INCLUDE REGEX "\\.1\\.gz$")
  install(FILES ${yg_gzipped} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_BINARY_DIR}/doc/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  install(FILES ${yg_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${yg_changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/examples/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME README.examples.md)
# The units and the crontab name installed paths: cmake/InstallKit.cmake
# installs them.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/yulegram/examples
        USE_SOURCE_PERMISSIONS
        PATTERN "README.md" EXCLUDE
        PATTERN "make_screens.py" EXCLUDE
        PATTERN "__pycache__" EXCLUDE
        PATTERN "systemd" EXCLUDE
        PATTERN "cron" EXCLUDE)
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_get_variable(YULEGRAM_SYSTEMD_UNIT_DIR systemd systemdsystemunitdir)
endif()
install(CODE "set(YG_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
  set(YG_BINARY_DIR \"${CMAKE_BINARY_DIR}\")
  set(YG_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(YG_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
  set(YG_SYSTEMD_UNIT_DIR \"${YULEGRAM_SYSTEMD_UNIT_DIR}\")")
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/InstallKit.cmake)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME yulegram)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Yulegram")
set(CPACK_PACKAGE_CONTACT "Yulegram maintainers <yulegram@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "daily Christmas greeting screens for a bulletin board's logon screen")
# Each line under 80 columns, as lintian wants.
set(CPACK_PACKAGE_DESCRIPTION
    "Yulegram copies one of seven ANSI greeting screens over a bulletin\n\
board's logon screen on each day from 29 November to 25 December 1992,\n\
so that callers see a different greeting every day. 'yulegram setup'\n\
records where the screens are and which file to overwrite; 'yulegram\n\
ansi', run once a day from cron or a systemd timer, puts the day's screen\n\
in place. yulegram-log runs it and keeps a log, every year's season with\n\
--every-year; yulegram-preview shows a day before it comes;\n\
yulegram-season puts the everyday screen back after the season. Timers\n\
(disabled), a crontab and an example board come with them.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The install scripts then see the package's own prefix, which the units name.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX ${CPACK_PACKAGING_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# cron runs the crontab's lines; the timers need nothing more.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cron, logrotate")
if(CMAKE_CROSSCOMPILING)
  # The package is for the machine the program is built for (arm64, armhf), not this one.
  execute_process(COMMAND dpkg-architecture -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
                  OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

include(CPack)

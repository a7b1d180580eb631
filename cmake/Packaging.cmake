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
set(yg_man_page ${PROJECT_SOURCE_DIR}/man/yulegram.1)
set(yg_changelog ${PROJECT_SOURCE_DIR}/packaging/changelog)
if(YULEGRAM_GZIP)
  set(yg_gzipped "")
  foreach(source ${yg_man_page} ${yg_changelog})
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
  install(FILES ${CMAKE_BINARY_DIR}/doc/yulegram.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_BINARY_DIR}/doc/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  install(FILES ${yg_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${yg_changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/examples/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME README.examples.md)
# The scripts keep the execute bits they have in the tree.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/yulegram/examples
        USE_SOURCE_PERMISSIONS
        PATTERN "README.md" EXCLUDE
        PATTERN "make_screens.py" EXCLUDE
        PATTERN "__pycache__" EXCLUDE)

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
in place. An example board, the scheduling files, a log wrapper, a\n\
preview of any day and the season's end are in\n\
/usr/share/yulegram/examples.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS faketime)
if(CMAKE_CROSSCOMPILING)
  # The package is for the machine the program is built for (arm64, armhf), not this one.
  execute_process(COMMAND dpkg-architecture -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
                  OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

include(CPack)

# Run by cmake --install (and cpack): installs the files that name installed
# paths, for the prefix of this install. The systemd units and the crontab name
# the commands as the package installs them, under /usr/bin/; here that becomes
# the prefix's own bin folder. The units go where systemd finds a package's units
# (YG_SYSTEMD_UNIT_DIR, from systemd.pc, for the prefix /usr; lib/systemd/system
# under any other prefix), disabled until the operator enables them.
#
# Set before: YG_SOURCE_DIR, YG_BINARY_DIR, YG_BINDIR, YG_DATADIR (relative to
# the prefix) and YG_SYSTEMD_UNIT_DIR (absolute, or empty).
set(yg_bindir "${CMAKE_INSTALL_PREFIX}/${YG_BINDIR}")
set(yg_examples "${CMAKE_INSTALL_PREFIX}/${YG_DATADIR}/yulegram/examples")
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr" AND YG_SYSTEMD_UNIT_DIR)
  set(yg_unitdir "${YG_SYSTEMD_UNIT_DIR}")
else()
  set(yg_unitdir "${CMAKE_INSTALL_PREFIX}/lib/systemd/system")
endif()

set(yg_staged "${YG_BINARY_DIR}/installed-kit")
file(REMOVE_RECURSE "${yg_staged}")
file(GLOB yg_units "${YG_SOURCE_DIR}/examples/systemd/*")
foreach(source ${yg_units} "${YG_SOURCE_DIR}/examples/cron/yulegram.crontab")
  get_filename_component(name "${source}" NAME)
  file(READ "${source}" text)
  string(REPLACE "/usr/bin/" "${yg_bindir}/" text "${text}")
  file(WRITE "${yg_staged}/${name}" "${text}")
  if(name MATCHES "\\.crontab$")
    file(INSTALL DESTINATION "${yg_examples}/cron" TYPE FILE FILES "${yg_staged}/${name}")
  else()
    file(INSTALL DESTINATION "${yg_unitdir}" TYPE FILE FILES "${yg_staged}/${name}")
  endif()
endforeach()

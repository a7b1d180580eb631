# The part the cross toolchain files share; each sets yg_triplet and
# yg_processor, then includes this file.
#
# Debian's way, with no sysroot of its own: the cross compiler from
# g++-<triplet>, the target's libraries and their .pc files from the :<arch>
# dev packages (dpkg --add-architecture), and the target's programs run by
# qemu-user, which finds the target's loader and libraries in their multiarch
# folders (libc6:<arch>).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${yg_processor})
set(CMAKE_CXX_COMPILER ${yg_triplet}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${yg_triplet})

# Programs are this machine's; libraries, headers and packages the target's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${yg_triplet}/pkgconfig:/usr/share/pkgconfig)

# The tests run the target's programs through the emulator (no binfmt_misc
# needed). Its -L and QEMU_LD_PREFIX are left alone: the multiarch loader is
# found where the program names it.
find_program(YULEGRAM_QEMU NAMES qemu-${yg_qemu}-static qemu-${yg_qemu})
if(YULEGRAM_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${YULEGRAM_QEMU})
endif()

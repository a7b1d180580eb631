# Cross build for 32-bit Raspberry Pi OS and Debian armhf:
#   cmake --preset armhf     (or -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake)
set(yg_triplet arm-linux-gnueabihf)
set(yg_processor armv7l)
set(yg_qemu arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)

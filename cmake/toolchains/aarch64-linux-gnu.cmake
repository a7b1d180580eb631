# Cross build for 64-bit Raspberry Pi OS and Debian arm64:
#   cmake --preset arm64     (or -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake)
set(yg_triplet aarch64-linux-gnu)
set(yg_processor aarch64)
set(yg_qemu aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)

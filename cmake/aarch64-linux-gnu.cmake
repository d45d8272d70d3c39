# A cross build for 64-bit Arm Linux on an x86-64 Debian machine (scripts/cross.sh):
# Debian's aarch64-linux-gnu toolchain, the arm64 libraries installed beside the
# machine's own (multiarch, under /usr/lib/aarch64-linux-gnu), the programs run
# under qemu-aarch64.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# find_package and find_library look in the arm64 folders of each prefix.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# The tests, and GoogleTest's listing of them at build time, run under emulation;
# the arm64 loader and libraries are where multiarch puts them.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /)
# Qt's build tools (moc, rcc) are the machine's own.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

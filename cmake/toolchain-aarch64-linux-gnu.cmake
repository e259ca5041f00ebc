# Cross build of the Linux program for aarch64 on a Debian x86_64 machine:
# Debian's aarch64-linux-gnu cross compiler, the arm64 builds of the libraries
# installed beside the host's (multiarch, tools/install-deps.sh aarch64), and
# qemu-user to run what the build made: CMake starts every program of the
# build through the emulator, the build-time tools (the chunk embedder) as
# well as test discovery and CTest's runs.
#   cmake -S . -B build/aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CORVEL_CROSS_TRIPLE aarch64-linux-gnu)

set(CMAKE_C_COMPILER ${CORVEL_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${CORVEL_CROSS_TRIPLE}-g++)

# Libraries from the target's multiarch folder (/usr/lib/aarch64-linux-gnu,
# also for pkg-config), headers from /usr/include, which multiarch shares
# between architectures, and programs (luac5.4, pkg-config) from the host.
set(CMAKE_LIBRARY_ARCHITECTURE ${CORVEL_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH /usr/${CORVEL_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${CORVEL_CROSS_TRIPLE}/pkgconfig:/usr/share/pkgconfig)

# The arm64 libraries sit in the host's /usr/lib/aarch64-linux-gnu, where the
# arm64 loader finds them, so qemu needs no separate root.
find_program(CORVEL_QEMU_AARCH64 qemu-aarch64 qemu-aarch64-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CORVEL_QEMU_AARCH64})

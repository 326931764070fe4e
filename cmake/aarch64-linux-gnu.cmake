# arm64 Linux, cross-built with Debian's g++-aarch64-linux-gnu and run on
# this machine by qemu-aarch64 (Debian: qemu-user).
#
# Everything is linked -static: QEMU then needs no arm64 loader or
# libraries, and it runs without -L, which would redirect every absolute
# name the tests use into the sysroot.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Libraries and packages come from the arm64 sysroot only; programs the
# build runs (cmake, pkg-config) from this machine.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config looks at the arm64 libraries alone (libvterm-dev:arm64, where
# that is installed), never at this machine's own.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)

find_program(TINT_QEMU_AARCH64 qemu-aarch64)
if(TINT_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TINT_QEMU_AARCH64})
endif()

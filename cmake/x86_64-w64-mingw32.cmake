# Windows x86-64, cross-built with Debian's g++-mingw-w64-x86-64: its -posix
# compilers, since the default win32 thread model has no std::thread.
# The programs do not build for Windows yet: what is missing is in
# docs/platforms.md. Nothing in CI uses this file.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
# Nothing but Windows' own DLLs: the C++ runtime and winpthreads linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} /usr/x86_64-w64-mingw32/lib/pkgconfig)

# Wine runs the tests (with WINEDEBUG=-all, WINEDLLOVERRIDES=mscoree,mshtml=
# and a WINEPREFIX of the build's own, set by whoever runs them).
find_program(TINT_WINE wine)
if(TINT_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TINT_WINE})
endif()

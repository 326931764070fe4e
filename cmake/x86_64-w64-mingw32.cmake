# Windows x86-64, cross-built with Debian's g++-mingw-w64-x86-64: its -posix
# compilers, since the default win32 thread model has no std::thread.
# Everything is linked -static, so the programs need nothing but Windows'
# own DLLs. Wine (Debian: wine64) runs the tests, through the script
# wine-run the build makes (CMakeLists.txt).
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

# Debian's wine64 alone puts its loader in /usr/lib/wine; the wine package
# adds /usr/bin/wine, which would take a 32-bit Wine first where there is one.
find_program(TINT_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(TINT_WINE NAMES wine64 wine)
find_program(TINT_WINESERVER NAMES wineserver PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(TINT_WINESERVER NAMES wineserver)

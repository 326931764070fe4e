// Loaded into a program with LD_PRELOAD, plays a user who swaps an entry
// between the program's lookup and its open: the first open for writing of
// the entry SWAPOPEN_NAME first renames SWAPOPEN_FROM over it (with
// SWAPOPEN_READ set, its first open for reading, O_PATH aside).
#include <dlfcn.h>
#include <fcntl.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int openat(int dir, const char* name, int flags, ...) {
    int mode = 0;
    if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, int);
        va_end(args);
    }
    static bool swapped = false;
    const char* const entry = getenv("SWAPOPEN_NAME");
    const char* const from = getenv("SWAPOPEN_FROM");
    const bool reading = (flags & O_ACCMODE) == O_RDONLY && (flags & O_PATH) == 0;
    const bool wanted = getenv("SWAPOPEN_READ") != nullptr ? reading : (flags & O_ACCMODE) != O_RDONLY;
    if (!swapped && entry != nullptr && from != nullptr && wanted && strcmp(name, entry) == 0) {
        swapped = true;
        renameat(AT_FDCWD, from, dir, name);
    }
    using Open = int (*)(int, const char*, int, ...);
    static const Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "openat"));
    return real(dir, name, flags, mode);
}

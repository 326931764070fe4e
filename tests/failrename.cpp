// Loaded into a program with LD_PRELOAD, makes every rename fail with
// EIO, as a disk that fails at the last step would: the display file's
// commit is refused after all its text was written.
#include <cerrno>

extern "C" int rename(const char*, const char*) {
    errno = EIO;
    return -1;
}

extern "C" int renameat(int, const char*, int, const char*) {
    errno = EIO;
    return -1;
}

extern "C" int renameat2(int, const char*, int, const char*, unsigned) {
    errno = EIO;
    return -1;
}

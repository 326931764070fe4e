// Descriptors: one that closes itself, and the three standard ones made
// safe to write before anything else is opened.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace tint {

// A descriptor that closes itself.
struct Fd {
    int Num = -1;
    Fd() = default;
    explicit Fd(int num) : Num(num) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : Num(other.Num) { other.Num = -1; }
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            Reset(other.Num);
            other.Num = -1;
        }
        return *this;
    }
    ~Fd() { Reset(); }
    // Closes the descriptor held, if any, and holds num instead.
    void Reset(int num = -1) {
        if (Num >= 0) close(Num);
        Num = num;
    }
};

// True when both descriptors are open on one regular file.
inline bool SameRegularFile(int a, int b) {
    struct stat sa, sb;
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && S_ISREG(sa.st_mode) && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. A run
// started with them closed would otherwise get its own files on them, and
// its messages would end up in its output. Returns which were closed, bit
// fd for descriptor fd: a file named - on one of them is no file at all.
inline unsigned OpenStandardDescriptors() {
    unsigned closed = 0;
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        closed |= 1u << fd;
        // open takes the lowest free descriptor, which is fd: the ones
        // below it are open by now. Without /dev/null (a bare chroot)
        // nothing better can be done.
        if (open("/dev/null", O_RDWR) < 0) break;
    }
    return closed;
}

}  // namespace tint

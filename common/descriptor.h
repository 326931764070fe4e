// The three standard descriptors, made safe to write before anything else
// is opened.
#pragma once

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

namespace tint {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. A run
// started with them closed would otherwise get its own files on them, and
// its messages would end up in its output.
inline void OpenStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // open takes the lowest free descriptor, which is fd: the ones
        // below it are open by now. Without /dev/null (a bare chroot)
        // nothing better can be done.
        if (open("/dev/null", O_RDWR) < 0) return;
    }
}

}  // namespace tint

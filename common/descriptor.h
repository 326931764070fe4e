// A descriptor that closes itself.
#pragma once

#include <unistd.h>

namespace tint {

struct Descriptor {
    int Fd = -1;

    explicit Descriptor(int fd = -1) : Fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (Fd >= 0) close(Fd);
    }
};
}  // namespace tint

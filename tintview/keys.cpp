#include "keys.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <ctime>

#include "pace.h"
#include "reset.h"

namespace tint {

static termios Saved;
// The terminal hung up: the waits sleep on without it.
static bool Gone = false;

int OpenKeys() {
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    termios mode;
    if (tcgetattr(fd, &Saved) != 0) {
        close(fd);
        return -1;
    }
    mode = Saved;
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    mode.c_lflag |= ISIG;
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    RestoreModeOnSignals(fd, Saved, mode);
    if (tcsetattr(fd, TCSANOW, &mode) != 0) {
        ModeRestored();
        close(fd);
        return -1;
    }
    return fd;
}

void CloseKeys(int fd) {
    if (fd < 0) return;
    ModeRestored();
    (void)tcsetattr(fd, TCSANOW, &Saved);
    close(fd);
}

std::uint64_t MonotonicNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1'000'000'000 + static_cast<std::uint64_t>(t.tv_nsec);
}

bool WaitForKey(int fd, std::uint64_t until) {
    for (;;) {
        const std::uint64_t now = MonotonicNs();
        if (until != Forever && now >= until) return false;
        if (fd < 0 || Gone) {
            if (until == Forever) return false;  // no key will come
            const std::uint64_t left = until - now;
            const timespec t{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
            (void)nanosleep(&t, nullptr);
            continue;
        }
        // poll counts in milliseconds: up to the next one, so as not to wake early
        const int ms = until == Forever ? -1 : static_cast<int>((until - now + 999'999) / 1'000'000);
        pollfd p{fd, POLLIN, 0};
        const int n = poll(&p, 1, ms);
        if (n < 0 && errno != EINTR) Gone = true;
        if (n > 0) {
            // A key may send several bytes (an arrow, a function key): all
            // that is there is taken.
            char keys[64];
            const ssize_t got = read(fd, keys, sizeof keys);
            if (got > 0) return true;
            if (got == 0 || (errno != EINTR && errno != EAGAIN)) Gone = true;
        }
    }
}

}  // namespace tint

// The caller's view's keys on a POSIX terminal: its mode set for the view
// and put back on every way out, while stopped too, and the waits for a
// key or the clock.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <ctime>

#include "lookup.h"

namespace tint {

static termios Saved, Mode;
// The terminal whose mode is set, or -1: what the signals put back.
static volatile sig_atomic_t TtyFd = -1;
// The terminal OpenKeys opened, or -1.
static int Keys = -1;
// The terminal hung up: the waits sleep on without it.
static bool Gone = false;

static void PutBackMode() {
    if (TtyFd >= 0) (void)tcsetattr(TtyFd, TCSANOW, &Saved);
}

static void Resume(int) {
    const int saved = errno;
    if (TtyFd >= 0) (void)tcsetattr(TtyFd, TCSANOW, &Mode);
    errno = saved;
}

// Ctrl-Z: the terminal goes back to its mode while the view is stopped,
// and the view stops as it would have; once it goes on, the mode is set
// again. (A stop that the system leaves out, in a process group with no
// shell to go on with it, goes on at once.)
static void Suspend(int sig) {
    const int saved = errno;
    PutBackMode();
    struct sigaction dfl = {}, own = {};
    dfl.sa_handler = SIG_DFL;
    (void)sigaction(sig, &dfl, &own);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    (void)sigprocmask(SIG_UNBLOCK, &set, nullptr);
    (void)raise(sig);
    (void)sigprocmask(SIG_BLOCK, &set, nullptr);
    (void)sigaction(sig, &own, nullptr);
    Resume(0);
    errno = saved;
}

// From here on the terminal tty is put back in Saved before every signal
// that ends the program, and while the program is stopped; Mode is set
// again when it goes on (SIGCONT). Until CloseKeys.
static void RestoreModeOnSignals(int tty) {
    TtyFd = tty;
    static bool caught = false;  // one tidy function however often the keys are opened
    if (!caught) TidyOnEndingEvents(PutBackMode, WriteEvents::Caught);
    caught = true;
    struct sigaction sa = {};
    sigfillset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (const int sig : {SIGTSTP, SIGTTIN, SIGTTOU}) {
        struct sigaction old;
        if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        sa.sa_handler = Suspend;
        (void)sigaction(sig, &sa, nullptr);
    }
    sa.sa_handler = Resume;
    (void)sigaction(SIGCONT, &sa, nullptr);
}

// A terminal here takes the sequences and whatever bytes it is sent.
bool PrepareTerminal(int, TerminalText) { return true; }
void RestoreTerminal() {}

bool OpenKeys() {
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    if (tcgetattr(fd, &Saved) != 0) {
        close(fd);
        return false;
    }
    Mode = Saved;
    Mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    Mode.c_lflag |= ISIG;
    Mode.c_cc[VMIN] = 1;
    Mode.c_cc[VTIME] = 0;
    RestoreModeOnSignals(fd);
    if (tcsetattr(fd, TCSANOW, &Mode) != 0) {
        TtyFd = -1;
        close(fd);
        return false;
    }
    Keys = fd;
    return true;
}

void CloseKeys() {
    if (Keys < 0) return;
    TtyFd = -1;
    (void)tcsetattr(Keys, TCSANOW, &Saved);
    close(Keys);
    Keys = -1;
}

std::uint64_t MonotonicNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1'000'000'000 + static_cast<std::uint64_t>(t.tv_nsec);
}

bool WaitForKey(std::uint64_t until) {
    const int fd = Keys;
    for (;;) {
        const std::uint64_t now = MonotonicNs();
        if (until != NoDeadline && now >= until) return false;
        if (fd < 0 || Gone) {
            if (until == NoDeadline) return false;  // no key will come
            const std::uint64_t left = until - now;
            const timespec t{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
            (void)nanosleep(&t, nullptr);
            continue;
        }
        // poll counts in milliseconds: up to the next one, so as not to wake early
        const int ms = until == NoDeadline ? -1 : static_cast<int>((until - now + 999'999) / 1'000'000);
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

#include "reset.h"

#include <unistd.h>
#include <cerrno>
#include <csignal>

#include "signals.h"

namespace tint {

static volatile sig_atomic_t ResetFd = -1;
static volatile sig_atomic_t TtyFd = -1;
static termios Saved, Mode;

static void PutBack() {
    if (TtyFd >= 0) (void)tcsetattr(TtyFd, TCSANOW, &Saved);
    if (ResetFd >= 0 && write(ResetFd, ResetColours.data(), ResetColours.size()) < 0) {
        // the terminal is gone: nothing is left to reset
    }
}

static void ResetAndDie(int sig) {
    PutBack();
    // Die of the same signal, so the shell sees what stopped the view: it
    // is blocked in here and arrives, with its default action, on return.
    (void)signal(sig, SIG_DFL);
    (void)raise(sig);
}

void ResetColoursOnSignals(int fd) {
    ResetFd = fd;
    // One signal at a time: the reset is written once.
    CatchEndingSignals(ResetAndDie, 0, !Sanitized);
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
    if (TtyFd >= 0) (void)tcsetattr(TtyFd, TCSANOW, &Saved);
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

void RestoreModeOnSignals(int tty, const termios& saved, const termios& mode) {
    Saved = saved;
    Mode = mode;
    TtyFd = tty;
    CatchEndingSignals(ResetAndDie, 0, !Sanitized);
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

void ModeRestored() { TtyFd = -1; }

}  // namespace tint

#include "reset.h"

#include <unistd.h>
#include <csignal>

#include "signals.h"

namespace tint {

static volatile sig_atomic_t ResetFd = -1;

static void ResetAndDie(int sig) {
    if (write(ResetFd, ResetColours.data(), ResetColours.size()) < 0) {
        // the terminal is gone: nothing is left to reset
    }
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

}  // namespace tint

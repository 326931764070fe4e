#include "reset.h"

#include <unistd.h>
#include <csignal>

// Sanitizers catch the crash signals themselves, to report where they came
// from: the program leaves those to them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TINT_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TINT_SANITIZED 1
#endif
#endif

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

// The signals whose default action does not end the program, and those
// that cannot be caught.
static bool EndsNothing(int sig) {
    switch (sig) {
    case SIGCHLD:
    case SIGCONT:
    case SIGSTOP:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGURG:
    case SIGWINCH:
    case SIGKILL: return true;
#ifdef TINT_SANITIZED
    case SIGSEGV:
    case SIGBUS:
    case SIGFPE:
    case SIGILL:
    case SIGTRAP:
    case SIGABRT: return true;
#endif
    default: return false;
    }
}

void ResetColoursOnSignals(int fd) {
    ResetFd = fd;
    struct sigaction sa = {};
    sa.sa_handler = ResetAndDie;
    sigfillset(&sa.sa_mask);  // one signal at a time: the reset is written once
    // Every number up to the last real-time signal; those the C library
    // keeps for itself refuse the handler.
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction old;
        if (EndsNothing(sig) || sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        sigaction(sig, &sa, nullptr);
    }
}

}  // namespace tint

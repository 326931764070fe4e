/*
 * Sorts signals by their default action and gives one handler to those that would end the process,
 * leaving ignored signals as they are.
 */
#include "signals.h"

#include <csignal>

namespace tint {

bool EndsProcess(int sig) {
    switch (sig) {
    case SIGCHLD:
    case SIGCONT:
    case SIGSTOP:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGURG:
    case SIGWINCH: return false;
    // Real-time signals land here too, since their default action also ends the process.
    default: return true;
    }
}

bool IsCrash(int sig) {
    switch (sig) {
    case SIGSEGV:
    case SIGBUS:
    case SIGFPE:
    case SIGILL:
    case SIGTRAP:
    case SIGABRT: return true;
    default: return false;
    }
}

void CatchEndingSignals(void (*handler)(int), int flags, bool crashes, std::initializer_list<int> leave) {
    struct sigaction sa = {};
    sa.sa_handler = handler;
    sa.sa_flags = flags;
    // A full mask blocks other signals while the handler runs, so a second one cannot interrupt
    // its work halfway.
    sigfillset(&sa.sa_mask);  // one signal at a time
    for (int sig = 1; sig <= SIGRTMAX; ++sig) {
        if (sig > SIGSYS && sig < SIGRTMIN) continue;  // the C library's own
        if (!EndsProcess(sig) || sig == SIGKILL || (IsCrash(sig) && !crashes)) continue;
        bool left = false;
        for (const int l : leave) left = left || l == sig;
        struct sigaction old;
        // The null action only queries, so an inherited SIG_IGN is seen before anything replaces
        // it.
        if (left || sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        sigaction(sig, &sa, nullptr);
    }
}

}  // namespace tint

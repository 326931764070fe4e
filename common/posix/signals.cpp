// The events that end a run, as POSIX signals: each tidy function runs,
// then the program dies of the same signal.
#include <csignal>

#include "lookup.h"

namespace tint {

// Whether the default action of sig ends the process.
static bool EndsProcess(int sig) {
    switch (sig) {
    case SIGCHLD:
    case SIGCONT:
    case SIGSTOP:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGURG:
    case SIGWINCH: return false;
    default: return true;
    }
}

// The signals of a crash: they come of the program's own fault.
static bool IsCrash(int sig) {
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
    sigfillset(&sa.sa_mask);  // one signal at a time
    for (int sig = 1; sig <= SIGRTMAX; ++sig) {
        if (sig > SIGSYS && sig < SIGRTMIN) continue;  // the C library's own
        if (!EndsProcess(sig) || sig == SIGKILL || (IsCrash(sig) && !crashes)) continue;
        bool left = false;
        for (const int l : leave) left = left || l == sig;
        struct sigaction old;
        if (left || sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        sigaction(sig, &sa, nullptr);
    }
}

#ifndef TINT_SANITIZED
// Room for the handler when a crash comes of an overflowing stack.
alignas(16) static char AltStack[1 << 16];
#endif

// The tidy functions, the last given run first. Each is set before the
// count that makes a handler see it.
static constexpr int MostTidies = 4;
static void (*Tidies[MostTidies])();
static volatile sig_atomic_t TidyCount = 0;

static void TidyAndDie(int sig) {
    for (int i = TidyCount; i-- > 0;) Tidies[i]();
    // Die of the same signal, so the shell sees what stopped the run: it
    // is blocked in here and arrives, with its default action, on return.
    (void)signal(sig, SIG_DFL);
    (void)raise(sig);
}

void TidyOnEndingEvents(void (*tidy)(), WriteEvents writes) {
    if (TidyCount == MostTidies) return;
    Tidies[TidyCount] = tidy;
    TidyCount = TidyCount + 1;
    bool crashes = false;
#ifndef TINT_SANITIZED
    stack_t ss = {};
    ss.ss_sp = AltStack;
    ss.ss_size = sizeof AltStack;
    crashes = sigaltstack(&ss, nullptr) == 0;
#endif
    if (writes == WriteEvents::Left) {
        CatchEndingSignals(TidyAndDie, SA_ONSTACK, crashes, {SIGPIPE, SIGXFSZ});
    } else {
        CatchEndingSignals(TidyAndDie, SA_ONSTACK, crashes);
    }
}

void BlockEvents(EventMask& m) {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &m.Saved);
}

void UnblockEvents(const EventMask& m) { sigprocmask(SIG_SETMASK, &m.Saved, nullptr); }

// Whether SIGPIPE was ignored when the run started (nohup, a shell's
// trap ''): asked before the first change, and kept.
static bool PipeIgnoredAtStart() {
    static const bool ignored = [] {
        struct sigaction old;
        return sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
    }();
    return ignored;
}

void WritesFail() {
    (void)PipeIgnoredAtStart();
    (void)signal(SIGPIPE, SIG_IGN);
    (void)signal(SIGXFSZ, SIG_IGN);
}

// Ignored at the start, it stays ignored: the write fails, as cat's does.
void WritesEnd() {
    if (!PipeIgnoredAtStart()) (void)signal(SIGPIPE, SIG_DFL);
}

}  // namespace tint

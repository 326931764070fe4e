// The events that end a run, on Windows: Ctrl-C, Ctrl-Break and the
// console window closed. Their handler runs on a thread of its own: it
// waits until the events are let through, stops the program's thread so
// that nothing more is written, runs the tidy functions and ends the run
// with status 130, as a shell on Linux has a run that Ctrl-C ended.
#include "winroom.h"

namespace tint {

namespace {

// Holds the events off: the handler takes it before it stops the program.
struct Gate {
    CRITICAL_SECTION Section;
    Gate() { InitializeCriticalSection(&Section); }
};

Gate& TheGate() {
    static Gate g;
    return g;
}

constexpr int MostTidies = 4;
void (*Tidies[MostTidies])();
volatile LONG TidyCount = 0;
HANDLE MainThread = nullptr;
bool EndOnBrokenPipe = false;

// A shell's status for a run that Ctrl-C ended.
constexpr UINT InterruptedStatus = 128 + 2;

BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: win::TidyAndEnd(InterruptedStatus);
    default: return FALSE;
    }
}

}  // namespace

namespace win {

bool WritesEndRun() { return EndOnBrokenPipe; }

void TidyAndEnd(UINT status) {
    EnterCriticalSection(&TheGate().Section);
    // The program's thread stops where it is (this may be it: a broken
    // pipe), then the tidy functions run. Nothing here allocates: the
    // stopped thread may hold the heap.
    if (MainThread != nullptr && GetThreadId(MainThread) != GetCurrentThreadId()) SuspendThread(MainThread);
    for (LONG i = TidyCount; i-- > 0;) Tidies[i]();
    // Without the C runtime's exit, which would wait for locks the stopped
    // thread may hold.
    TerminateProcess(GetCurrentProcess(), status);
    for (;;) Sleep(INFINITE);
}

}  // namespace win

void win::CatchEndingEvents() {
    (void)TheGate();
    if (MainThread != nullptr) return;
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &MainThread, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void TidyOnEndingEvents(void (*tidy)(), WriteEvents writes) {
    (void)writes;  // a write that cannot be made fails on Windows; WritesEnd decides
    win::CatchEndingEvents();
    if (TidyCount == MostTidies) return;
    Tidies[TidyCount] = tidy;
    InterlockedIncrement(&TidyCount);
}

void BlockEvents(EventMask& m) {
    EnterCriticalSection(&TheGate().Section);
    m.Held = true;
}

void UnblockEvents(const EventMask& m) {
    if (m.Held) LeaveCriticalSection(&TheGate().Section);
}

void WritesFail() { EndOnBrokenPipe = false; }

void WritesEnd() { EndOnBrokenPipe = true; }

}  // namespace tint

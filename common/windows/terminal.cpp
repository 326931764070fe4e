// The console on Windows: the caller's view's keys read from it in a mode
// of their own, put back on every way out; the waits for a key or the
// clock.
#include <cstdlib>

#include "winroom.h"

namespace tint {

static HANDLE KeysIn = INVALID_HANDLE_VALUE;
static DWORD SavedInMode = 0;

static void PutBackKeysMode() {
    if (KeysIn != INVALID_HANDLE_VALUE) SetConsoleMode(KeysIn, SavedInMode);
}

// The console PrepareTerminal readied, and what it found there.
static HANDLE ConsoleOut = INVALID_HANDLE_VALUE;
static DWORD SavedOutMode = 0;
static UINT SavedOutCp = 0;
static volatile bool Readied = false;

static void PutBackConsole() {
    if (!Readied) return;
    Readied = false;
    (void)SetConsoleMode(ConsoleOut, SavedOutMode);
    (void)SetConsoleOutputCP(SavedOutCp);
}

bool PrepareTerminal(int fd, TerminalText text) {
    const HANDLE h = win::HandleOf(fd);
    DWORD mode;
    if (h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode)) return true;  // no console: nothing to ready
    static bool caught = false;
    if (!caught) {
        // Put back at the end (a return from main or exit) and on every
        // event that ends the run.
        TidyOnEndingEvents(PutBackConsole, WriteEvents::Caught);
        (void)std::atexit(RestoreTerminal);
    }
    caught = true;
    if (!Readied) {
        ConsoleOut = h;
        SavedOutMode = mode;
        SavedOutCp = GetConsoleOutputCP();
        Readied = true;
    }
    (void)SetConsoleOutputCP(text == TerminalText::Utf8 ? CP_UTF8 : 437);
    return SetConsoleMode(h, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

void RestoreTerminal() { PutBackConsole(); }

// The console's input as OpenKeys opened it, or -1.
static int KeysFd = -1;

bool OpenKeys() {
    HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE) return false;
    DWORD mode;
    if (!GetConsoleMode(in, &mode)) {
        CloseHandle(in);
        return false;
    }
    static bool caught = false;  // one tidy function however often the keys are opened
    if (!caught) TidyOnEndingEvents(PutBackKeysMode, WriteEvents::Caught);
    caught = true;
    SavedInMode = mode;
    KeysIn = in;
    // One key as it is pressed, not shown; Ctrl-C still an event.
    (void)SetConsoleMode(in,
                         (mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)) | ENABLE_PROCESSED_INPUT);
    const int fd = win::DescriptorOf(in);
    if (fd < 0) {
        PutBackKeysMode();
        KeysIn = INVALID_HANDLE_VALUE;
        return false;
    }
    KeysFd = fd;
    return true;
}

void CloseKeys() {
    if (KeysFd < 0) return;
    PutBackKeysMode();
    KeysIn = INVALID_HANDLE_VALUE;
    CloseFile(KeysFd);
    KeysFd = -1;
}

std::uint64_t MonotonicNs() {
    static const LONGLONG PerSecond = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const auto ticks = static_cast<std::uint64_t>(now.QuadPart), per = static_cast<std::uint64_t>(PerSecond);
    return ticks / per * 1'000'000'000 + ticks % per * 1'000'000'000 / per;
}

bool WaitForKey(std::uint64_t until) {
    const HANDLE in = KeysFd < 0 ? INVALID_HANDLE_VALUE : win::HandleOf(KeysFd);
    for (;;) {
        const std::uint64_t now = MonotonicNs();
        if (until != NoDeadline && now >= until) return false;
        const DWORD ms = until == NoDeadline ? INFINITE : static_cast<DWORD>((until - now + 999'999) / 1'000'000);
        if (in == INVALID_HANDLE_VALUE) {
            if (until == NoDeadline) return false;  // no key will come
            Sleep(ms);
            continue;
        }
        if (WaitForSingleObject(in, ms) != WAIT_OBJECT_0) continue;
        // The console's input holds other events too (the mouse, the
        // window resized): only a key pressed counts. All that is there is
        // taken.
        INPUT_RECORD records[64];
        DWORD got = 0;
        if (!ReadConsoleInputW(in, records, 64, &got)) return false;
        for (DWORD i = 0; i < got; ++i)
            if (records[i].EventType == KEY_EVENT && records[i].Event.KeyEvent.bKeyDown) return true;
    }
}

}  // namespace tint

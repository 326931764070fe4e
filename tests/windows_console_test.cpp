// The console as tintview leaves it, under Wine: these run where the test
// program has a console (ctest starts them on a pseudo-terminal, which
// Wine makes one of) and are skipped elsewhere.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "system.h"
#include "winrun.h"

namespace tint {
namespace {

struct ConsoleState {
    DWORD Mode = 0;
    UINT Cp = 0;
    bool operator==(const ConsoleState&) const = default;
};

HANDLE Console() { return GetStdHandle(STD_OUTPUT_HANDLE); }

ConsoleState Now() {
    ConsoleState s;
    GetConsoleMode(Console(), &s.Mode);
    s.Cp = GetConsoleOutputCP();
    return s;
}

// A console in a state of its own: no sequences, code page 850.
ConsoleState ConsoleOfItsOwn() {
    DWORD mode = 0;
    GetConsoleMode(Console(), &mode);
    SetConsoleMode(Console(), mode & ~static_cast<DWORD>(ENABLE_VIRTUAL_TERMINAL_PROCESSING));
    SetConsoleOutputCP(850);
    return Now();
}

#define NEEDS_A_CONSOLE()                                                         \
    do {                                                                          \
        DWORD mode;                                                               \
        if (!GetConsoleMode(Console(), &mode)) GTEST_SKIP() << "no console here"; \
    } while (false)

TEST(WindowsConsole, ReadiedForTheRunThenPutBack) {
    NEEDS_A_CONSOLE();
    const ConsoleState before = ConsoleOfItsOwn();
    ASSERT_EQ(before.Cp, 850u);
    EXPECT_TRUE(PrepareTerminal(StdOut, TerminalText::Utf8));
    EXPECT_EQ(GetConsoleOutputCP(), UINT{CP_UTF8});
    EXPECT_NE(Now().Mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING, 0u);
    // Readied again for CP437: still put back to what was there first.
    EXPECT_TRUE(PrepareTerminal(StdOut, TerminalText::Cp437));
    EXPECT_EQ(GetConsoleOutputCP(), 437u);
    RestoreTerminal();
    EXPECT_EQ(Now(), before);
}

// Runs tintview on the test's own console; with breakAfterMs, Ctrl-Break
// is pressed that long after it started.
unsigned long ViewOnTheConsole(const std::vector<std::string>& words, const std::filesystem::path& cwd,
                               DWORD breakAfterMs = 0) {
    std::wstring line = L"tintview.exe";
    for (const std::string& w : words) line += L" \"" + PathOf(w).native() + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(BuiltProgram("tintview").c_str(), line.data(), nullptr, nullptr, FALSE,
                        breakAfterMs > 0 ? CREATE_NEW_PROCESS_GROUP : 0, nullptr, cwd.c_str(), &si, &pi))
        return ~0ul;
    if (breakAfterMs > 0 && WaitForSingleObject(pi.hProcess, breakAfterMs) == WAIT_TIMEOUT)
        GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, pi.dwProcessId);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD status = ~0ul;
    GetExitCodeProcess(pi.hProcess, &status);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return status;
}

TEST(WindowsConsole, AViewLeavesTheConsoleAsItFoundIt) {
    NEEDS_A_CONSOLE();
    WideTempDir dir;
    PutFile(dir.Path / "LOGO.BBS", "@1E@HELLO@07@\r\n");
    for (const auto& words : {std::vector<std::string>{"LOGO.BBS"}, std::vector<std::string>{"--cp437", "LOGO.BBS"},
                              std::vector<std::string>{"NONE.BBS"}}) {
        const ConsoleState before = ConsoleOfItsOwn();
        const unsigned long status = ViewOnTheConsole(words, dir.Path);
        EXPECT_EQ(status, words[0] == "NONE.BBS" ? 2u : 0u) << words.back();
        EXPECT_EQ(Now(), before) << words[0];
    }
}

BOOL WINAPI TakeTheEvent(DWORD) { return TRUE; }

TEST(WindowsConsole, ARunStoppedByCtrlCEndsWith130AndLeavesTheOldFileAndTheConsole) {
    NEEDS_A_CONSOLE();
    // Each program reads from a pipe that the test holds open, so the run
    // waits: tintcode at its temporary file, tintview with its output in a
    // file (no console of its to put back), until Ctrl-C stops it.
    const struct {
        const char* Program;
        const wchar_t* Line;
        std::size_t Ready;  // the folder's entries once it waits
    } rows[] = {
        {"tintcode", L"tintcode.exe - LOGO.BBS", 2},
        {"tintview", L"tintview.exe -", 1},
    };
    // Ctrl-C goes to every program on the console, the test too, whose
    // handler takes it (it may come late): a handler, not the ignoring
    // that the programs started later would inherit. Wine does not deliver
    // Ctrl-Break to a process group of its own.
    SetConsoleCtrlHandler(TakeTheEvent, TRUE);
    for (const auto& row : rows) {
        WideTempDir dir;
        PutFile(dir.Path / "LOGO.BBS", "old");
        const ConsoleState before = ConsoleOfItsOwn();
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE in = nullptr, feed = nullptr;
        ASSERT_TRUE(CreatePipe(&in, &feed, &inherit, 0));
        SetHandleInformation(feed, HANDLE_FLAG_INHERIT, 0);
        HANDLE out = CreateFileW((dir.Path / "view.out").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                 CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(out, INVALID_HANDLE_VALUE);
        const bool view = std::string_view(row.Program) == "tintview";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = in;
        si.hStdOutput = view ? out : GetStdHandle(STD_OUTPUT_HANDLE);
        si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        std::wstring line = row.Line;
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(CreateProcessW(BuiltProgram(row.Program).c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                   dir.Path.c_str(), &si, &pi));
        CloseHandle(in);
        CloseHandle(out);
        DWORD put = 0;
        WriteFile(feed, "new\r\n", 5, &put, nullptr);
        // Until its temporary file is there; a view, until it has started.
        for (int i = 0; i < 3000 && Names(dir.Path).size() < row.Ready + 1; ++i) Sleep(10);
        if (view) Sleep(500);
        EXPECT_EQ(Names(dir.Path).size(), row.Ready + 1) << row.Program << ": not waiting after 30 seconds";
        GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        const bool ended = WaitForSingleObject(pi.hProcess, 30000) == WAIT_OBJECT_0;
        if (!ended) TerminateProcess(pi.hProcess, 1);
        CloseHandle(feed);
        DWORD status = 0;
        GetExitCodeProcess(pi.hProcess, &status);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        EXPECT_TRUE(ended) << row.Program;
        EXPECT_EQ(status, 130u) << row.Program;
        EXPECT_EQ(GetFile(dir.Path / "LOGO.BBS"), "old") << row.Program;
        EXPECT_EQ(Names(dir.Path), (std::vector<std::string>{"LOGO.BBS", "view.out"})) << row.Program;
        EXPECT_EQ(Now(), before) << row.Program;
    }
}

}  // namespace
}  // namespace tint

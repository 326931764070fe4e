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

// Runs tintview on the test's own console.
unsigned long ViewOnTheConsole(const std::vector<std::string>& words, const std::filesystem::path& cwd) {
    std::wstring line = L"tintview.exe";
    for (const std::string& w : words) line += L" \"" + PathOf(w).native() + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(BuiltProgram("tintview").c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, cwd.c_str(),
                        &si, &pi))
        return ~0ul;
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

}  // namespace
}  // namespace tint

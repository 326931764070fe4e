// Runs a real program with standard output on a pseudo-terminal, as a user
// at a terminal runs it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "run.h"

// The terminal is in raw mode, so Out holds the bytes exactly as the
// program wrote them; standard error is a pipe. env replaces the locale
// variables (LANG, LC_ALL, LC_CTYPE) of the test's own environment, which
// are all dropped: {"LC_ALL=C.UTF-8"}, say.
RunResult RunOnTerminal(const std::string& program, const std::vector<std::string>& args,
                        const std::filesystem::path& cwd, const std::vector<std::string>& env);

// A program started on a pseudo-terminal that is its controlling terminal
// (it can open /dev/tty, and Ctrl-C written to Master interrupts it), its
// standard input and output; standard error is a pipe. The terminal starts
// in its usual mode (canonical input, echo, signals) with no output
// processing, so Out holds the bytes as the program wrote them, and no
// flush of them on Ctrl-C.
struct TerminalRun {
    pid_t Pid = -1;
    int Master = -1, Err = -1;
    std::string Out;  // read so far
};
TerminalRun StartOnTerminal(const std::string& program, const std::vector<std::string>& args,
                            const std::filesystem::path& cwd, const std::vector<std::string>& env);

// Reads until Out holds text; false if it did not come within seconds (or
// the program's side closed first).
bool ReadUntil(TerminalRun& run, std::string_view text, int seconds = 30);

// Reads to the end and waits for the program; its CPU time, user and
// system, in seconds, and the terminal's mode as it left it.
struct termios;
RunResult FinishOnTerminal(TerminalRun& run, double* cpu = nullptr, termios* left = nullptr);

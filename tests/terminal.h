// Runs a real program with standard output on a pseudo-terminal, as a user
// at a terminal runs it.
#pragma once

#include <termios.h>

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
    termios Mode{};   // the terminal's mode as the program found it, set before it started
};
TerminalRun StartOnTerminal(const std::string& program, const std::vector<std::string>& args,
                            const std::filesystem::path& cwd, const std::vector<std::string>& env);

// The waits below wait for something the program does; their seconds only
// bound a hang, however busy the machine: a run that gets there is never
// told it was too slow.

// Reads until Out holds text; false if it did not come within seconds (or
// the program's side closed first).
bool ReadUntil(TerminalRun& run, std::string_view text, int seconds = 60);

// Waits until the terminal's local modes, masked, are want, and gives the
// mode seen last; false if they were not so within seconds.
bool WaitForMode(TerminalRun& run, tcflag_t mask, tcflag_t want, termios& mode, int seconds = 60);

// Reads what the program writes until it sleeps (waiting for a key, say)
// or has ended, so that Out holds all it wrote before it began to wait;
// false if neither came within seconds.
bool ReadUntilAsleep(TerminalRun& run, int seconds = 60);

// Reads to the end and waits for the program; its CPU time, user and
// system, in seconds, and the terminal's mode as it left it.
RunResult FinishOnTerminal(TerminalRun& run, double* cpu = nullptr, termios* left = nullptr);

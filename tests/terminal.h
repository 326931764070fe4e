// Runs a real program with standard output on a pseudo-terminal, as a user
// at a terminal runs it.
#pragma once

#include <string>
#include <vector>

#include "run.h"

// The terminal is in raw mode, so Out holds the bytes exactly as the
// program wrote them; standard error is a pipe. env replaces the locale
// variables (LANG, LC_ALL, LC_CTYPE) of the test's own environment, which
// are all dropped: {"LC_ALL=C.UTF-8"}, say.
RunResult RunOnTerminal(const std::string& program, const std::vector<std::string>& args,
                        const std::filesystem::path& cwd, const std::vector<std::string>& env);

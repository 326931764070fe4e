// Runs the real programs for the command-line tests, each in a folder of
// its own. Starting a program and collecting what it wrote are the
// system's (tests/posix/run.cpp); a cross build's programs are started
// through its emulator, as the build names them (TINTCODE_PATH).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "dostext.h"

struct RunResult {
    int Status = -1;  // exit status, or 128 + signal
    std::string Out;  // standard output as written, CR LF and all
    std::string Err;
};

// How the child starts, where a test needs more than the plain run.
struct RunOptions {
    int Stdout = -1;             // a descriptor for its standard output, instead of the captured pipe
    bool IgnoreSigpipe = false;  // it starts with SIGPIPE ignored, so a closed pipe is a failed write
};

// Reads a child's standard output and error from out and err to their
// end, closing err, and out too unless told to keep it (a terminal's side,
// whose mode is still to be read).
enum class CloseOut { Yes, No };
void ReadToEnd(int out, int err, std::string& outText, std::string& errText, CloseOut closeOut);

// A program started: the system's id of it (a process id) and the read
// ends of its standard output and error.
struct Started {
    std::intptr_t Process = -1;
    int Out = -1, Err = -1;
};

// Starts program with args in the folder cwd, its standard output and
// error on pipes (standard output on options.Stdout when given); Process
// -1 when it could not be started.
Started StartProgram(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& cwd,
                     const RunOptions& options = {});

// Reads the program's standard output and error to their end, closing
// them, and waits for it.
RunResult Collect(const Started& s);

// Starts the program and collects it.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& cwd,
                     const RunOptions& options = {});

// A fresh folder, removed with everything in it when the test ends.
struct TempDir {
    std::filesystem::path Path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::filesystem::path operator/(const std::string& name) const { return Path / name; }
};

void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);

// The names in a folder, sorted, so no stray temporary file goes unseen.
std::vector<std::string> Listing(const std::filesystem::path& dir);

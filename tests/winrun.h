// Starts the real programs on Windows for the tests (CreateProcessW, with
// pipes for their output), in folders with wide names.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct WinRun {
    unsigned long Status = ~0ul;  // the exit status
    std::string Out;              // standard output as written
    std::string Err;
};

// How the child's standard streams are given.
enum class Streams { Piped, Absent };

// Runs the program (a name in UTF-8) with the words (UTF-8) in the folder:
// its standard input NUL, its output and error read through pipes, or,
// Absent, no standard handles at all.
WinRun RunWindowsProgram(const std::filesystem::path& program, const std::vector<std::string>& words,
                         const std::filesystem::path& cwd, Streams streams = Streams::Piped);

// The build's programs, beside the folder of the test program.
std::filesystem::path BuiltProgram(const char* name);

// A fresh folder in the temporary folder, with a wide name, removed with
// all in it at the end.
struct WideTempDir {
    std::filesystem::path Path;
    WideTempDir();
    ~WideTempDir();
    WideTempDir(const WideTempDir&) = delete;
    WideTempDir& operator=(const WideTempDir&) = delete;
};

// A path from UTF-8 and back.
std::filesystem::path PathOf(const std::string& utf8);
std::string NameOf(const std::filesystem::path& p);

void PutFile(const std::filesystem::path& p, const std::string& bytes);
std::string GetFile(const std::filesystem::path& p);
// The names in a folder (UTF-8), sorted.
std::vector<std::string> Names(const std::filesystem::path& dir);

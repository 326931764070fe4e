// A program run whole, and the command-line tests' files and folders: the
// same on every system.
#include "run.h"

#include <algorithm>
#include <fstream>
#include <sstream>

// Runs a child program in two steps, start then collect, and moves test files in and out byte for
// byte, so expected CR LF text can be compared exactly.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& cwd,
                     const RunOptions& options) {
    const Started s = StartProgram(program, args, cwd, options);
    // Status stays -1 here, which no exit status or 128 + signal equals.
    if (s.Process == -1) return {};
    return Collect(s);
}

TempDir::~TempDir() {
    // With ec a failed removal is not thrown; an exception leaving a destructor would end the
    // whole test run.
    std::error_code ec;
    std::filesystem::remove_all(Path, ec);
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    // The temporary stream closes with this statement, so a program started next reads the full
    // bytes.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Listing(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // directory_iterator promises no order.
    std::sort(names.begin(), names.end());
    return names;
}

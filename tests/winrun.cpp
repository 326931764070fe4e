/*
 * Runs a program with words given in UTF-8, gathers its output, error text and exit status, and
 * offers helpers for the files such a run needs. RunWindowsProgram joins the words into one
 * command line through Quoted, starts the process and, when piped, empties both pipes with Drain
 * before it waits for the end. PathOf and NameOf carry names between UTF-8 strings and UTF-16
 * paths. WideTempDir owns a folder that lasts as long as the object.
 */
#include "winrun.h"

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "windows/quote.h"
#include "windows/winrules.h"

namespace fs = std::filesystem;

std::filesystem::path PathOf(const std::string& utf8) { return fs::path(tint::win::Wide(utf8)); }
std::string NameOf(const std::filesystem::path& p) { return tint::win::Utf8(p.native()); }

// One word of a command line as a console's shell passes it: as it is
// when it has no space, tab or quote (a * in it is then the program's to
// expand), else quoted.
static std::wstring Quoted(const std::wstring& word) {
    // An empty word must be quoted too, or it would vanish from the command line.
    if (!word.empty() && word.find_first_of(L" \t\"") == std::wstring::npos) return word;
    return QuotedWord(word);
}

// Reads until the pipe's last write handle is closed, then closes h itself, so the caller must
// not.
static void Drain(HANDLE h, std::string& into) {
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) into.append(buf, got);
    CloseHandle(h);
}

WinRun RunWindowsProgram(const fs::path& program, const std::vector<std::string>& words, const fs::path& cwd,
                         Streams streams) {
    // Kept in a writable string because CreateProcessW may change the buffer it is given.
    std::wstring line = Quoted(program.native());
    for (const std::string& w : words) line += L" " + Quoted(tint::win::Wide(w));
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    HANDLE nul = INVALID_HANDLE_VALUE;
    if (streams == Streams::Piped) {
        CreatePipe(&outRead, &outWrite, &inherit, 0);
        CreatePipe(&errRead, &errWrite, &inherit, 0);
        // The child inherits every inheritable handle, so the ends read here are taken out.
        SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
        // Reading NUL ends at once, so a child that reads its input does not hang.
        nul =
            CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
        si.hStdInput = nul;
        si.hStdOutput = outWrite;
        si.hStdError = errWrite;
    }
    PROCESS_INFORMATION pi{};
    WinRun r;
    // No console of its own: what it writes goes to the pipes alone.
    const BOOL started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                        cwd.c_str(), &si, &pi);
    if (streams == Streams::Piped) {
        // The child has its own copies by now. Were these left open, Drain would never see the end
        // of the pipes.
        CloseHandle(outWrite);
        CloseHandle(errWrite);
        CloseHandle(nul);
    }
    if (!started) {
        if (outRead != nullptr) CloseHandle(outRead);
        if (errRead != nullptr) CloseHandle(errRead);
        r.Err = "could not start " + NameOf(program) + ": " + tint::win::ErrorReason(GetLastError());
        return r;
    }
    if (streams == Streams::Piped) {
        // Both pipes are emptied at once: a child blocked on a full error pipe would never finish
        // its output.
        std::thread err([&] { Drain(errRead, r.Err); });
        Drain(outRead, r.Out);
        err.join();
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    GetExitCodeProcess(pi.hProcess, &r.Status);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return r;
}

fs::path BuiltProgram(const char* name) {
    std::wstring self(MAX_PATH, L'\0');
    // The program is sought one folder above the test's own: from build\tests\t.exe, "x" gives
    // build\x.exe.
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    return fs::path(self).parent_path().parent_path() / (std::string(name) + ".exe");
}

WideTempDir::WideTempDir() {
    // The count tells folders of one process apart, the process id those of different ones.
    static int count = 0;
    Path = fs::temp_directory_path() /
           PathOf("tint \xC3\x84rger-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++count));
    fs::create_directories(Path);
}

WideTempDir::~WideTempDir() {
    std::error_code ec;
    // Read-only and hidden files are left to nothing.
    for (const auto& e : fs::recursive_directory_iterator(Path, ec))
        SetFileAttributesW(e.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    // Works only after the attributes are reset, as Windows refuses to delete read-only files.
    fs::remove_all(Path, ec);
}

void PutFile(const fs::path& p, const std::string& bytes) {
    // Binary mode keeps "\n" from being written as "\r\n".
    std::ofstream f(p, std::ios::binary);
    f << bytes;
}

std::string GetFile(const fs::path& p) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(NameOf(e.path().filename()));
    // Directory order is unspecified, so sorting makes lists comparable; it goes by bytes, "B"
    // before "a".
    std::sort(names.begin(), names.end());
    return names;
}

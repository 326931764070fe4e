// Programs started and collected, and a fresh folder made, on Windows:
// CreateProcessW with pipes, each read on a thread of its own.
#include "../run.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <thread>

#include "quote.h"
#include "windows/winrules.h"

namespace fs = std::filesystem;

// Starts a child program with its output and error streams on two pipes, drains both and picks up
// the exit status. StartProgram hands back a Started with the process handle and two read
// descriptors; Collect then owns all three, reads through ReadToEnd and waits for the process only
// afterwards, because a child blocked on a full pipe would not exit. The reads end when the last
// write end is closed, so the parent must close its own copies after the start.
static void ReadAll(int fd, std::string& into, bool close) {
    char buf[65536];
    int n;
    while ((n = _read(fd, buf, sizeof buf)) > 0) into.append(buf, static_cast<std::size_t>(n));
    if (close) _close(fd);
}

// The error stream is drained on a second thread while the calling thread drains output, so a
// child that fills one pipe cannot stall while the other is being read. err is closed here in
// either case; out stays open unless closeOut is Yes.
void ReadToEnd(int out, int err, std::string& outText, std::string& errText, CloseOut closeOut) {
    std::thread errors([&] { ReadAll(err, errText, true); });
    ReadAll(out, outText, closeOut == CloseOut::Yes);
    errors.join();
}

RunResult Collect(const Started& s) {
    RunResult r;
    ReadToEnd(s.Out, s.Err, r.Out, r.Err, CloseOut::Yes);
    const auto process = reinterpret_cast<HANDLE>(s.Process);  // NOLINT(performance-no-int-to-ptr)
    WaitForSingleObject(process, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process, &status);
    CloseHandle(process);
    r.Status = static_cast<int>(status);
    return r;
}

Started StartProgram(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd,
                     const RunOptions& options) {
    // The build names the programs as this machine's names, which Wine
    // takes on its drive of the root.
    const std::wstring exe = fs::absolute(fs::path(tint::win::Wide(program))).native();
    std::wstring line = QuotedWord(exe);
    for (const std::string& a : args) line += L" " + QuotedWord(tint::win::Wide(a));
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE outRead, outWrite, errRead, errWrite;
    if (!CreatePipe(&outRead, &outWrite, &inherit, 0)) return {};
    if (!CreatePipe(&errRead, &errWrite, &inherit, 0)) {
        CloseHandle(outRead), CloseHandle(outWrite);
        return {};
    }
    // Both ends were made inheritable by the shared attributes, so the read ends are taken back
    // out: the child is to hold only the write ends.
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    HANDLE nul =
        CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    // When options.Stdout is given, the child writes to an inheritable duplicate of it, and the
    // output pipe then reads as empty.
    HANDLE given = INVALID_HANDLE_VALUE;
    if (options.Stdout >= 0) {
        DuplicateHandle(GetCurrentProcess(), reinterpret_cast<HANDLE>(_get_osfhandle(options.Stdout)),  // NOLINT
                        GetCurrentProcess(), &given, 0, TRUE, DUPLICATE_SAME_ACCESS);
    }
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nul;
    si.hStdOutput = given != INVALID_HANDLE_VALUE ? given : outWrite;
    si.hStdError = errWrite;
    PROCESS_INFORMATION pi{};
    const BOOL started = CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                        cwd.c_str(), &si, &pi);
    for (HANDLE h : {outWrite, errWrite, nul, given})
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (!started) {
        CloseHandle(outRead), CloseHandle(errRead);
        return {};
    }
    CloseHandle(pi.hThread);
    return Started{reinterpret_cast<std::intptr_t>(pi.hProcess),
                   _open_osfhandle(reinterpret_cast<intptr_t>(outRead), _O_BINARY),
                   _open_osfhandle(reinterpret_cast<intptr_t>(errRead), _O_BINARY)};
}

TempDir::TempDir() {
    static int count = 0;
    Path = fs::temp_directory_path() /
           ("tint-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++count));
    fs::create_directories(Path);
}

// Descriptors, the standard streams, reads and writes, a file's kind and
// the words for an error, on Windows. The descriptors are the C runtime's,
// each over a handle; every read and write goes to the handle itself, so
// no text mode of the runtime touches the bytes.
#include <fcntl.h>
#include <io.h>
#include <cerrno>
#include <climits>

#include <vector>

#include "winroom.h"

namespace tint {

namespace win {

HANDLE HandleOf(int fd) {
    const intptr_t h = _get_osfhandle(fd);
    // The C runtime keeps a handle as an integer: -1 for none, -2 for a
    // standard stream that has none.
    return h == -1 || h == -2 ? INVALID_HANDLE_VALUE
                              : reinterpret_cast<HANDLE>(h);  // NOLINT(performance-no-int-to-ptr)
}

int DescriptorOf(HANDLE h) {
    if (h == INVALID_HANDLE_VALUE) return -1;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY);
    if (fd < 0) CloseHandle(h);
    return fd;
}

FileQuery InfoOf(HANDLE h) {
    FileInfo info;
    switch (GetFileType(h)) {
    case FILE_TYPE_DISK: {
        BY_HANDLE_FILE_INFORMATION bh;
        if (!GetFileInformationByHandle(h, &bh)) return FileQuery{{}, LastFailure()};
        info.Kind = (bh.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::Folder : FileKind::Regular;
        info.Id = FileId{bh.dwVolumeSerialNumber, (std::uint64_t{bh.nFileIndexHigh} << 32) | bh.nFileIndexLow};
        info.Size = (std::uint64_t{bh.nFileSizeHigh} << 32) | bh.nFileSizeLow;
        break;
    }
    case FILE_TYPE_PIPE: info.Kind = FileKind::Pipe; break;
    case FILE_TYPE_CHAR: {
        DWORD mode;
        info.Kind = GetConsoleMode(h, &mode) ? FileKind::Terminal : FileKind::Device;
        break;
    }
    default:
        if (GetLastError() != NO_ERROR) return FileQuery{{}, LastFailure()};
        info.Kind = FileKind::Other;
    }
    return FileQuery{info, {}};
}

}  // namespace win

using win::HandleOf;

void CloseFile(int fd) { (void)_close(fd); }

Failure CloseChecked(int fd) { return _close(fd) == 0 ? Failure{} : Failure{errno, {}}; }

unsigned OpenStandardStreams() {
    static constexpr DWORD StdHandles[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    unsigned closed = 0;
    for (int fd = 0; fd <= 2; ++fd) {
        if (HandleOf(fd) == INVALID_HANDLE_VALUE) {
            closed |= 1u << fd;
            // NUL stands in for a stream that is closed or absent, as
            // /dev/null does on Linux.
            HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
            const int got = win::DescriptorOf(nul);
            if (got >= 0 && got != fd) {
                (void)_dup2(got, fd);
                (void)_close(got);
            }
            if (HandleOf(fd) != INVALID_HANDLE_VALUE) SetStdHandle(StdHandles[fd], HandleOf(fd));
        }
        // The bytes as they are: no CR added before a line feed.
        (void)_setmode(fd, _O_BINARY);
    }
    // Ctrl-C ends every run with 130, whether or not it has a tidy function.
    win::CatchEndingEvents();
    return closed;
}

// The C runtime's wide words, read as it reads argv: msvcrt's own, which
// no header declares. (CommandLineToArgvW would load shell32 and with it
// the window system, slow to start under Wine and now and then failing.)
struct StartupInfo {
    int NewMode;
};
// NOLINTNEXTLINE(bugprone-reserved-identifier): the C runtime's own name
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env, int glob, StartupInfo* info);

void TakeCommandLine(int& argc, char**& argv) {
    int n = 0;
    wchar_t** wide = nullptr;
    wchar_t** env = nullptr;
    StartupInfo info{0};
    // No shell on Windows expands * and ?: the C runtime does (glob 1), a
    // word that matches nothing left as it is.
    if (__wgetmainargs(&n, &wide, &env, 1, &info) != 0 || wide == nullptr) return;
    // Kept for the whole run, as argv is.
    static std::vector<std::string> words;
    static std::vector<char*> pointers;
    words = win::Utf8Words(n, wide);
    pointers.clear();
    for (std::string& w : words) pointers.push_back(w.data());
    pointers.push_back(nullptr);
    argc = n;
    argv = pointers.data();
}

FileQuery Identify(int fd) {
    const HANDLE h = HandleOf(fd);
    if (h == INVALID_HANDLE_VALUE) return FileQuery{{}, Failure{EBADF, {}}};
    return win::InfoOf(h);
}

bool SameRegularFile(int a, int b) {
    const FileQuery qa = Identify(a), qb = Identify(b);
    return qa.Why.Ok() && qb.Why.Ok() && qa.Info.Kind == FileKind::Regular && qa.Info.Id == qb.Info.Id;
}

// One call moves at most this much.
static DWORD Most(std::size_t n) { return n > (1u << 30) ? 1u << 30 : static_cast<DWORD>(n); }

Moved ReadSome(int fd, char* into, std::size_t most) {
    const HANDLE h = HandleOf(fd);
    if (h == INVALID_HANDLE_VALUE) return Moved{0, EBADF};
    DWORD got = 0;
    if (ReadFile(h, into, Most(most), &got, nullptr)) return Moved{got, 0};
    // A pipe whose writer has gone has come to its end.
    const DWORD err = GetLastError();
    return err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF ? Moved{0, 0} : Moved{0, win::ErrorCode(err)};
}

// The signature is the interface's; a count and an offset are one type here.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
Moved ReadAt(int fd, char* into, std::size_t most, std::uint64_t offset) {
    const HANDLE h = HandleOf(fd);
    if (h == INVALID_HANDLE_VALUE) return Moved{0, EBADF};
    // A read at an offset moves the handle's position: it is put back.
    LARGE_INTEGER zero{}, at{};
    if (!SetFilePointerEx(h, zero, &at, FILE_CURRENT)) return Moved{0, win::ErrorCode(GetLastError())};
    OVERLAPPED o{};
    o.Offset = static_cast<DWORD>(offset);
    o.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const bool read = ReadFile(h, into, Most(most), &got, &o) != 0;
    const DWORD err = read ? 0 : GetLastError();
    (void)SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
    if (read || err == ERROR_HANDLE_EOF) return Moved{got, 0};
    return Moved{0, win::ErrorCode(err)};
}

Moved WriteSome(int fd, const char* bytes, std::size_t n) {
    const HANDLE h = HandleOf(fd);
    if (h == INVALID_HANDLE_VALUE) return Moved{0, EBADF};
    DWORD put = 0;
    if (WriteFile(h, bytes, Most(n), &put, nullptr)) return Moved{put, 0};
    const int err = win::ErrorCode(GetLastError());
    if (err == EPIPE && win::WritesEndRun()) win::TidyAndEnd(win::BrokenPipeStatus);
    return Moved{0, err};
}

bool WriteNow(int fd, std::string_view bytes) {
    DWORD put = 0;
    const HANDLE h = HandleOf(fd);
    return h != INVALID_HANDLE_VALUE && WriteFile(h, bytes.data(), Most(bytes.size()), &put, nullptr) != 0;
}

Position Where(int fd) {
    const HANDLE h = HandleOf(fd);
    if (h == INVALID_HANDLE_VALUE) return Position{0, EBADF};
    if (GetFileType(h) != FILE_TYPE_DISK) return Position{0, ESPIPE};
    LARGE_INTEGER zero{}, at{};
    if (!SetFilePointerEx(h, zero, &at, FILE_CURRENT)) return Position{0, win::ErrorCode(GetLastError())};
    return Position{static_cast<std::uint64_t>(at.QuadPart), 0};
}

std::string SystemReason(int err) { return win::Reason(err); }

bool IsTerminal(int fd) {
    DWORD mode;
    const HANDLE h = HandleOf(fd);
    return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

// A console takes UTF-8: the view sets its output code page for the run.
bool TerminalTakesUtf8(int fd) { return IsTerminal(fd); }

bool IsFolder(std::string_view name) {
    const std::wstring path = win::LongPath(name);
    const DWORD a = path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

Opened OpenTextFile(std::string_view typed, std::string_view upper, Extension ext) {
    Opened o;
    Place p;
    if (o.Why = FindFile(typed, upper, ext, p); !o.Why.Ok()) return o;
    if (!p.Exists) {
        o.Why = Failure{ENOENT, {}};
        return o;
    }
    if ((p.Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        o.Why = Failure{EISDIR, {}};
        return o;
    }
    // Others may go on reading, writing, renaming or removing it: a board
    // replacing the screen meanwhile is not held up.
    HANDLE h = CreateFileW(p.Long.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        o.Why = win::LastFailure();
        return o;
    }
    o.File.Reset(win::DescriptorOf(h));
    if (o.File.Num < 0) o.Why = Failure{EMFILE, {}};
    return o;
}

}  // namespace tint

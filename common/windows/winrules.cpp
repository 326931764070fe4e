// Windows' own rules for names and errors.
#include "winrules.h"

#include <windows.h>

#include <cerrno>

namespace tint::win {

// Turns Windows error codes into the reason text a user reads, and converts and checks file names
// for the wide calls. An error code is first matched to an errno whose fixed words are used; a
// code without a match keeps its own number, shifted above WindowsErrors, and gets its text from
// the system. Names are UTF-8 on the program's side and UTF-16 on the system's, so the long form
// of a path and the system's messages both pass through the same pair of converters. The name
// check works on the text alone and asks the system nothing. No function here keeps state between
// calls.
int ErrnoOf(unsigned long code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_MOD_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_ACCESS:
    case ERROR_NETWORK_ACCESS_DENIED: return EACCES;
    case ERROR_PRIVILEGE_NOT_HELD: return EPERM;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_CANT_RESOLVE_FILENAME: return ELOOP;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return EPIPE;
    case ERROR_BUSY: return EBUSY;
    case ERROR_INVALID_PARAMETER: return EINVAL;
    case ERROR_NOT_SUPPORTED: return EOPNOTSUPP;
    case ERROR_CALL_NOT_IMPLEMENTED: return ENOSYS;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_IO_DEVICE: return EIO;
    default: return 0;
    }
}

// Each errno that ErrnoOf returns has its words here, so a code newly mapped there needs a line
// here too, or Reason falls to "Unknown error". The views point at literals and stay valid for the
// whole run.
std::string_view ErrnoWords(int err) {
    switch (err) {
    case EPERM: return "Operation not permitted";
    case ENOENT: return "No such file or directory";
    case EIO: return "Input/output error";
    case EBADF: return "Bad file descriptor";
    case ENOMEM: return "Cannot allocate memory";
    case EACCES: return "Permission denied";
    case EBUSY: return "Device or resource busy";
    case EEXIST: return "File exists";
    case EXDEV: return "Invalid cross-device link";
    case ENOTDIR: return "Not a directory";
    case EISDIR: return "Is a directory";
    case EINVAL: return "Invalid argument";
    case EMFILE: return "Too many open files";
    case EFBIG: return "File too large";
    case ENOSPC: return "No space left on device";
    case ESPIPE: return "Illegal seek";
    case EROFS: return "Read-only file system";
    case EPIPE: return "Broken pipe";
    case ENAMETOOLONG: return "File name too long";
    case ENOSYS: return "Function not implemented";
    case ENOTEMPTY: return "Directory not empty";
    case ELOOP: return "Too many levels of symbolic links";
    case EOPNOTSUPP: return "Operation not supported";
    default: return {};
    }
}

// An unmatched code becomes 0, which has no words, so the result is empty.
std::string_view MappedReason(unsigned long code) { return ErrnoWords(ErrnoOf(code)); }

int ErrorCode(unsigned long code) {
    const int err = ErrnoOf(code);
    // ERROR_SHARING_VIOLATION (32) has no errno and becomes 1048576 + 32 = 1048608, from which
    // Reason gets 32 back. The mask keeps the sum positive and at or above WindowsErrors.
    return err != 0 ? err : WindowsErrors + static_cast<int>(code & 0xFFFFF);
}

std::string Reason(int err) {
    // This test comes first, as numbers from WindowsErrors up are no errno.
    if (err >= WindowsErrors) return ErrorReason(static_cast<unsigned long>(err - WindowsErrors));
    if (const std::string_view words = ErrnoWords(err); !words.empty()) return std::string(words);
    return "Unknown error " + std::to_string(err);
}

std::string ErrorReason(unsigned long code) {
    if (std::string_view words = MappedReason(code); !words.empty()) return std::string(words);
    // Null at the start, so that LocalFree has nothing to free when both calls fail.
    wchar_t* text = nullptr;
    // The system allocates the text, and inserts such as %1 are left as they stand, since no
    // arguments are passed.
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    const DWORD english = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
    DWORD n = FormatMessageW(flags, nullptr, code, english, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // A system without the English messages has its own language's.
    if (n == 0) n = FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // The text is copied out before its buffer is freed.
    std::string reason = n == 0 ? "Unknown error " + std::to_string(code) : Utf8(std::wstring_view(text, n));
    LocalFree(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' '))
        reason.pop_back();
    // Done after the line end is gone, as the stop stands before it: "Text.\r\n" becomes "Text".
    if (!reason.empty() && reason.back() == '.') reason.pop_back();
    return reason;
}

namespace {

// ASCII only and free of the locale, so the bytes of a superscript digit pass unchanged.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Takes a single part of a name, without separators.
bool Reserved(std::string_view part) {
    // The device is the name before its first dot, trailing spaces left
    // out: "nul.txt" and "con .ans" are devices too.
    std::string_view base = part.substr(0, part.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    std::string up;
    for (char c : base) up += Upper(c);
    if (up == "CON" || up == "PRN" || up == "AUX" || up == "NUL") return true;
    if (!up.starts_with("COM") && !up.starts_with("LPT")) return false;
    // "COM1" leaves "1" and is a device; "COM10" leaves "10" and "COM" leaves nothing, so both are
    // ordinary names.
    const std::string_view digit = std::string_view(up).substr(3);
    // 1 to 9, and the superscript digits that Windows takes for 1 to 3
    return (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') || digit == "\xC2\xB9" || digit == "\xC2\xB2" ||
           digit == "\xC2\xB3";
}

}  // namespace

// Goes through the parts from left to right and returns the reason for the first one refused:
// "C:\docs\nul.txt" loses its drive, passes "docs" and stops at "nul.txt" with ReservedName.
std::string_view NameRefusal(std::string_view name) {
    if (name.size() >= 4 && IsSeparator(name[0]) && IsSeparator(name[1]) && (name[2] == '?' || name[2] == '.') &&
        IsSeparator(name[3]))
        name.remove_prefix(4);
    // Taken off before the parts are read, or the drive's colon would count as a stream's.
    if (name.size() >= 2 && name[1] == ':') name.remove_prefix(2);
    while (!name.empty()) {
        std::size_t end = 0;
        while (end < name.size() && !IsSeparator(name[end])) ++end;
        const std::string_view part = name.substr(0, end);
        // The separator goes too, except after the last part, where there is none to remove.
        name.remove_prefix(end == name.size() ? end : end + 1);
        // Doubled or leading separators give empty parts; the folder steps must be passed before
        // the trailing dot test, which would refuse them.
        if (part.empty() || part == "." || part == "..") continue;
        if (Reserved(part)) return ReservedName;
        if (part.back() == '.' || part.back() == ' ') return TrailingDot;
        if (part.find(':') != std::string_view::npos) return StreamName;
    }
    return {};
}

std::wstring Wide(std::string_view utf8) {
    // The conversion call treats a length of 0 as an error, so empty text is answered here.
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    // The first call only measures; the second fills a string of just that size. With the length
    // given, no terminator is counted.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, w.data(), n);
    return w;
}

std::string Utf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, s.data(), n, nullptr, nullptr);
    return s;
}

std::vector<std::string> Utf8Words(int argc, wchar_t** argv) {
    std::vector<std::string> words;
    words.reserve(static_cast<std::size_t>(argc));
    // Each word must end in a null, which is where the view made from it stops.
    for (int i = 0; i < argc; ++i) words.push_back(Utf8(argv[i]));
    return words;
}

std::wstring LongPath(std::string_view name) {
    std::wstring w = Wide(name);
    for (wchar_t& c : w)
        if (c == L'/') c = L'\\';
    // Such a name is taken as already full, so "." and ".." in it stay. The slashes are turned
    // first, so "//?/C:/a" is recognised too.
    if (w.starts_with(L"\\\\?\\")) return w;
    // With no buffer the call returns the size needed, terminator included; on success the second
    // returns the length without it. For C:\work\notes.txt that is 18, then 17.
    const DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
    if (n == 0) return {};
    std::wstring full(n, L'\0');
    const DWORD got = GetFullPathNameW(w.c_str(), n, full.data(), nullptr);
    // A result that no longer fits means the full name grew between the calls, as when the working
    // folder changes.
    if (got == 0 || got >= n) return {};
    full.resize(got);
    if (full.starts_with(L"\\\\.\\")) return full;  // a device's own name
    // The share's two leading backslashes are replaced: \\server\share\a becomes
    // \\?\UNC\server\share\a.
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

}  // namespace tint::win

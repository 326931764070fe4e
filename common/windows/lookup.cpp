// Names found on Windows: its file systems ignore case themselves, so a
// name is looked up as typed, both '/' and '\' ending folder parts. Names
// Windows will not keep are refused, and a made name follows a link only
// when the link is the user's own or an administrator's.
#include <aclapi.h>
#include <sddl.h>
#include <cerrno>

#include "winroom.h"

namespace tint {

// Refusals in words of the Windows room.
static constexpr std::string_view NotTheUsersLink = "it is a link that is neither the user's nor an administrator's";

// The last part of a name.
static std::string_view LastOf(std::string_view name) {
    std::size_t end = name.size();
    while (end > 0 && win::IsSeparator(name[end - 1])) --end;
    std::size_t start = end;
    while (start > 0 && !win::IsSeparator(name[start - 1]) && name[start - 1] != ':') --start;
    return name.substr(start, end - start);
}

// Whether the owner of the link at path is the user or an administrator
// (the Administrators group or the system), as far as the system tells.
static bool LinkTrusted(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    const bool known = GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                                       &sd) == ERROR_SUCCESS;
    CloseHandle(h);
    bool trusted =
        known && owner != nullptr &&
        (IsWellKnownSid(owner, WinBuiltinAdministratorsSid) != 0 || IsWellKnownSid(owner, WinLocalSystemSid) != 0);
    HANDLE token = nullptr;
    if (known && !trusted && OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        alignas(TOKEN_USER) unsigned char buf[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
        DWORD size = 0;
        if (GetTokenInformation(token, TokenUser, buf, sizeof buf, &size))
            trusted = EqualSid(owner, reinterpret_cast<TOKEN_USER*>(buf)->User.Sid) != 0;
        CloseHandle(token);
    }
    if (sd != nullptr) LocalFree(sd);
    return trusted;
}

// The name the system's links lead to, in the \\?\ form; empty when it
// cannot tell.
static std::wstring FinalPath(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    std::wstring final(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
    if (n >= final.size()) {
        final.resize(n + 1);
        n = GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
    }
    CloseHandle(h);
    if (n == 0 || n >= final.size()) return {};
    final.resize(n);
    return final;
}

// The last part of the existing file's name as its folder holds it;
// empty when the system will not say (a drive's root).
static std::wstring NameOnDisk(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileExW(path.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return {};
    FindClose(find);
    return found.cFileName;
}

// The file system ignores case: the name typed finds the file, and its
// name in capitals is not needed.
Failure FindFile(std::string_view typed, std::string_view /*upper*/, Extension ext, Place& p, Backslashes) {
    p = Place{};
    if (const std::string_view no = win::NameRefusal(typed); !no.empty()) {
        return Failure{0, no};
    }
    p.Long = win::LongPath(typed);
    if (p.Long.empty()) {
        return win::LastFailure();
    }
    p.Name = std::string(LastOf(typed));
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(p.Long.c_str(), GetFileExInfoStandard, &data)) {
        const DWORD err = GetLastError();
        // Only the last part missing: a new file takes the name, in
        // capitals as the programs show names.
        if (err == ERROR_FILE_NOT_FOUND) {
            p.Name = UpperName(p.Name);
            const std::size_t last = p.Long.find_last_of(L'\\');
            p.Long = p.Long.substr(0, last + 1) + win::Wide(p.Name);
            return {};
        }
        return Failure{win::ErrorCode(err), {}};
    }
    p.Exists = true;
    p.Attributes = data.dwFileAttributes;
    p.Typed = ext == Extension::Typed;
    // The name as the folder holds it, whatever case it was typed in: the
    // commit writes that name, so a replaced menu.bbs stays menu.bbs.
    if (std::wstring held = NameOnDisk(p.Long); !held.empty()) {
        p.Long = p.Long.substr(0, p.Long.find_last_of(L'\\') + 1) + held;
        p.Name = win::Utf8(held);
    }
    if ((p.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        // A link. One the program's own name leads to (an extension added)
        // is followed only when it is the user's or an administrator's.
        if (!p.Typed && !LinkTrusted(p.Long)) {
            p = Place{};
            return Failure{0, NotTheUsersLink};
        }
        const std::wstring final = FinalPath(p.Long);
        if (!final.empty() && GetFileAttributesExW(final.c_str(), GetFileExInfoStandard, &data)) {
            p.Long = final;
            p.Name = win::Utf8(std::wstring_view(final).substr(final.find_last_of(L'\\') + 1));
            p.Attributes = data.dwFileAttributes;
        }
    }
    return {};
}

bool EndsFolderPart(char c) { return win::IsSeparator(c); }

bool IsDriveAlone(std::string_view name) {
    return name.size() == 2 && name[1] == ':' &&
           ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

void KeepFolderListings() {}  // the system finds each name itself

FileQuery KindOf(const Place& p) {
    if (!p.Exists) return FileQuery{{}, Failure{ENOENT, {}}};
    HANDLE h = CreateFileW(p.Long.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return FileQuery{{}, win::LastFailure()};
    const FileQuery q = win::InfoOf(h);
    CloseHandle(h);
    return q;
}

// The name in capitals as the file system takes them to be one name:
// every letter folded (ä and Ä are one name there, not only a and A).
static std::wstring FoldedCase(const std::wstring& name) {
    std::wstring up(name);
    const int n = static_cast<int>(name.size());
    if (n > 0 &&
        LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, name.c_str(), n, up.data(), n, nullptr, nullptr, 0) != n)
        return win::Wide(UpperName(win::Utf8(name)));
    return up;
}

std::string PlaceKey(const Place& p) {
    if (p.Exists) {
        const FileQuery q = KindOf(p);
        if (q.Why.Ok() && q.Info.Kind == FileKind::Regular)
            return "file " + std::to_string(q.Info.Id.Dev) + ':' + std::to_string(q.Info.Id.Ino);
    }
    return (p.Exists ? "name " : "new ") + win::Utf8(FoldedCase(p.Long));
}

// Windows has no folders shared in the Linux way: who may write where is
// the folders' ACLs', which the replaced file's are kept with.
bool InSharedFolder(const Place&) { return false; }

bool SourceFavoured(const Place& src, const Place&) { return src.Exists; }

}  // namespace tint

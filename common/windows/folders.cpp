// Folders found as names are, and listed with FindFirstFileExW, on Windows.
#include <cerrno>
#include <utility>

#include "winroom.h"

namespace tint {

FolderLookup CheckFolder(std::string_view name, FolderUse use) {
    (void)use;  // no folder is another user's in the Linux way
    FolderLookup folder{std::string(name), Backslashes::Either, {}};
    // Every backslash ends a folder part.
    for (char& c : folder.Name)
        if (c == '\\') c = '/';
    if (const std::string_view no = win::NameRefusal(name); !no.empty()) {
        folder.Why = Failure{0, no};
        return folder;
    }
    // Asked without the separators that end it, but a drive's root's: a
    // file named as a folder (X.BBS\) is then no folder, as on Linux,
    // rather than missing.
    std::wstring path = win::LongPath(name);
    while (path.size() > 1 && path.back() == L'\\' && path[path.size() - 2] != L':') path.pop_back();
    const DWORD a = path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) {
        folder.Why = win::LastFailure();
    } else if ((a & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        folder.Why = Failure{ENOTDIR, {}};
    }
    return folder;
}

Listing ListFolder(std::string_view name, bool (*wanted)(std::string_view name)) {
    Listing l;
    const FolderLookup folder = CheckFolder(name, FolderUse::Read);
    if (!folder.Why.Ok()) {
        l.Why = folder.Why;
        return l;
    }
    std::wstring pattern = win::LongPath(name);
    if (!pattern.ends_with(L'\\')) pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        // An empty folder has no entry at all (a drive's root).
        if (GetLastError() != ERROR_FILE_NOT_FOUND) l.Why = win::LastFailure();
        return l;
    }
    do {
        // Hidden: the hidden attribute, or a name that begins with a full
        // stop, as on Linux. Folders and devices are no screens.
        const DWORD a = found.dwFileAttributes;
        if (found.cFileName[0] == L'.' ||
            (a & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
            continue;
        std::string entry = win::Utf8(found.cFileName);
        if (wanted == nullptr || wanted(entry)) l.Entries.push_back(Listed{std::move(entry), {}});
    } while (FindNextFileW(find, &found) != 0);
    const DWORD err = GetLastError();
    FindClose(find);
    if (err != ERROR_NO_MORE_FILES) l.Why = Failure{win::ErrorCode(err), {}};
    return l;
}

}  // namespace tint

// Folders found as names are, checked for writing, and listed, on a POSIX
// system.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>

#include "lookup.h"

namespace tint {

// The last part of a name, after its last '/'.
static std::string_view LastOf(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// Opens the folder a name stands for, found the usual way: its descriptor,
// or -1 with why. ".", ".." and the root are spelt alike in every case,
// and opened as they are.
static int OpenFolder(std::string_view name, Failure& why, FolderUse use, FolderLookup* folder) {
    if (folder != nullptr) *folder = FolderLookup{std::string(name), Backslashes::Either, {}};
    while (name.size() > 1 && name.ends_with('/')) name.remove_suffix(1);
    const std::string_view last = LastOf(name);
    if (name == "/" || last == "." || last == "..") {
        const int fd = open(std::string(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        why = fd >= 0 ? Failure{} : Failure{errno, {}};
        return fd;
    }
    Place p;
    if (why = FindFile(name, UpperName(name), Extension::Typed, p); !why.Ok()) return -1;
    why = Failure{!p.Exists ? ENOENT : S_ISDIR(p.St.st_mode) ? 0 : ENOTDIR, {}};
    if (!why.Ok()) return -1;
    if (use != FolderUse::Read && (p.Beneath || !EntryTrusted(p, p.St))) {
        why = !p.Beneath && use == FolderUse::WriteIfFolder ? Failure{EISDIR, {}} : Failure{0, BelongsToAnother};
        return -1;
    }
    if (folder != nullptr && p.Literal) folder->How = Backslashes::InNames;
    if (folder != nullptr && !p.Literal) std::replace(folder->Name.begin(), folder->Name.end(), '\\', '/');
    const int fd = OpenPlace(p, O_RDONLY | O_DIRECTORY);
    why = fd >= 0 ? Failure{} : Failure{errno, {}};
    return fd;
}

FolderLookup CheckFolder(std::string_view name, FolderUse use) {
    FolderLookup folder;
    Failure why;
    const Fd opened(OpenFolder(name, why, use, &folder));  // checked, then closed
    folder.Why = why;
    return folder;
}

Listing ListFolder(std::string_view name) {
    Listing l;
    Fd dir(OpenFolder(name, l.Why, FolderUse::Read, nullptr));
    struct stat ds;
    DIR* d = dir.Num >= 0 && fstat(dir.Num, &ds) == 0 ? fdopendir(dir.Num) : nullptr;
    if (d == nullptr) {
        if (dir.Num >= 0) l.Why = Failure{errno, {}};
        return l;
    }
    dir.Release();  // the stream owns it now
    l.Shared = Shared(ds);
    while (const dirent* e = readdir(d)) {
        struct stat st, ls;
        if (e->d_name[0] == '.' || fstatat(dirfd(d), e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
        // In a folder others may write to, an entry whose owner is not
        // trusted there is passed over.
        if (l.Shared && (fstatat(dirfd(d), e->d_name, &ls, AT_SYMLINK_NOFOLLOW) != 0 || !OwnerTrusted(ls.st_uid, ds)))
            continue;
        l.Entries.push_back(Listed{e->d_name, IdOf(st)});
    }
    closedir(d);
    return l;
}

}  // namespace tint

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

// Opens the folder a name stands for, found the usual way, or says why
// not. ".", ".." and the root are spelt alike in every case, and opened as
// they are.
static Opened OpenFolder(std::string_view name, FolderUse use, FolderLookup* folder) {
    if (folder != nullptr) *folder = FolderLookup{std::string(name), Backslashes::Either, {}};
    while (name.size() > 1 && name.ends_with('/')) name.remove_suffix(1);
    const std::string_view last = LastOf(name);
    Opened o;
    if (name == "/" || last == "." || last == "..") {
        o.File.Reset(open(std::string(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (o.File.Num < 0) o.Why = Failure{errno, {}};
        return o;
    }
    Place p;
    if (o.Why = FindFile(name, UpperName(name), Extension::Typed, p); !o.Why.Ok()) return o;
    if (o.Why = Failure{!p.Exists ? ENOENT : S_ISDIR(p.St.st_mode) ? 0 : ENOTDIR, {}}; !o.Why.Ok()) return o;
    if (use != FolderUse::Read && (p.Beneath || !EntryTrusted(p, p.St))) {
        o.Why = !p.Beneath && use == FolderUse::WriteIfFolder ? Failure{EISDIR, {}} : Failure{0, BelongsToAnother};
        return o;
    }
    if (folder != nullptr && p.Literal) folder->How = Backslashes::InNames;
    if (folder != nullptr && !p.Literal) std::replace(folder->Name.begin(), folder->Name.end(), '\\', '/');
    return OpenPlace(p, O_RDONLY | O_DIRECTORY);
}

FolderLookup CheckFolder(std::string_view name, FolderUse use) {
    FolderLookup folder;
    folder.Why = OpenFolder(name, use, &folder).Why;  // checked, then closed
    return folder;
}

Listing ListFolder(std::string_view name, bool (*wanted)(std::string_view name)) {
    Listing l;
    Opened o = OpenFolder(name, FolderUse::Read, nullptr);
    l.Why = o.Why;
    Fd dir = std::move(o.File);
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
        if (e->d_name[0] == '.' || (wanted != nullptr && !wanted(e->d_name))) continue;
        if (fstatat(dirfd(d), e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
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

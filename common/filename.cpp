#include "filename.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace tint {

static char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperName(std::string_view name) {
    std::string s(name);
    for (char& c : s) c = Upper(c);
    return s;
}

std::size_t ExtensionDot(std::string_view name) {
    const std::size_t sep = name.find_last_of("/\\");
    const std::size_t part = sep == std::string_view::npos ? 0 : sep + 1;
    return name.find('.', part + 1);
}

std::string WithDefaultExt(std::string_view name, std::string_view ext) {
    std::string s(name);
    if (ExtensionDot(s) == std::string::npos) s += ext;
    return s;
}

std::string SwapExt(std::string_view name, std::string_view ext) {
    return std::string(name.substr(0, ExtensionDot(name))).append(ext);
}

namespace {

// As many links as Linux follows in one lookup.
constexpr int MaxLinks = 40;

// Untrusted: refused for an entry's owner, which no system error says.
enum class Step { Found, Missing, Refused, Untrusted };

// Whether others than the owner may make entries in a folder.
bool Shared(const struct stat& dir) { return (dir.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

// Whether an entry of that owner may be taken at its word in the folder.
bool Trusted(uid_t owner, const struct stat& dir) {
    return !Shared(dir) || owner == geteuid() || owner == 0 || owner == dir.st_uid;
}

bool OnProcfs(int dir) {
    struct statfs fs;
    return fstatfs(dir, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// Opens the entry name of dir as it is: a link is not followed.
bool OpenEntry(int dir, const std::string& name, Fd& entry, struct stat& st) {
    entry.Reset(openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    return entry.Num >= 0 && fstat(entry.Num, &st) == 0;
}

Fd OpenRoot() { return Fd(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)); }

// The text of the link open at entry; empty when it cannot be read.
std::string LinkText(const Fd& entry) {
    char to[PATH_MAX];
    const ssize_t n = readlinkat(entry.Num, "", to, sizeof to);
    if (n <= 0 || static_cast<std::size_t>(n) == sizeof to) return {};
    return {to, static_cast<std::size_t>(n)};
}

Step Enter(Fd& dir, std::string_view part, int& links);

// Moves dir along the folder parts of path (a link's text), exactly as
// spelt; leaves the last part in last.
Step EnterFolders(Fd& dir, std::string_view path, std::string_view& last, int& links) {
    if (path.front() == '/') dir = OpenRoot();
    std::size_t slash;
    while ((slash = path.find('/')) != std::string_view::npos) {
        if (const Step s = Enter(dir, path.substr(0, slash), links); s != Step::Found) return s;
        path.remove_prefix(slash + 1);
    }
    last = path;
    return dir.Num >= 0 ? Step::Found : Step::Refused;
}

// Moves dir, which holds the link named name (open at entry, st), to the
// folder at the link's end. Missing when that is no folder.
Step LinkToFolder(Fd& dir, const std::string& name, const Fd& entry, const struct stat& st, int& links) {
    struct stat ds;
    if (fstat(dir.Num, &ds) != 0) return Step::Refused;
    if (!Trusted(st.st_uid, ds)) return Step::Untrusted;
    if (++links > MaxLinks) {
        errno = ELOOP;
        return Step::Refused;
    }
    if (OnProcfs(dir.Num)) {  // /proc/self and the like: the kernel knows where they lead
        Fd to(openat(dir.Num, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (to.Num < 0) return errno == ENOTDIR ? Step::Missing : Step::Refused;
        dir = std::move(to);
        return Step::Found;
    }
    const std::string text = LinkText(entry);
    if (text.empty()) return Step::Refused;
    std::string_view last;
    if (const Step s = EnterFolders(dir, text, last, links); s != Step::Found) return s;
    return last.empty() ? Step::Found : Enter(dir, last, links);
}

// Moves dir into the folder part, spelt exactly, its links followed.
Step Enter(Fd& dir, std::string_view part, int& links) {
    if (part.empty() || part == ".") return Step::Found;
    const std::string name(part);
    Fd entry;
    struct stat st;
    if (!OpenEntry(dir.Num, name, entry, st)) return Step::Missing;
    if (S_ISDIR(st.st_mode)) {
        dir = std::move(entry);
        return Step::Found;
    }
    if (!S_ISLNK(st.st_mode)) return Step::Missing;
    return LinkToFolder(dir, name, entry, st, links);
}

// One spelling of a part in dir (whose status is ds). Found when it names
// an entry that fits: for a folder part, a folder once its links are
// followed, and dir moves into it; for the last part, anything, left in
// entry and st. An entry not spelt as typed (checkOwner) whose owner is
// not trusted is passed over.
Step Try(Fd& dir, const struct stat& ds, const std::string& name, bool checkOwner, bool folder, Fd& entry,
         struct stat& st, bool& passedOver, int& links) {
    if (!OpenEntry(dir.Num, name, entry, st)) return Step::Missing;
    if (checkOwner && !Trusted(st.st_uid, ds)) {
        passedOver = true;
        return Step::Missing;
    }
    if (!folder) return Step::Found;
    if (S_ISDIR(st.st_mode)) {
        dir = std::move(entry);
        return Step::Found;
    }
    if (!S_ISLNK(st.st_mode)) return Step::Missing;
    Fd to(fcntl(dir.Num, F_DUPFD_CLOEXEC, 0));
    if (to.Num < 0) return Step::Refused;
    const Step s = LinkToFolder(to, name, entry, st, links);
    if (s == Step::Found) dir = std::move(to);
    return s;
}

// Calls each(name) for every entry of dir.
template <typename Each>
void ReadFolder(const Fd& dir, Each each) {
    const int fd = openat(dir.Num, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* d = fdopendir(fd);
    if (d == nullptr) {
        close(fd);
        return;
    }
    while (const dirent* e = readdir(d)) each(std::string_view(e->d_name));
    closedir(d);
}

// Whether a sorts before b with ASCII case ignored, then in byte order.
bool CaselessBefore(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (Upper(a[i]) != Upper(b[i])) return Upper(a[i]) < Upper(b[i]);
    return a.size() < b.size();
}

// The folders whose entries are kept (KeepFolderListings), each by its
// device and inode, its entry names sorted with case ignored.
struct KeptFolder {
    dev_t Dev;
    ino_t Ino;
    std::vector<std::string> Names;
};
bool Keeping = false;
std::vector<KeptFolder> Kept;

const std::vector<std::string>* KeptNames(const Fd& dir) {
    struct stat st;
    if (fstat(dir.Num, &st) != 0) return nullptr;
    for (const KeptFolder& k : Kept)
        if (k.Dev == st.st_dev && k.Ino == st.st_ino) return &k.Names;
    KeptFolder& k = Kept.emplace_back(KeptFolder{st.st_dev, st.st_ino, {}});
    ReadFolder(dir, [&](std::string_view name) { k.Names.emplace_back(name); });
    std::sort(k.Names.begin(), k.Names.end(), [](const std::string& a, const std::string& b) {
        return CaselessBefore(a, b) || (!CaselessBefore(b, a) && a < b);
    });
    return &k.Names;
}

// The other entries of dir that equal upper when ASCII case is ignored, in
// byte order.
std::vector<std::string> OtherSpellings(const Fd& dir, const std::string& typed, const std::string& upper) {
    std::vector<std::string> names;
    auto take = [&](std::string_view name) {
        if (name.size() == upper.size() && name != typed && name != upper && UpperName(name) == upper)
            names.emplace_back(name);
    };
    if (const std::vector<std::string>* kept = Keeping ? KeptNames(dir) : nullptr) {
        auto at = std::lower_bound(kept->begin(), kept->end(), upper,
                                   [](const std::string& a, const std::string& b) { return CaselessBefore(a, b); });
        for (; at != kept->end() && !CaselessBefore(upper, *at); ++at) take(*at);
        return names;
    }
    ReadFolder(dir, take);
    std::sort(names.begin(), names.end());
    return names;
}

// Looks one part up in dir: as typed, then (unless exactOnly) upper-cased,
// then in any other case.
Step FindPart(Fd& dir, std::string_view typedPart, std::string_view upperPart, bool folder, bool exactOnly,
              std::string& found, Fd& entry, struct stat& st, bool& passedOver, int& links) {
    if (typedPart == "..") return Enter(dir, typedPart, links);  // never a link
    struct stat ds;
    if (fstat(dir.Num, &ds) != 0) return Step::Refused;
    const std::string typed(typedPart);
    Step s = Try(dir, ds, typed, false, folder, entry, st, passedOver, links);
    found = typed;
    if (s != Step::Missing || exactOnly) return s;
    const std::string upper(upperPart);
    if (upper != typed) {
        s = Try(dir, ds, upper, true, folder, entry, st, passedOver, links);
        found = upper;
        if (s != Step::Missing) return s;
    }
    for (const std::string& name : OtherSpellings(dir, typed, upper)) {
        s = Try(dir, ds, name, true, folder, entry, st, passedOver, links);
        found = name;
        if (s != Step::Missing) return s;
    }
    return Step::Missing;
}

// Follows the links that the place's entry is to the entry at their end,
// or to where a new file would be made. Each link is read through the
// entry that was checked.
Step FollowLast(Place& p, int& links) {
    while (p.Exists && S_ISLNK(p.St.st_mode)) {
        struct stat ds;
        if (fstat(p.Dir.Num, &ds) != 0) return Step::Refused;
        if (!Trusted(p.St.st_uid, ds)) return Step::Untrusted;
        if (OnProcfs(p.Dir.Num)) {
            p.OnProc = true;
            return Step::Found;
        }
        if (++links > MaxLinks) {
            errno = ELOOP;
            return Step::Refused;
        }
        const std::string text = LinkText(p.Entry);
        if (text.empty()) return Step::Refused;
        std::string_view last;
        if (const Step s = EnterFolders(p.Dir, text, last, links); s != Step::Found)
            return s == Step::Untrusted ? s : Step::Refused;
        if (last.empty() || last == "." || last == "..") {  // a folder
            errno = EISDIR;
            return Step::Refused;
        }
        p.Name = last;
        p.Exists = OpenEntry(p.Dir.Num, p.Name, p.Entry, p.St);
        if (!p.Exists && errno != ENOENT) return Step::Refused;
    }
    return Step::Found;
}

// The lookup, with the folder parts ended by any of seps. Missing when a
// folder part is.
Step Lookup(std::string_view typed, std::string_view upper, std::string_view seps, bool exactOnly, Place& p) {
    int links = 0;
    const bool absolute = !typed.empty() && seps.find(typed.front()) != std::string_view::npos;
    p.Dir = absolute ? OpenRoot() : Fd(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (p.Dir.Num < 0) return Step::Refused;
    std::string found;
    bool passedOver = false;
    std::size_t at = 0;
    for (std::size_t end; (end = typed.find_first_of(seps, at)) != std::string_view::npos; at = end + 1) {
        const std::string_view part = typed.substr(at, end - at);
        if (part.empty() || part == ".") continue;
        const Step s =
            FindPart(p.Dir, part, upper.substr(at, end - at), true, exactOnly, found, p.Entry, p.St, passedOver, links);
        if (s != Step::Found) return s;
    }
    const std::string_view part = typed.substr(at);
    if (part.empty() || part == "." || part == "..") {  // a folder, no file
        errno = EISDIR;
        return Step::Refused;
    }
    passedOver = false;
    const Step s = FindPart(p.Dir, part, upper.substr(at), false, exactOnly, found, p.Entry, p.St, passedOver, links);
    if (s == Step::Refused || s == Step::Untrusted) return s;
    p.Exists = s == Step::Found;
    if (!p.Exists) {
        p.Name = upper.substr(at);
        p.Clash = passedOver;
        return Step::Found;
    }
    p.Name = found;
    return FollowLast(p, links);
}

Step Find(std::string_view typed, std::string_view upper, Place& p) {
    if (typed.find('\\') == std::string_view::npos) return Lookup(typed, upper, "/", false, p);
    Place exact;
    const Step s = Lookup(typed, upper, "/", true, exact);
    if (s == Step::Refused || s == Step::Untrusted) return s;
    if (s == Step::Found && exact.Exists) {
        p = std::move(exact);
        return s;
    }
    return Lookup(typed, upper, "/\\", false, p);
}

}  // namespace

void KeepFolderListings() { Keeping = true; }

std::string Reason(const Failure& why) {
    if (!why.Words.empty()) return std::string(why.Words);
    // The programs never set a locale for their messages, but the words
    // must not depend on that.
    static const locale_t C = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return C != static_cast<locale_t>(nullptr) ? strerror_l(why.Errno, C) : "unknown error";
}

bool FindFile(std::string_view typed, std::string_view upper, Place& p) {
    errno = 0;
    const Step s = Find(typed, upper, p);
    if (s == Step::Found) return true;
    // A missing folder part: the last failed open says whether it was
    // missing or could not be searched.
    const int err = errno;
    p.Failed = s == Step::Untrusted ? Failure{0, OthersLink}
               : s == Step::Missing ? Failure{err == EACCES ? EACCES : ENOENT, {}}
                                    : Failure{err != 0 ? err : EACCES, {}};
    return false;
}

int OpenPlace(const Place& p, int flags) {
    if (p.OnProc) return openat(p.Dir.Num, p.Name.c_str(), flags | O_CLOEXEC);
    const int fd = openat(p.Dir.Num, p.Name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || st.st_dev != p.St.st_dev || st.st_ino != p.St.st_ino)) {
        close(fd);
        errno = ESTALE;  // another entry took its name meanwhile
        return -1;
    }
    return fd;
}

}  // namespace tint

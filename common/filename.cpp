#include "filename.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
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

std::string_view RefusalLine(Refusal why) {
    switch (why) {
    case Refusal::Foreign: return "it belongs to another user\n";
    case Refusal::Special: return "it is no regular file, and a folder others may write to leads there\n";
    case Refusal::None: break;
    }
    return {};
}

namespace {

// As many links as Linux follows in one lookup.
constexpr int MaxLinks = 40;

enum class Step { Found, Missing, Refused };

// Whether others than the owner may make entries in a folder.
bool Shared(const struct stat& dir) { return (dir.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

// The user or root.
bool Own(uid_t owner) { return owner == geteuid() || owner == 0; }

// Whether an entry of that owner may be taken at its word in a shared
// folder.
bool OwnerTrusted(uid_t owner, const struct stat& dir) { return Own(owner) || owner == dir.st_uid; }

// How far the lookup may take the entries it meets at their word, and what
// it has gone through.
struct Walk {
    bool Beneath = false;     // beneath a folder of another user in a shared folder
    bool SharedLink = false;  // a link in a shared folder was followed
    bool PassedOver = false;  // an entry of the part being looked up was passed over
    Refusal Why = Refusal::None;
    int Links = 0;
};

// Whether an entry of that owner, in the folder of status dir, may be used:
// typed says it was found by its typed spelling.
bool Usable(uid_t owner, const struct stat& dir, bool typed, const Walk& w) {
    if (w.Beneath) return typed && Own(owner);
    return typed || !Shared(dir) || OwnerTrusted(owner, dir);
}

// Whether a link of that owner, in the folder of status dir, may be
// followed. Beneath another user's folder none is, the user's own
// included: that user may have moved it there.
bool MayFollow(uid_t owner, const struct stat& dir, Walk& w) {
    if (w.Beneath) {
        w.Why = Refusal::Foreign;
        return false;
    }
    if (Shared(dir) && !OwnerTrusted(owner, dir)) return false;
    w.SharedLink = w.SharedLink || Shared(dir);
    return true;
}

// Moves dir (of status ds) into the folder open at entry (of status st).
// A folder of someone untrusted in a shared folder makes everything
// beneath it untrusted.
void EnterFolder(Fd& dir, const struct stat& ds, Fd& entry, const struct stat& st, Walk& w) {
    if (Shared(ds) && !OwnerTrusted(st.st_uid, ds)) w.Beneath = true;
    dir = std::move(entry);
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

Step Enter(Fd& dir, std::string_view part, Walk& w);

// Moves dir along the folder parts of path (a link's text), exactly as
// spelt; leaves the last part in last.
Step EnterFolders(Fd& dir, std::string_view path, std::string_view& last, Walk& w) {
    if (path.front() == '/') dir = OpenRoot();
    std::size_t slash;
    while ((slash = path.find('/')) != std::string_view::npos) {
        if (const Step s = Enter(dir, path.substr(0, slash), w); s != Step::Found) return s;
        path.remove_prefix(slash + 1);
    }
    last = path;
    return dir.Num >= 0 ? Step::Found : Step::Refused;
}

// Moves dir (of status ds), which holds the link named name (open at
// entry, st), to the folder at the link's end. Missing when that is no
// folder.
Step LinkToFolder(Fd& dir, const struct stat& ds, const std::string& name, const Fd& entry, const struct stat& st,
                  Walk& w) {
    if (!MayFollow(st.st_uid, ds, w) || ++w.Links > MaxLinks) return Step::Refused;
    if (OnProcfs(dir.Num)) {  // /proc/self and the like: the kernel knows where they lead
        Fd to(openat(dir.Num, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (to.Num < 0) return errno == ENOTDIR ? Step::Missing : Step::Refused;
        dir = std::move(to);
        return Step::Found;
    }
    const std::string text = LinkText(entry);
    if (text.empty()) return Step::Refused;
    std::string_view last;
    if (const Step s = EnterFolders(dir, text, last, w); s != Step::Found) return s;
    return last.empty() ? Step::Found : Enter(dir, last, w);
}

// Moves dir into the folder part, spelt exactly, its links followed.
Step Enter(Fd& dir, std::string_view part, Walk& w) {
    if (part.empty() || part == ".") return Step::Found;
    const std::string name(part);
    Fd entry;
    struct stat ds, st;
    if (fstat(dir.Num, &ds) != 0) return Step::Refused;
    if (!OpenEntry(dir.Num, name, entry, st)) return Step::Missing;
    if (name == "..") {  // the folder the lookup came from, or its parent: nothing new to trust
        dir = std::move(entry);
        return Step::Found;
    }
    if (!Usable(st.st_uid, ds, true, w)) {
        w.PassedOver = true;
        return Step::Missing;
    }
    if (S_ISDIR(st.st_mode)) {
        EnterFolder(dir, ds, entry, st, w);
        return Step::Found;
    }
    if (!S_ISLNK(st.st_mode)) return Step::Missing;
    return LinkToFolder(dir, ds, name, entry, st, w);
}

// One spelling of a part in dir (whose status is ds). Found when it names
// an entry that fits: for a folder part, a folder once its links are
// followed, and dir moves into it; for the last part, anything, left in
// entry and st. An entry that may not be used at that spelling (typed:
// the typed one) is passed over.
Step Try(Fd& dir, const struct stat& ds, const std::string& name, bool typed, bool folder, Fd& entry, struct stat& st,
         Walk& w) {
    if (!OpenEntry(dir.Num, name, entry, st)) return Step::Missing;
    if (!Usable(st.st_uid, ds, typed, w)) {
        w.PassedOver = true;
        return Step::Missing;
    }
    if (!folder) return Step::Found;
    if (S_ISDIR(st.st_mode)) {
        EnterFolder(dir, ds, entry, st, w);
        return Step::Found;
    }
    if (!S_ISLNK(st.st_mode)) return Step::Missing;
    Fd to(fcntl(dir.Num, F_DUPFD_CLOEXEC, 0));
    if (to.Num < 0) return Step::Refused;
    Walk after = w;  // a link that leads to no folder leaves the walk as it was
    const Step s = LinkToFolder(to, ds, name, entry, st, after);
    if (s == Step::Found) dir = std::move(to);
    if (s != Step::Missing) w = after;
    return s;
}

// The other entries of dir that equal upper when ASCII case is ignored, in
// byte order.
std::vector<std::string> OtherSpellings(const Fd& dir, const std::string& typed, const std::string& upper) {
    std::vector<std::string> names;
    const int fd = openat(dir.Num, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return names;
    DIR* d = fdopendir(fd);
    if (d == nullptr) {
        close(fd);
        return names;
    }
    while (const dirent* e = readdir(d)) {
        const std::string_view name = e->d_name;
        if (name.size() == upper.size() && name != typed && name != upper && UpperName(name) == upper)
            names.emplace_back(name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// Looks one part up in dir: as typed, then (unless exactOnly) upper-cased,
// then in any other case. typedWhole says every byte of the typed spelling
// was typed. found is the spelling that was found.
Step FindPart(Fd& dir, std::string_view typedPart, std::string_view upperPart, bool typedWhole, bool folder,
              bool exactOnly, std::string& found, Fd& entry, struct stat& st, Walk& w) {
    if (typedPart == "..") return Enter(dir, typedPart, w);  // never a link
    struct stat ds;
    if (fstat(dir.Num, &ds) != 0) return Step::Refused;
    const std::string typed(typedPart);
    Step s = Try(dir, ds, typed, typedWhole, folder, entry, st, w);
    found = typed;
    if (s != Step::Missing || exactOnly) return s;
    const std::string upper(upperPart);
    if (upper != typed) {
        s = Try(dir, ds, upper, false, folder, entry, st, w);
        found = upper;
        if (s != Step::Missing) return s;
    }
    for (const std::string& name : OtherSpellings(dir, typed, upper)) {
        s = Try(dir, ds, name, false, folder, entry, st, w);
        found = name;
        if (s != Step::Missing) return s;
    }
    return Step::Missing;
}

// Follows the links that the place's entry is to the entry at their end,
// or to where a new file would be made. Each link is read through the
// entry that was checked.
Step FollowLast(Place& p, Walk& w) {
    while (p.Exists && S_ISLNK(p.St.st_mode)) {
        struct stat ds;
        if (fstat(p.Dir.Num, &ds) != 0 || !MayFollow(p.St.st_uid, ds, w)) return Step::Refused;
        if (OnProcfs(p.Dir.Num)) {
            p.OnProc = true;
            return Step::Found;
        }
        if (++w.Links > MaxLinks) return Step::Refused;
        const std::string text = LinkText(p.Entry);
        if (text.empty()) return Step::Refused;
        std::string_view last;
        if (EnterFolders(p.Dir, text, last, w) != Step::Found) return Step::Refused;
        if (last.empty() || last == "." || last == "..") return Step::Refused;  // a folder
        p.Name = last;
        p.Exists = OpenEntry(p.Dir.Num, p.Name, p.Entry, p.St);
        if (!p.Exists && errno != ENOENT) return Step::Refused;
        if (p.Exists && (fstat(p.Dir.Num, &ds) != 0 || !Usable(p.St.st_uid, ds, true, w))) {
            p.Exists = false;  // passed over: its name is taken all the same
            p.Clash = true;
            w.Why = Refusal::Foreign;
        }
    }
    return Step::Found;
}

// The lookup, with the folder parts ended by any of seps. Missing when a
// folder part is.
Step Lookup(std::string_view typed, std::string_view upper, bool extAdded, std::string_view seps, bool exactOnly,
            Place& p, Walk& w) {
    const bool absolute = !typed.empty() && seps.find(typed.front()) != std::string_view::npos;
    p.Dir = absolute ? OpenRoot() : Fd(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (p.Dir.Num < 0) return Step::Refused;
    std::string found;
    std::size_t at = 0;
    for (std::size_t end; (end = typed.find_first_of(seps, at)) != std::string_view::npos; at = end + 1) {
        const std::string_view part = typed.substr(at, end - at);
        if (part.empty() || part == ".") continue;
        w.PassedOver = false;
        const Step s =
            FindPart(p.Dir, part, upper.substr(at, end - at), true, true, exactOnly, found, p.Entry, p.St, w);
        if (s == Step::Missing && w.PassedOver) w.Why = Refusal::Foreign;
        if (s != Step::Found) return s;
    }
    const std::string_view part = typed.substr(at);
    if (part.empty() || part == "." || part == "..") return Step::Refused;  // a folder, no file
    w.PassedOver = false;
    const Step s = FindPart(p.Dir, part, upper.substr(at), !extAdded, false, exactOnly, found, p.Entry, p.St, w);
    if (s == Step::Refused) return s;
    p.Exists = s == Step::Found;
    if (!p.Exists) {
        p.Name = upper.substr(at);
        p.Clash = w.PassedOver;
        if (p.Clash) w.Why = Refusal::Foreign;
        return Step::Found;
    }
    p.Name = found;
    p.Typed = !extAdded && found == part;
    return FollowLast(p, w);
}

// One lookup, with what the walk learnt kept in p.
Step LookupPlace(std::string_view typed, std::string_view upper, bool extAdded, std::string_view seps, bool exactOnly,
                 Place& p) {
    Walk w;
    const Step s = Lookup(typed, upper, extAdded, seps, exactOnly, p, w);
    p.Beneath = w.Beneath;
    p.SharedLink = w.SharedLink;
    p.Why = w.Why;
    return s;
}

}  // namespace

bool FindFile(std::string_view typed, std::string_view upper, bool extAdded, Place& p) {
    if (typed.find('\\') == std::string_view::npos)
        return LookupPlace(typed, upper, extAdded, "/", false, p) == Step::Found;
    Place exact;
    const Step s = LookupPlace(typed, upper, extAdded, "/", true, exact);
    if (s == Step::Refused || (s == Step::Found && exact.Exists)) {
        p = std::move(exact);
        return s == Step::Found;
    }
    return LookupPlace(typed, upper, extAdded, "/\\", false, p) == Step::Found;
}

bool MayWrite(const Place& p, const struct stat& st, Refusal& why) {
    struct stat ds;
    if (fstat(p.Dir.Num, &ds) != 0) return false;
    bool ok = true;
    Refusal no = Refusal::Foreign;
    if (p.Beneath) {
        ok = Own(st.st_uid);
    } else if (S_ISREG(st.st_mode)) {  // as the kernel's protected_regular
        ok = !Shared(ds) || (ds.st_mode & S_ISVTX) == 0 || OwnerTrusted(st.st_uid, ds);
    } else if (Shared(ds) || p.SharedLink) {
        ok = Own(st.st_uid) && p.Typed && !p.SharedLink;
        if (Own(st.st_uid)) no = Refusal::Special;
    }
    if (!ok) why = no;
    return ok;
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

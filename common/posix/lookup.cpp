// Names looked up part by part, each folder opened relative to the last,
// trusting in shared folders only what no other user can have planted.
#include "lookup.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace tint {

namespace {

// As many links as Linux follows in one lookup.
constexpr int MaxLinks = 40;

// Untrusted: refused for an entry's owner, which no system error says.
enum class Step { Found, Missing, Refused, Untrusted };

// A folder the walk went through on its way to the one it is in, and how
// far the walk trusted what it met there.
struct Came {
    std::shared_ptr<const Fd> Dir;
    bool Beneath = false;
};

// How far the lookup may take the entries it meets at their word, and what
// it has gone through.
struct Walk {
    bool Beneath = false;  // beneath a folder of another user in a shared folder
    // The folders the walk came through, from where it began: ".." goes
    // back to the last of them, not to wherever the folder has been moved.
    std::vector<Came> Path;
    bool Literal = false;  // backslashes are bytes of names, not ends of folder parts
    // An entry with a backslash in its name was found in a shared folder,
    // and its owner is not trusted there.
    bool ForeignBackslash = false;
    bool SharedLink = false;  // a link in a shared folder was followed
    bool PassedOver = false;  // an entry of the part being looked up was passed over
    std::string_view Why;     // the words of a refusal the walk made on its own account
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
        w.Why = BelongsToAnother;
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
    w.Path.push_back(Came{std::make_shared<const Fd>(std::move(dir)), w.Beneath});
    if (Shared(ds) && !OwnerTrusted(st.st_uid, ds)) w.Beneath = true;
    dir = std::move(entry);
}

// Whether the folder open at dir lies beneath a folder of someone not
// trusted in a shared folder: its parents, up to the root, judged as a
// lookup from the root judges the folders it enters. One whose parent
// cannot be opened counts as beneath. However deep it lies, the walk goes
// on to the root: stopping short could only guess.
bool BeneathOthers(const Fd& dir) {
    Fd at(fcntl(dir.Num, F_DUPFD_CLOEXEC, 0));
    struct stat st;
    if (at.Num < 0 || fstat(at.Num, &st) != 0) return true;
    for (;;) {
        Fd up(openat(at.Num, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat us;
        if (up.Num < 0 || fstat(up.Num, &us) != 0) return true;
        if (us.st_dev == st.st_dev && us.st_ino == st.st_ino) return false;  // the root
        if (Shared(us) && !OwnerTrusted(st.st_uid, us)) return true;
        at = std::move(up);
        st = us;
    }
}

// Where the working folder lies, judged once for a run that keeps its
// listings (KeepFolderListings), which looks up many names from it.
bool Keeping = false;
int StartKnown = -1;  // -1 not judged yet, else whether it is beneath

bool StartBeneath(const Fd& dir) {
    if (Keeping && StartKnown >= 0) return StartKnown != 0;
    const bool beneath = BeneathOthers(dir);
    if (Keeping) StartKnown = beneath ? 1 : 0;
    return beneath;
}

// Moves dir to its parent: the folder the walk came through, or, above
// where it began, the parent the kernel has, judged by where it lies.
Step Up(Fd& dir, Walk& w) {
    if (!w.Path.empty()) {
        Fd back(fcntl(w.Path.back().Dir->Num, F_DUPFD_CLOEXEC, 0));
        if (back.Num < 0) return Step::Refused;
        w.Beneath = w.Path.back().Beneath;
        w.Path.pop_back();
        dir = std::move(back);
        return Step::Found;
    }
    Fd up(openat(dir.Num, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (up.Num < 0) return Step::Refused;
    w.Beneath = BeneathOthers(up);
    dir = std::move(up);
    return Step::Found;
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
    if (path.front() == '/') {
        dir = OpenRoot();
        w.Path.clear();
    }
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
    if (!MayFollow(st.st_uid, ds, w)) return Step::Untrusted;
    if (++w.Links > MaxLinks) {
        errno = ELOOP;
        return Step::Refused;
    }
    if (OnProcfs(dir.Num)) {  // /proc/self and the like: the kernel knows where they lead
        Fd to(openat(dir.Num, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (to.Num < 0) return errno == ENOTDIR ? Step::Missing : Step::Refused;
        dir = std::move(to);
        w.Path.clear();  // the kernel's parent is the way up from there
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
    if (part == "..") return Up(dir, w);
    const std::string name(part);
    Fd entry;
    struct stat ds, st;
    if (fstat(dir.Num, &ds) != 0) return Step::Refused;
    if (!OpenEntry(dir.Num, name, entry, st)) return Step::Missing;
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

// Whether every byte of a spelling was typed: no extension added, no
// other case tried.
enum class TypedBytes : bool { Some, All };
// What a part must name: the last part anything, a folder part a folder.
enum class PartKind : bool { Last, Folder };
// Which spellings of a part are tried: every case, or the one given alone.
enum class Cases : bool { Any, Exact };

// One spelling of a part in dir (whose status is ds). Found when it names
// an entry that fits: for a folder part, a folder once its links are
// followed, and dir moves into it; for the last part, anything, left in
// entry and st. An entry that may not be used at that spelling (typed:
// the typed one) is passed over.
Step Try(Fd& dir, const struct stat& ds, const std::string& name, TypedBytes typed, PartKind kind, Fd& entry,
         struct stat& st, Walk& w) {
    if (!OpenEntry(dir.Num, name, entry, st)) return Step::Missing;
    if (!Usable(st.st_uid, ds, typed == TypedBytes::All, w)) {
        w.PassedOver = true;
        return Step::Missing;
    }
    if (w.Literal && name.find('\\') != std::string::npos && Shared(ds) && !OwnerTrusted(st.st_uid, ds))
        w.ForeignBackslash = true;
    if (kind == PartKind::Last) return Step::Found;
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
        if (UpperLetter(a[i]) != UpperLetter(b[i])) return UpperLetter(a[i]) < UpperLetter(b[i]);
    return a.size() < b.size();
}

// The folders whose entries are kept (KeepFolderListings), each by its
// device and inode, its entry names sorted with case ignored.
struct KeptFolder {
    dev_t Dev;
    ino_t Ino;
    std::vector<std::string> Names;
};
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

// A part of a name: as typed, and upper-cased; Whole says whether every
// byte of the typed spelling was typed.
struct PartSpelling {
    std::string_view Typed, Upper;
    TypedBytes Whole;
};

// Looks one part up in dir: as typed, then (unless Cases::Exact) upper-cased,
// then in any other case. found is the spelling that was found.
Step FindPart(Fd& dir, const PartSpelling& part, PartKind kind, Cases cases, std::string& found, Fd& entry,
              struct stat& st, Walk& w) {
    if (part.Typed == "..") return Enter(dir, part.Typed, w);  // never a link
    struct stat ds;
    if (fstat(dir.Num, &ds) != 0) return Step::Refused;
    const std::string typed(part.Typed);
    Step s = Try(dir, ds, typed, part.Whole, kind, entry, st, w);
    found = typed;
    if (s != Step::Missing || cases == Cases::Exact) return s;
    const std::string upper(part.Upper);
    if (upper != typed) {
        s = Try(dir, ds, upper, TypedBytes::Some, kind, entry, st, w);
        found = upper;
        if (s != Step::Missing) return s;
    }
    for (const std::string& name : OtherSpellings(dir, typed, upper)) {
        s = Try(dir, ds, name, TypedBytes::Some, kind, entry, st, w);
        found = name;
        if (s != Step::Missing) return s;
    }
    return Step::Missing;
}

// Follows the links that the place's entry is to the entry at their end,
// or to where a new file would be made. Each link is read through the
// entry that was checked.
Step FollowLast(Place& p, Walk& w) {
    // A link reached by a spelling the user did not type (an extension
    // added or swapped, another case) is followed only when it is the
    // user's or root's, in any folder: its owner would choose the file.
    if (p.Exists && S_ISLNK(p.St.st_mode) && !p.Typed && !Own(p.St.st_uid)) {
        w.Why = BelongsToAnother;
        return Step::Untrusted;
    }
    while (p.Exists && S_ISLNK(p.St.st_mode)) {
        struct stat ds;
        if (fstat(p.Dir.Num, &ds) != 0) return Step::Refused;
        if (!MayFollow(p.St.st_uid, ds, w)) return Step::Untrusted;
        if (OnProcfs(p.Dir.Num)) {
            p.OnProc = true;
            return Step::Found;
        }
        if (++w.Links > MaxLinks) {
            errno = ELOOP;
            return Step::Refused;
        }
        const std::string text = LinkText(p.Entry);
        if (text.empty()) return Step::Refused;
        std::string_view last;
        if (const Step s = EnterFolders(p.Dir, text, last, w); s != Step::Found)
            return s == Step::Untrusted ? s : Step::Refused;
        if (last.empty() || last == "." || last == "..") {  // a folder
            errno = EISDIR;
            return Step::Refused;
        }
        // The link's own spelling counts as typed; another case of it is
        // found, or passed over, as for a name typed, and a new file is
        // not made beside one passed over.
        const std::string name(last), upper = UpperName(last);
        std::string found;
        w.PassedOver = false;
        const Step s =
            FindPart(p.Dir, {name, upper, TypedBytes::All}, PartKind::Last, Cases::Any, found, p.Entry, p.St, w);
        if (s == Step::Refused || s == Step::Untrusted) return s;
        p.Exists = s == Step::Found;
        p.Name = p.Exists ? found : name;
        if (!p.Exists && w.PassedOver) {
            p.Clash = true;
            w.Why = BelongsToAnother;
        }
    }
    return Step::Found;
}

// The lookup, with the folder parts ended by any of seps. Missing when a
// folder part is.
Step Lookup(std::string_view typed, std::string_view upper, bool extAdded, std::string_view seps, Cases cases, Place& p,
            Walk& w) {
    const bool absolute = !typed.empty() && seps.find(typed.front()) != std::string_view::npos;
    p.Dir = absolute ? OpenRoot() : Fd(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (p.Dir.Num < 0) return Step::Refused;
    // A name from the working folder is judged as the same name from the
    // root would be.
    w.Beneath = !absolute && StartBeneath(p.Dir);
    std::string found;
    std::size_t at = 0;
    for (std::size_t end; (end = typed.find_first_of(seps, at)) != std::string_view::npos; at = end + 1) {
        const std::string_view part = typed.substr(at, end - at);
        if (part.empty() || part == ".") continue;
        w.PassedOver = false;
        const Step s = FindPart(p.Dir, {part, upper.substr(at, end - at), TypedBytes::All}, PartKind::Folder, cases,
                                found, p.Entry, p.St, w);
        if (s == Step::Missing && w.PassedOver) w.Why = BelongsToAnother;
        if (s != Step::Found) return s;
    }
    const std::string_view part = typed.substr(at);
    if (part.empty() || part == "." || part == "..") {  // a folder, no file
        errno = EISDIR;
        return Step::Refused;
    }
    w.PassedOver = false;
    const Step s = FindPart(p.Dir, {part, upper.substr(at), extAdded ? TypedBytes::Some : TypedBytes::All},
                            PartKind::Last, cases, found, p.Entry, p.St, w);
    if (s == Step::Refused || s == Step::Untrusted) return s;
    p.Exists = s == Step::Found;
    if (!p.Exists) {
        p.Name = upper.substr(at);
        p.Clash = w.PassedOver;
        if (p.Clash) w.Why = BelongsToAnother;
        return Step::Found;
    }
    p.Name = found;
    p.Typed = !extAdded && found == part;
    return FollowLast(p, w);
}

// One lookup, with what the walk learnt kept in p. foreign, when given,
// says whether an entry with a backslash in its name was found where its
// owner is not trusted.
Step LookupPlace(std::string_view typed, std::string_view upper, bool extAdded, std::string_view seps, Cases cases,
                 Place& p, bool* foreign = nullptr) {
    Walk w;
    w.Literal = seps == "/";
    const Step s = Lookup(typed, upper, extAdded, seps, cases, p, w);
    p.Beneath = w.Beneath;
    p.SharedLink = w.SharedLink;
    p.Failed.Words = w.Why;
    if (foreign != nullptr) *foreign = w.ForeignBackslash;
    return s;
}

Step Find(std::string_view typed, std::string_view upper, bool extAdded, Backslashes how, Place& p) {
    if (typed.find('\\') == std::string_view::npos) return LookupPlace(typed, upper, extAdded, "/", Cases::Any, p);
    if (how == Backslashes::InNames) {
        const Step s = LookupPlace(typed, upper, extAdded, "/", Cases::Any, p);
        p.Literal = true;
        return s;
    }
    // The whole name as typed, backslashes and all, unless someone not
    // trusted made an entry of that name where others may write: that
    // cannot take the place of the folders the name also spells.
    Place exact;
    bool foreign = false;
    const Step s = LookupPlace(typed, upper, extAdded, "/", Cases::Exact, exact, &foreign);
    if (!foreign && (s == Step::Refused || s == Step::Untrusted || (s == Step::Found && exact.Exists))) {
        p = std::move(exact);
        p.Literal = s == Step::Found;
        return s;
    }
    const Step t = LookupPlace(typed, upper, extAdded, "/\\", Cases::Any, p);
    if (foreign && t == Step::Found && !p.Exists) {  // the name is taken all the same
        p.Clash = true;
        p.Failed.Words = BelongsToAnother;
    } else if (foreign && t == Step::Missing) {
        p.Failed.Words = BelongsToAnother;
    }
    return t;
}

}  // namespace

bool Own(uid_t owner) { return owner == geteuid() || owner == 0; }

bool EndsFolderPart(char c) { return c == '/'; }

bool IsDriveAlone(std::string_view) { return false; }

void KeepFolderListings() { Keeping = true; }

Failure FindFile(std::string_view typed, std::string_view upper, Extension ext, Place& p, Backslashes how) {
    const bool extAdded = ext == Extension::Added;
    errno = 0;
    const Step s = Find(typed, upper, extAdded, how, p);
    if (s == Step::Found) return {};
    // A refusal of the walk's own says so in its words; a missing folder
    // part: the last failed open says whether it was missing or could not
    // be searched.
    const int err = errno;
    if (!p.Failed.Words.empty()) return p.Failed;
    return s == Step::Untrusted ? Failure{0, OthersLink}
           : s == Step::Missing ? Failure{err == EACCES ? EACCES : ENOENT, {}}
                                : Failure{err != 0 ? err : EACCES, {}};
}

Failure MayWrite(const Place& p, const struct stat& st) {
    struct stat ds;
    if (fstat(p.Dir.Num, &ds) != 0) return Failure{errno, {}};
    bool ok = true;
    std::string_view no = BelongsToAnother;
    // In a sticky folder the kernel lets only the file's owner, the
    // folder's and root rename over a file: one that may not be replaced
    // is refused here, before anything is read, not by the rename after.
    const uid_t user = geteuid();
    const bool sticky = (ds.st_mode & S_ISVTX) != 0;
    if (S_ISREG(st.st_mode) && sticky && st.st_uid != user && ds.st_uid != user && user != 0) {
        ok = false;
    } else if (p.Beneath) {
        ok = Own(st.st_uid);
    } else if (S_ISREG(st.st_mode)) {  // as the kernel's protected_regular
        ok = !Shared(ds) || !sticky || OwnerTrusted(st.st_uid, ds);
    } else if (!S_ISDIR(st.st_mode)) {  // a pipe or a device: the user's or root's only
        const bool shared = Shared(ds) || p.SharedLink;
        ok = Own(st.st_uid) && (!shared || (p.Typed && !p.SharedLink));
        if (Own(st.st_uid)) no = NoRegularFile;
    }
    return ok ? Failure{} : Failure{0, no};
}

Failure MayRead(const Place& p, const struct stat& st) {
    struct stat ds;
    if (fstat(p.Dir.Num, &ds) != 0) return Failure{errno, {}};
    const bool shared = Shared(ds) || p.SharedLink || p.Beneath;
    if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) || !shared || Own(st.st_uid)) return {};
    return Failure{0, BelongsToAnother};
}

bool EntryTrusted(const Place& p, const struct stat& st) {
    struct stat ds;
    return fstat(p.Dir.Num, &ds) == 0 && (!Shared(ds) || OwnerTrusted(st.st_uid, ds));
}

Opened OpenPlace(const Place& p, int flags) {
    Opened o;
    o.File.Reset(openat(p.Dir.Num, p.Name.c_str(), flags | (p.OnProc ? 0 : O_NOFOLLOW) | O_CLOEXEC));
    if (o.File.Num < 0) {
        o.Why = Failure{errno, {}};
        return o;
    }
    struct stat st;
    if (!p.OnProc && (fstat(o.File.Num, &st) != 0 || st.st_dev != p.St.st_dev || st.st_ino != p.St.st_ino)) {
        o.File.Reset();
        o.Why = Failure{ESTALE, {}};  // another entry took its name meanwhile
    }
    return o;
}

int OwnDescriptor(const Place& p) {
    struct stat dir, own;
    if (fstat(p.Dir.Num, &dir) != 0) return -1;
    bool ours = false;
    for (const char* folder : {"/proc/self/fd", "/proc/thread-self/fd"})
        ours = ours || (stat(folder, &own) == 0 && own.st_dev == dir.st_dev && own.st_ino == dir.st_ino);
    if (!ours) return -1;
    int n = 0;
    for (const char c : p.Name) {
        if (c < '0' || c > '9' || n > 100000000) return -2;
        n = n * 10 + (c - '0');
    }
    return p.Name.empty() ? -2 : n;
}

FileQuery KindOf(const Place& p) {
    if (!p.Exists) return FileQuery{{}, Failure{ENOENT, {}}};
    const Opened at = OpenPlace(p, O_PATH);
    return at.Why.Ok() ? Identify(at.File.Num) : FileQuery{{}, at.Why};
}

std::string PlaceKey(const Place& p) {
    if (p.OnProc) return {};
    if (p.Exists) return "file " + std::to_string(p.St.st_dev) + ':' + std::to_string(p.St.st_ino);
    struct stat ds;
    if (fstat(p.Dir.Num, &ds) != 0) return {};
    return "new " + std::to_string(ds.st_dev) + ':' + std::to_string(ds.st_ino) + '/' + UpperName(p.Name);
}

bool InSharedFolder(const Place& p) {
    struct stat ds;
    return fstat(p.Dir.Num, &ds) == 0 && Shared(ds);
}

bool SourceFavoured(const Place& src, const Place& dst) {
    // A new display file is the user's. A screen with another hard link
    // in a folder others may write to is no one's: the name listed may
    // be a member's link to a file of the user's that she may write.
    return src.Exists && !(InSharedFolder(src) && src.St.st_nlink > 1) &&
           (src.St.st_uid == geteuid() || (dst.Exists && src.St.st_uid == dst.St.st_uid));
}

}  // namespace tint

// The display file written to a temporary file beside it, which replaces
// it only once it is complete, with the replaced file's owner, mode and
// access ACL, on a POSIX system.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include "lookup.h"

namespace tint {

// The extended attribute that holds a file's access ACL.
static constexpr char AclName[] = "system.posix_acl_access";

static constexpr char TmpPrefix[] = ".tintcode-";
static constexpr std::size_t TmpRandom = 6;

// The temporary file a signal removes: its name in the folder open at
// TmpDir. Both are set and cleared only with every signal blocked, so the
// handler never sees a name that is half made or already renamed into
// place.
static volatile sig_atomic_t TmpDir = -1;
static char TmpName[sizeof TmpPrefix + TmpRandom];

static void RemoveTmp() {
    if (TmpDir >= 0) unlinkat(TmpDir, TmpName, 0);
}

// main decides on SIGPIPE and SIGXFSZ.
void RemoveTmpOnEndingEvents() { TidyOnEndingEvents(RemoveTmp, WriteEvents::Left); }

static bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The random part of a temporary name, from the kernel's generator, else
// from the clock and the process.
static void RandomPart(char* into) {
    static constexpr char Chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[TmpRandom];
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        static unsigned long long state = 0;
        timespec ts = {};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        state = state * 6364136223846793005ULL + static_cast<unsigned long long>(ts.tv_nsec) +
                static_cast<unsigned long long>(getpid()) + 1442695040888963407ULL;
        for (std::size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(state >> (8 * i + 8));
    }
    for (std::size_t i = 0; i < TmpRandom; ++i) into[i] = Chars[bytes[i] % (sizeof Chars - 1)];
}

// Names drawn for the temporary file before giving up: each is random, so
// one taken already is a rare clash, and a hundred in a row a folder that
// refuses them all.
static constexpr int TmpNameTries = 100;

// Makes the temporary file in the folder: new random names until one is
// free, as no library call makes one inside an open folder. One that
// replaces a file is private until it gets that file's permissions; a new
// file is made as a shell's > makes one, with mode 0666 for the umask or
// the folder's default ACL to narrow, and keeps what that gives it: those
// who may read the display file may read it while it is written.
static Failure MakeTmp(OutFile& d) {
    const mode_t mode = d.Replaces && !d.AsNew ? 0600 : 0666;
    char name[sizeof TmpName];
    std::memcpy(name, TmpPrefix, sizeof TmpPrefix - 1);
    name[sizeof name - 1] = '\0';
    for (int tries = 0; tries < TmpNameTries; ++tries) {
        RandomPart(name + sizeof TmpPrefix - 1);
        EventMask old;
        BlockEvents(old);
        const int fd =
            openat(d.Where.Dir.Num, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
        const int err = errno;
        if (fd >= 0) {
            d.File.Reset(fd);
            d.Tmp = name;
            std::memcpy(TmpName, name, sizeof name);
            TmpDir = d.Where.Dir.Num;
        }
        UnblockEvents(old);
        if (fd >= 0) return {};
        if (err != EEXIST) return Failure{err, {}};
    }
    return Failure{EEXIST, {}};
}

// The access ACL of the file open at fd, as its attribute holds it. False
// when it has none, or its file system keeps none.
static bool ReadAcl(int fd, std::string& acl) {
    constexpr int AclTries = 4;  // it may grow between the two calls
    for (int tries = 0; tries < AclTries; ++tries) {
        const ssize_t size = fgetxattr(fd, AclName, nullptr, 0);
        if (size < 0) return false;
        acl.resize(static_cast<std::size_t>(size));
        const ssize_t got = fgetxattr(fd, AclName, acl.data(), acl.size());
        if (got >= 0) {
            acl.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE) return false;
    }
    return false;
}

// Whether the name a new file would take in the place's folder is longer
// than the folder's file system allows.
static bool NameTooLong(const Place& p) {
    struct statfs fs;
    const std::size_t most =
        fstatfs(p.Dir.Num, &fs) == 0 && fs.f_namelen > 0 ? static_cast<std::size_t>(fs.f_namelen) : NAME_MAX;
    return p.Name.size() > most;
}

// The open failed with the system error err; 0: the file is the source
// under another name.
static Failure Fail(int err) { return err == 0 ? Failure{0, IsTheSource} : Failure{err, {}}; }

// A destination reached through a link of /proc, written in place.
static Failure OpenProcLink(OutFile& d, int source, const struct stat& src) {
    const int own = OwnDescriptor(d.Where);
    struct stat st;
    // Another process's descriptor would be opened anew, from its start and
    // without truncating: an append would write over, an old tail stay.
    if (own == -1) return Failure{0, OtherProcess};
    if (own < 0) return Fail(ENOENT);
    if (own == source) return Fail(0);
    if (ClosedAtStart(own)) return Fail(EBADF);  // the null device put there is no display file
    const int flags = fcntl(own, F_GETFL);
    if (flags < 0 || (flags & O_PATH) != 0 || (flags & O_ACCMODE) == O_RDONLY) return Fail(EBADF);
    if (fstat(own, &st) != 0) return Fail(errno);
    if (SameFile(st, src)) return Fail(0);
    // A copy shares the descriptor's offset and flags, and closing it
    // leaves the descriptor open.
    d.File.Reset(fcntl(own, F_DUPFD_CLOEXEC, 3));
    return d.File.Num >= 0 ? Failure{} : Fail(errno);
}

Failure OpenOutFile(OutFile& d, std::string_view typed, std::string_view upper, Extension ext, int source,
                    Backslashes how) {
    struct stat src;
    if (fstat(source, &src) != 0) return Fail(errno);
    // A file another run put in its place between the lookup and the open
    // is looked up again: concurrent runs each replace it whole.
    for (int tries = 0;; ++tries) {
        d.Where = Place{};
        if (const Failure no = FindFile(typed, upper, ext, d.Where, how); !no.Ok()) return no;
        if (d.Where.OnProc) return OpenProcLink(d, source, src);
        if (!d.Where.Exists) break;
        // Checked before the open, which would wait for a pipe's reader:
        // the open must find this same file.
        if (const Failure no = MayWrite(d.Where, d.Where.St); !no.Ok()) return no;
        // Opened without truncating it, without following a link and
        // without waiting: what was opened decides, so a swap after the
        // lookup cannot win, nor a pipe swapped in hold the run. A pipe of
        // the user's or root's that has no reader yet (MayWrite lets no
        // other through) is waited for, as a shell's > waits.
        Opened opened = OpenPlace(d.Where, O_WRONLY | O_NOCTTY | O_NONBLOCK);
        if (opened.Why.Errno == ENXIO && S_ISFIFO(d.Where.St.st_mode) && Own(d.Where.St.st_uid))
            opened = OpenPlace(d.Where, O_WRONLY | O_NOCTTY);
        // A pipe with no reader where the lookup found something else was
        // put in its place: looked up again, as any swap is.
        if ((opened.Why.Errno == ESTALE || (opened.Why.Errno == ENXIO && !S_ISFIFO(d.Where.St.st_mode))) &&
            tries < LookupTries)
            continue;
        if (!opened.Why.Ok()) return opened.Why;
        Fd f = std::move(opened.File);
        struct stat st;
        if (fstat(f.Num, &st) != 0) return Fail(errno);
        if (SameFile(st, src)) return Fail(0);
        if (!S_ISREG(st.st_mode)) {  // a device, a pipe, a terminal: written in place, its writes waiting
            const int flags = fcntl(f.Num, F_GETFL);
            if (flags < 0 || fcntl(f.Num, F_SETFL, flags & ~O_NONBLOCK) != 0) return Fail(errno);
            d.File = std::move(f);
            return {};
        }
        d.Mode = st.st_mode & 07777;
        d.Replaces = true;
        d.Uid = st.st_uid;
        d.Gid = st.st_gid;
        d.HasAcl = ReadAcl(f.Num, d.Acl);
        struct stat ds;
        d.AsNew = st.st_nlink > 1 && fstat(d.Where.Dir.Num, &ds) == 0 && (ds.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        if (d.AsNew) return MakeTmp(d);
        // Without waiting: a pipe swapped in here is no file to compare with.
        if (Fd old = OpenPlace(d.Where, O_RDONLY | O_NOCTTY | O_NONBLOCK).File; old.Num >= 0) {
            struct stat os;
            if (fstat(old.Num, &os) == 0 && SameFile(os, st)) {
                d.Old = std::move(old);
                d.Same.FdNum = d.Old.Num;
            }
        }
        return MakeTmp(d);
    }
    // Beneath another user's folder in a folder others may write to, that
    // user can take what is made there (a default ACL, a folder swapped in):
    // no new file is made.
    if (d.Where.Clash || d.Where.Beneath)
        return d.Where.Failed.Words.empty() ? Failure{0, BelongsToAnother} : d.Where.Failed;
    // A name made never holds a backslash: one read in the names of a
    // source's parts (Backslashes::InNames) gives no new file.
    if (d.Where.Name.find('\\') != std::string::npos) return Fail(ENOENT);
    if (NameTooLong(d.Where)) return Fail(ENAMETOOLONG);  // else found out only by the rename, after all the reading
    return MakeTmp(d);
}

// Closes the descriptor and removes the temporary file, if any.
static void Discard(OutFile& d) {
    d.File.Reset();
    if (d.Tmp.empty()) return;
    EventMask old;
    BlockEvents(old);
    unlinkat(d.Where.Dir.Num, d.Tmp.c_str(), 0);
    TmpDir = -1;
    d.Tmp.clear();
    UnblockEvents(old);
}

OutFile::~OutFile() { Discard(*this); }

Failure CommitOutFile(OutFile& d) {
    if (!d.Tmp.empty() && d.Replaces && !d.AsNew && WroteTheSame(d.Same)) {
        Discard(d);
        return {};
    }
    if (!d.Tmp.empty() && d.Replaces && !d.AsNew) {
        // A replaced file keeps its owner where the user may give it away
        // (root may), else at least its group, so a file shared in a group
        // stays shared; and exactly its access ACL, or none, not one the
        // folder's default gave the temporary file. The owner goes first,
        // as changing it clears the setuid and setgid bits, then the ACL,
        // which sets the mode's permission bits and may clear setgid, and
        // the mode last, after the last write, which clears them too. A
        // file system without ACLs refuses the ACL calls, and has none to
        // keep. Set-user-ID goes only to the owner it had, set-group-ID
        // only to its group, as cp -p has it. A new file keeps the mode
        // it was made with.
        if (fchown(d.File.Num, d.Uid, d.Gid) != 0 && fchown(d.File.Num, static_cast<uid_t>(-1), d.Gid) != 0) {
            // not a member of that group: the file gets the user's own
        }
        if (d.HasAcl ? fsetxattr(d.File.Num, AclName, d.Acl.data(), d.Acl.size(), 0) != 0
                     : fremovexattr(d.File.Num, AclName) != 0) {
            // no ACLs on this file system, or none to remove
        }
        mode_t mode = d.Mode;
        struct stat now;
        const bool known = fstat(d.File.Num, &now) == 0;
        if (!known || now.st_uid != d.Uid) mode &= ~static_cast<mode_t>(S_ISUID);
        if (!known || now.st_gid != d.Gid) mode &= ~static_cast<mode_t>(S_ISGID);
        fchmod(d.File.Num, mode);
    }
    const Failure closing = CloseChecked(d.File.Release());
    if (d.Tmp.empty()) return closing;
    const bool closed = closing.Ok();
    EventMask old;
    BlockEvents(old);
    const int dir = d.Where.Dir.Num;
    const bool renamed = closed && renameat(dir, d.Tmp.c_str(), dir, d.Where.Name.c_str()) == 0;
    const Failure why = !closed ? closing : renamed ? Failure{} : Failure{errno, {}};
    if (renamed) {
        TmpDir = -1;
        d.Tmp.clear();
    }
    UnblockEvents(old);
    if (!renamed) Discard(d);
    return why;
}

}  // namespace tint

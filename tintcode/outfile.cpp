#include "outfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>

namespace tint {

static constexpr int Interrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The temporary file an interrupting signal removes. It is set and cleared
// only with those signals blocked, so the handler never sees a name that
// is half made or already renamed into place.
static const char* volatile TmpToRemove = nullptr;

static void RemoveTmpAndDie(int sig) {
    if (TmpToRemove != nullptr) unlink(TmpToRemove);
    // Die of the same signal, so the shell sees what stopped the run: it
    // is blocked in here and arrives, with its default action, on return.
    (void)signal(sig, SIG_DFL);
    (void)raise(sig);
}

void RemoveTmpOnSignals() {
    struct sigaction sa = {};
    sa.sa_handler = RemoveTmpAndDie;
    sigemptyset(&sa.sa_mask);
    for (int sig : Interrupts) sigaddset(&sa.sa_mask, sig);
    for (int sig : Interrupts) {
        struct sigaction old;
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(sig, &sa, nullptr);
    }
}

static void BlockInterrupts(sigset_t& old) {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : Interrupts) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &old);
}

static void Unblock(const sigset_t& old) { sigprocmask(SIG_SETMASK, &old, nullptr); }

static std::string Folder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether the kernel's symlink protection lets the user follow the link
// (lstat gave st): not when it sits in a sticky, world-writable folder such
// as /tmp and belongs to neither the user nor the folder's owner. There a
// link planted by another user would make us replace what it points at.
static bool MayFollow(const std::string& link, const struct stat& st) {
    if (st.st_uid == geteuid()) return true;
    struct stat dir;
    if (stat(Folder(link).c_str(), &dir) != 0) return false;
    const bool shared = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
    return !shared || st.st_uid == dir.st_uid;
}

// Follows the symbolic links at path to the file that is to be replaced,
// which need not exist yet. A link whose end is not a regular file is left
// for open to follow: /dev/stdout names a pipe only through the kernel's
// own links. False on a loop, a chain too long, or a link not to follow.
static bool FollowLinks(std::string& path) {
    static constexpr int MaxLinks = 40;  // as many as Linux follows in one path
    for (int links = 0;; ++links) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
        if (!S_ISLNK(st.st_mode)) return true;
        if (links == MaxLinks || !MayFollow(path, st)) return false;
        struct stat end;
        if (stat(path.c_str(), &end) == 0) {
            if (!S_ISREG(end.st_mode)) return true;
        } else if (errno == ELOOP) {
            return false;
        }
        char to[PATH_MAX];
        const ssize_t n = readlink(path.c_str(), to, sizeof to);
        if (n <= 0 || static_cast<std::size_t>(n) == sizeof to) return false;
        std::string link(to, static_cast<std::size_t>(n));
        path = link[0] == '/' ? link : Folder(path).append("/").append(link);
    }
}

bool OpenOutFile(OutFile& d, const std::string& path) {
    d.Target = path;
    if (!FollowLinks(d.Target)) return false;

    struct stat st;
    const bool exists = stat(d.Target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        // Written in place. Another user may swap a link in between the
        // look and the open: what was opened must be what was looked at,
        // and no regular file, which is why the open does not truncate.
        d.Fd = open(d.Target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        struct stat opened;
        if (d.Fd >= 0 && (fstat(d.Fd, &opened) != 0 || S_ISREG(opened.st_mode) || opened.st_dev != st.st_dev ||
                          opened.st_ino != st.st_ino)) {
            close(d.Fd);
            d.Fd = -1;
        }
        return d.Fd >= 0;
    }
    if (exists) {
        // The file must be writable now, as it would be for an open in place.
        const int probe = open(d.Target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (probe < 0) return false;
        close(probe);
        d.Mode = st.st_mode & 07777;
        d.Replaces = true;
        d.Uid = st.st_uid;
        d.Gid = st.st_gid;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        d.Mode = 0666 & ~mask;
    }

    std::string tmp = Folder(d.Target) + "/.tintcode-XXXXXX";
    sigset_t old;
    BlockInterrupts(old);
    d.Fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (d.Fd >= 0) {
        d.Tmp = std::move(tmp);
        TmpToRemove = d.Tmp.c_str();
    }
    Unblock(old);
    return d.Fd >= 0;
}

// Closes the descriptor and removes the temporary file, if any.
static void Discard(OutFile& d) {
    if (d.Fd >= 0) close(d.Fd);
    d.Fd = -1;
    if (d.Tmp.empty()) return;
    sigset_t old;
    BlockInterrupts(old);
    unlink(d.Tmp.c_str());
    TmpToRemove = nullptr;
    d.Tmp.clear();
    Unblock(old);
}

OutFile::~OutFile() { Discard(*this); }

bool CommitOutFile(OutFile& d) {
    if (!d.Tmp.empty()) {
        // A replaced file keeps its owner where the user may give it away
        // (root may), else at least its group, so a file shared in a group
        // stays shared. The owner goes first, as changing it clears the
        // setuid and setgid bits, and the mode last, after the last write,
        // which clears them too.
        if (d.Replaces && fchown(d.Fd, d.Uid, d.Gid) != 0 && fchown(d.Fd, static_cast<uid_t>(-1), d.Gid) != 0) {
            // not a member of that group: the file gets the user's own
        }
        fchmod(d.Fd, d.Mode);
    }
    const bool closed = close(d.Fd) == 0;
    d.Fd = -1;
    if (d.Tmp.empty()) return closed;
    sigset_t old;
    BlockInterrupts(old);
    const bool renamed = closed && rename(d.Tmp.c_str(), d.Target.c_str()) == 0;
    if (renamed) {
        TmpToRemove = nullptr;
        d.Tmp.clear();
    }
    Unblock(old);
    if (!renamed) Discard(d);
    return renamed;
}

}  // namespace tint

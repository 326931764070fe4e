#include "outfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdio>

namespace tint {

static std::string Folder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows symbolic links to the file they end at, which need not exist.
static std::string FollowLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        char to[PATH_MAX];
        const ssize_t n = readlink(path.c_str(), to, sizeof to);
        if (n < 0 || static_cast<std::size_t>(n) == sizeof to) return path;
        std::string link(to, static_cast<std::size_t>(n));
        path = link[0] == '/' ? link : Folder(path).append("/").append(link);
    }
    return path;
}

bool OpenOutFile(OutFile& d, const std::string& path) {
    d = OutFile{};
    d.Target = FollowLinks(path);

    struct stat st;
    mode_t mode;
    const bool exists = stat(d.Target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        d.Fd = open(d.Target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        return d.Fd >= 0;
    }
    if (exists) {
        // The file must be writable now, as it would be for an open in place.
        const int probe = open(d.Target.c_str(), O_WRONLY | O_CLOEXEC);
        if (probe < 0) return false;
        close(probe);
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }

    d.Tmp = Folder(d.Target) + "/.tintcode-XXXXXX";
    d.Fd = mkostemp(d.Tmp.data(), O_CLOEXEC);
    if (d.Fd < 0) {
        d.Tmp.clear();
        return false;
    }
    fchmod(d.Fd, mode);
    if (exists && fchown(d.Fd, st.st_uid, st.st_gid) != 0) {
        // Only a privileged user can give the file to its old owner; the
        // new file then belongs to whoever converted it.
    }
    return true;
}

bool CommitOutFile(OutFile& d) {
    const bool closed = close(d.Fd) == 0;
    d.Fd = -1;
    if (d.Tmp.empty()) return closed;
    if (closed && rename(d.Tmp.c_str(), d.Target.c_str()) == 0) {
        d.Tmp.clear();
        return true;
    }
    unlink(d.Tmp.c_str());
    d.Tmp.clear();
    return false;
}

void DiscardOutFile(OutFile& d) {
    if (d.Fd >= 0) close(d.Fd);
    d.Fd = -1;
    if (!d.Tmp.empty()) unlink(d.Tmp.c_str());
    d.Tmp.clear();
}

}  // namespace tint

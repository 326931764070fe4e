// Descriptors, the standard streams, reads and writes, a file's kind and
// the words for an error, on a POSIX system.
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstring>

#include "lookup.h"

namespace tint {

void CloseFile(int fd) { (void)close(fd); }

Failure CloseChecked(int fd) { return close(fd) == 0 ? Failure{} : Failure{errno, {}}; }

// The standard streams found closed at the start.
static unsigned ClosedStreams = 0;

bool ClosedAtStart(int fd) { return fd >= StdIn && fd <= StdErr && WasClosed(ClosedStreams, fd); }

unsigned OpenStandardStreams() {
    unsigned closed = 0;
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        closed |= 1u << fd;
        // open takes the lowest free descriptor, which is fd: the ones
        // below it are open by now. Without /dev/null (a bare chroot)
        // nothing better can be done.
        if (open("/dev/null", O_RDWR) < 0) break;
    }
    ClosedStreams = closed;
    return closed;  // the streams have no text mode here
}

// The kind of the file of status st, open at fd.
static FileKind KindAt(const struct stat& st, int fd) {
    const mode_t mode = st.st_mode;
    if (S_ISREG(mode)) return FileKind::Regular;
    if (S_ISDIR(mode)) return FileKind::Folder;
    if (S_ISFIFO(mode)) return FileKind::Pipe;
    if (S_ISCHR(mode)) return isatty(fd) != 0 ? FileKind::Terminal : FileKind::Device;
    if (S_ISBLK(mode)) return FileKind::Device;
    return FileKind::Other;
}

void TakeCommandLine(int&, char**&) {}  // the words are bytes, as they came

FileQuery Identify(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return FileQuery{{}, Failure{errno, {}}};
    return FileQuery{FileInfo{KindAt(st, fd), IdOf(st), static_cast<std::uint64_t>(st.st_size)}, {}};
}

bool SameRegularFile(int a, int b) {
    struct stat sa, sb;
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && S_ISREG(sa.st_mode) && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

Moved ReadSome(int fd, char* into, std::size_t most) {
    ssize_t got;
    do {
        got = read(fd, into, most);
    } while (got < 0 && errno == EINTR);
    return got < 0 ? Moved{0, errno} : Moved{static_cast<std::size_t>(got), 0};
}

Moved ReadAt(int fd, char* into, std::size_t most, std::uint64_t offset) {
    ssize_t got;
    do {
        got = pread(fd, into, most, static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    return got < 0 ? Moved{0, errno} : Moved{static_cast<std::size_t>(got), 0};
}

Moved WriteSome(int fd, const char* bytes, std::size_t n) {
    ssize_t put;
    do {
        put = write(fd, bytes, n);
    } while (put < 0 && errno == EINTR);
    return put < 0 ? Moved{0, errno} : Moved{static_cast<std::size_t>(put), 0};
}

bool WriteNow(int fd, std::string_view bytes) { return write(fd, bytes.data(), bytes.size()) >= 0; }

Position Where(int fd) {
    const off_t at = lseek(fd, 0, SEEK_CUR);
    return at < 0 ? Position{0, errno} : Position{static_cast<std::uint64_t>(at), 0};
}

std::string SystemReason(int err) {
    // The programs never set a locale for their messages, but the words
    // must not depend on that.
    static const locale_t C = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return C != static_cast<locale_t>(nullptr) ? strerror_l(err, C) : "unknown error";
}

bool IsTerminal(int fd) { return isatty(fd) != 0; }

bool TerminalTakesUtf8(int fd) {
    if (isatty(fd) == 0 || std::setlocale(LC_CTYPE, "") == nullptr) return false;
    const char* set = nl_langinfo(CODESET);
    return strcasecmp(set, "UTF-8") == 0 || strcasecmp(set, "UTF8") == 0;
}

bool IsFolder(std::string_view name) {
    struct stat st;
    if (stat(std::string(name).c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    if (errno != ENAMETOOLONG || name.empty()) return false;
    // Longer than a path may be: a part at a time, as the kernel would
    // take them, links followed.
    Fd dir(open(name.front() == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (std::size_t at = 0; dir.Num >= 0 && at < name.size();) {
        const std::size_t slash = std::min(name.find('/', at), name.size());
        if (slash > at)
            dir.Reset(openat(dir.Num, std::string(name.substr(at, slash - at)).c_str(), O_PATH | O_CLOEXEC));
        at = slash + 1;
    }
    return dir.Num >= 0 && fstat(dir.Num, &st) == 0 && S_ISDIR(st.st_mode);
}

Opened OpenTextFile(std::string_view typed, std::string_view upper, Extension ext) {
    // A file another run put in its place between the lookup and the open
    // is looked up again.
    // Opened without waiting, so that a pipe is checked before it can
    // hold the run, which waits for a writer only on a pipe it may read.
    Opened o;
    Place p;
    for (int tries = 0; tries < LookupTries; ++tries) {
        p = Place{};
        if (o.Why = FindFile(typed, upper, ext, p); !o.Why.Ok()) return o;
        if (!p.Exists) {
            o.Why = p.Clash ? p.Failed : Failure{ENOENT, {}};
            return o;
        }
        if (p.OnProc && ClosedAtStart(OwnDescriptor(p))) {  // /dev/stdin with standard input closed
            o.Why = Failure{EBADF, {}};
            return o;
        }
        Opened at = OpenPlace(p, O_RDONLY | O_NOCTTY | O_NONBLOCK);
        o.File = std::move(at.File);
        o.Why = at.Why;
        o.Literal = p.Literal;
        if (o.Why.Errno != ESTALE) break;
    }
    if (!o.Why.Ok()) return o;
    struct stat st;
    if (const bool known = fstat(o.File.Num, &st) == 0; !known || S_ISDIR(st.st_mode)) {
        o.Why = Failure{known ? EISDIR : errno, {}};
        o.File.Reset();
        return o;
    }
    if (o.Why = MayRead(p, st); !o.Why.Ok()) {
        o.File.Reset();
        return o;
    }
    if (S_ISREG(st.st_mode)) return o;
    // A pipe is opened again through the descriptor, to wait for its writer
    // as an open that blocks does; a device reads as it is, its descriptor
    // made to wait again.
    if (S_ISFIFO(st.st_mode)) {
        Fd again(open(("/proc/self/fd/" + std::to_string(o.File.Num)).c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
        struct stat as;
        if (again.Num >= 0 && fstat(again.Num, &as) == 0 && as.st_dev == st.st_dev && as.st_ino == st.st_ino) {
            o.File = std::move(again);
            return o;
        }
    }
    const int flags = fcntl(o.File.Num, F_GETFL);
    if (flags < 0 || fcntl(o.File.Num, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        o.Why = Failure{errno, {}};
        o.File.Reset();
    }
    return o;
}

}  // namespace tint

#include "textfile.h"

#include "lookup.h"
#include "termguard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace tint {

int OpenTextFile(std::string_view typed, std::string_view upper, Extension ext, Failure& why, bool* literal) {
    // A file another run put in its place between the lookup and the open
    // is looked up again.
    // Opened without waiting, so that a pipe is checked before it can
    // hold the run, which waits for a writer only on a pipe it may read.
    int fd = -1;
    Place p;
    for (int tries = 0; tries < LookupTries; ++tries) {
        p = Place{};
        if (!FindFile(typed, upper, ext, p)) {
            why = p.Failed;
            return -1;
        }
        if (!p.Exists) {
            why = p.Clash ? p.Failed : Failure{ENOENT, {}};
            return -1;
        }
        fd = OpenPlace(p, O_RDONLY | O_NOCTTY | O_NONBLOCK);
        if (literal != nullptr) *literal = p.Literal;
        if (fd >= 0 || errno != ESTALE) break;
    }
    if (fd < 0) {
        why = Failure{errno, {}};
        return -1;
    }
    struct stat st;
    const bool known = fstat(fd, &st) == 0;
    if (!known || S_ISDIR(st.st_mode) || !MayRead(p, st, why)) {
        if (!known || S_ISDIR(st.st_mode)) why = Failure{known ? EISDIR : errno, {}};
        close(fd);
        return -1;
    }
    if (S_ISREG(st.st_mode)) return fd;
    // A pipe is opened again through the descriptor, to wait for its writer
    // as an open that blocks does; a device reads as it is, its descriptor
    // made to wait again.
    if (S_ISFIFO(st.st_mode)) {
        const int again = open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
        struct stat as;
        if (again >= 0 && fstat(again, &as) == 0 && as.st_dev == st.st_dev && as.st_ino == st.st_ino) {
            close(fd);
            return again;
        }
        if (again >= 0) close(again);
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        why = Failure{errno, {}};
        close(fd);
        return -1;
    }
    return fd;
}

TextReader::TextReader(int fd, std::size_t blockSize) : FdNum(fd), ReadLimit(std::max<std::size_t>(blockSize, 1)) {
    Reserve(Bfr, ReadLimit);
}

// One read, EINTR retried: bytes read, 0 at the end, -1 on an error.
static ssize_t ReadSome(TextReader& r, char* into, std::size_t most) {
    ssize_t got;
    do {
        got = read(r.FdNum, into, most);
    } while (got < 0 && errno == EINTR);
    if (got < 0) r.Error = errno;
    return got;
}

// Finds a regular file's record, from where the reading stands to its end.
static void StartReading(TextReader& r) {
    r.Started = true;
    if (!r.StripSauce) return;
    struct stat st;
    const off_t at = lseek(r.FdNum, 0, SEEK_CUR);
    // A file that says it is empty may not be (those of /proc): it is read
    // as a pipe is.
    if (fstat(r.FdNum, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0 || at < 0) {
        Reserve(r.Bfr, SauceMaxSize + r.ReadLimit);  // held back from a pipe
        return;
    }
    r.Seekable = true;
    const auto avail = static_cast<std::uint64_t>(st.st_size > at ? st.st_size - at : 0);
    const auto tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(avail, SauceMaxSize));
    std::string tail(tailSize, '\0');
    const ssize_t got = pread(r.FdNum, tail.data(), tailSize, static_cast<off_t>(at + (avail - tailSize)));
    r.Left = avail;
    if (got == static_cast<ssize_t>(tailSize)) r.Left -= FindSauce(tail, r.Record);
}

// Cuts the block at its first Ctrl-Z, which ends the input.
static ReadStatus Deliver(TextReader& r, const char* p, std::size_t n, std::string_view& block) {
    if (const void* z = std::memchr(p, CtrlZ, n)) {
        n = static_cast<std::size_t>(static_cast<const char*>(z) - p);
        r.AtEnd = true;
    }
    if (n == 0) return ReadStatus::End;
    block = std::string_view(p, n);
    return ReadStatus::Block;
}

// From a pipe with StripSauce: the last SauceMaxSize bytes stay in Bfr
// until the end, and what stands before them is handed out.
static ReadStatus ReadHeldBack(TextReader& r, std::string_view& block) {
    if (r.Released > 0) {
        std::memmove(r.Bfr.Data, r.Bfr.Data + r.Released, r.Bfr.Size - r.Released);
        r.Bfr.Size -= r.Released;
        r.Released = 0;
    }
    for (;;) {
        const ssize_t got = ReadSome(r, r.Bfr.Data + r.Bfr.Size, std::min(r.Bfr.Cap - r.Bfr.Size, r.ReadLimit));
        if (got < 0) return ReadStatus::Error;
        if (got == 0) {
            r.AtEnd = true;
            const std::size_t n = r.Bfr.Size - FindSauce(View(r.Bfr), r.Record);
            return Deliver(r, r.Bfr.Data, n, block);
        }
        r.Bfr.Size += static_cast<std::size_t>(got);
        if (r.Bfr.Size > SauceMaxSize) {
            r.Released = r.Bfr.Size - SauceMaxSize;
            return Deliver(r, r.Bfr.Data, r.Released, block);
        }
    }
}

ReadStatus ReadText(TextReader& r, std::string_view& block) {
    if (r.AtEnd) return ReadStatus::End;
    if (!r.Started) StartReading(r);
    if (r.StripSauce && !r.Seekable) return ReadHeldBack(r, block);
    std::size_t most = std::min(r.Bfr.Cap, r.ReadLimit);
    if (r.Seekable) {
        if (r.Left == 0) {
            r.AtEnd = true;
            return ReadStatus::End;
        }
        most = static_cast<std::size_t>(std::min<std::uint64_t>(most, r.Left));
    }
    const ssize_t got = ReadSome(r, r.Bfr.Data, most);
    if (got < 0) return ReadStatus::Error;
    if (got == 0) r.AtEnd = true;
    r.Left -= std::min<std::uint64_t>(r.Left, static_cast<std::uint64_t>(got));
    return Deliver(r, r.Bfr.Data, static_cast<std::size_t>(got), block);
}

TextWriter::TextWriter(int fd, std::size_t blockSize) : FdNum(fd), BlockSize(std::max<std::size_t>(blockSize, 1)) {}

// Compares the n bytes at p with the next n of the file c names, a block
// at most at a time.
static void Compare(SameCheck& c, const char* p, std::size_t n) {
    while (n > 0 && !c.Differs) {
        const std::size_t piece = std::min(n, TextBlockSize);
        Reserve(c.Old, piece);
        std::size_t got = 0;
        while (got < piece) {
            const ssize_t r = pread(c.FdNum, c.Old.Data + got, piece - got, static_cast<off_t>(c.Offset + got));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            got += static_cast<std::size_t>(r);
        }
        c.Differs = got < piece || std::memcmp(c.Old.Data, p, piece) != 0;
        c.Offset += piece;
        p += piece;
        n -= piece;
    }
}

bool WroteTheSame(const SameCheck& c) {
    struct stat st;
    return c.FdNum >= 0 && !c.Differs && fstat(c.FdNum, &st) == 0 && static_cast<std::uint64_t>(st.st_size) == c.Offset;
}

static void WriteAll(TextWriter& w, const char* p, std::size_t n) {
    if (w.Same != nullptr && !w.Same->Differs && n > 0) Compare(*w.Same, p, n);
    while (n > 0 && w.Error == 0) {
        const ssize_t put = write(w.FdNum, p, n);
        if (put < 0) {
            if (errno != EINTR) w.Error = errno;
            continue;
        }
        if (put == 0) {  // no progress and no error: give up rather than spin
            w.Error = EIO;
            break;
        }
        p += put;
        n -= static_cast<std::size_t>(put);
    }
}

bool FlushText(TextWriter& w) {
    WriteAll(w, w.Bfr.Data, w.Bfr.Size);
    w.Bfr.Size = 0;
    return w.Error == 0;
}

// Through the guard a byte becomes at most three: it is fed a quarter
// block at a time, and the buffer goes out once it holds a block.
static void WriteGuarded(TextWriter& w, std::string_view bytes) {
    const std::size_t piece = std::max<std::size_t>(w.BlockSize / 4, 1);
    while (!bytes.empty() && w.Error == 0) {
        FilterBlock(*w.Guard, bytes.substr(0, piece), w.Bfr);
        bytes.remove_prefix(std::min(piece, bytes.size()));
        if (w.Bfr.Size >= w.BlockSize) FlushText(w);
    }
}

void WriteRaw(TextWriter& w, std::string_view bytes) {
    if (w.Error != 0 || bytes.empty()) return;
    if (w.Guard != nullptr) {
        WriteGuarded(w, bytes);
        return;
    }
    if (w.Bfr.Size + bytes.size() > w.BlockSize) {
        FlushText(w);
        if (bytes.size() >= w.BlockSize) {  // a large piece goes out as it is
            WriteAll(w, bytes.data(), bytes.size());
            return;
        }
    }
    Reserve(w.Bfr, bytes.size());
    Put(w.Bfr, bytes.data(), bytes.size());
}

bool EndText(TextWriter& w) {
    if (w.Guard != nullptr && w.Error == 0) EndFilter(*w.Guard, w.Bfr);
    return FlushText(w);
}

void WriteText(TextWriter& w, std::string_view text) {
    while (!text.empty()) {
        const std::size_t lf = text.find(LF);
        WriteRaw(w, text.substr(0, lf));
        if (lf == std::string_view::npos) return;
        WriteRaw(w, LineEnd);
        text.remove_prefix(lf + 1);
    }
}

}  // namespace tint

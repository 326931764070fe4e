#include "textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tint {

Fd::~Fd() {
    if (Num >= 0) close(Num);
}

int OpenTextFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))) {
        close(fd);
        return -1;
    }
    return fd;
}

TextReader::TextReader(int fd, std::size_t blockSize) : FdNum(fd), ReadLimit(std::max<std::size_t>(blockSize, 1)) {
    Reserve(Bfr, ReadLimit);
}

ReadStatus ReadText(TextReader& r, std::string_view& block) {
    if (r.AtEnd) return ReadStatus::End;
    ssize_t got;
    do {
        got = read(r.FdNum, r.Bfr.Data, std::min(r.Bfr.Cap, r.ReadLimit));
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        r.Error = errno;
        return ReadStatus::Error;
    }
    auto n = static_cast<std::size_t>(got);
    if (const void* z = std::memchr(r.Bfr.Data, CtrlZ, n)) {
        n = static_cast<std::size_t>(static_cast<const char*>(z) - r.Bfr.Data);
        r.AtEnd = true;
    }
    if (got == 0) r.AtEnd = true;
    if (n == 0) return ReadStatus::End;
    block = std::string_view(r.Bfr.Data, n);
    return ReadStatus::Block;
}

TextWriter::TextWriter(int fd, std::size_t blockSize) : FdNum(fd), BlockSize(std::max<std::size_t>(blockSize, 1)) {}

static void WriteAll(TextWriter& w, const char* p, std::size_t n) {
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

void WriteRaw(TextWriter& w, std::string_view bytes) {
    if (w.Error != 0 || bytes.empty()) return;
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

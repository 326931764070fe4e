#include "textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

namespace tint {

std::size_t CleanText(char* p, std::size_t n, bool& ctrlZ) {
    if (auto* z = static_cast<char*>(std::memchr(p, CtrlZ, n))) {
        n = static_cast<std::size_t>(z - p);
        ctrlZ = true;
    }
    char* const end = p + n;
    char* w = static_cast<char*>(std::memchr(p, '\r', n));
    if (w == nullptr) return n;
    for (char* r = w + 1; r < end;) {
        auto* cr = static_cast<char*>(std::memchr(r, '\r', static_cast<std::size_t>(end - r)));
        char* stop = cr ? cr : end;
        std::memmove(w, r, static_cast<std::size_t>(stop - r));
        w += stop - r;
        r = stop + 1;
    }
    return static_cast<std::size_t>(w - p);
}

std::string_view NextLine(std::string_view& text) {
    std::size_t n = text.find('\n');
    n = n == std::string_view::npos ? text.size() : n + 1;
    std::string_view line = text.substr(0, n);
    text.remove_prefix(n);
    return line;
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

void OpenTextReader(TextReader& r, int fd, std::size_t blockSize) {
    r = TextReader{};
    r.Fd = fd;
    r.Cap = std::max<std::size_t>(blockSize, 1);
    // malloc, not a zero-filled container: only the pages a long line really
    // uses become resident.
    r.Bfr = static_cast<char*>(std::malloc(r.Cap));
    if (r.Bfr == nullptr) throw std::bad_alloc();
}

void CloseTextReader(TextReader& r) {
    std::free(r.Bfr);
    r.Bfr = nullptr;
}

ReadStatus ReadText(TextReader& r, std::string_view& lines) {
    for (;;) {
        if (r.Begin < r.End) {
            const std::size_t n = r.End - r.Begin;
            if (auto* lf = static_cast<char*>(memrchr(r.Bfr + r.Begin, '\n', n))) {
                const std::size_t take = static_cast<std::size_t>(lf + 1 - (r.Bfr + r.Begin));
                lines = std::string_view(r.Bfr + r.Begin, take);
                r.Begin += take;
                return ReadStatus::Lines;
            }
            if (r.AtEnd) {
                lines = std::string_view(r.Bfr + r.Begin, n);
                r.Begin = r.End;
                return ReadStatus::Lines;
            }
        } else if (r.AtEnd) {
            return ReadStatus::End;
        }

        // Only a line without its line feed is left: move it to the front
        // and read behind it, growing the buffer if the line fills it.
        if (r.Begin > 0) {
            std::memmove(r.Bfr, r.Bfr + r.Begin, r.End - r.Begin);
            r.End -= r.Begin;
            r.Begin = 0;
        }
        if (r.End == r.Cap) {
            const std::size_t cap = r.Cap == 0 ? TextBlockSize : r.Cap * 2;
            auto* bigger = static_cast<char*>(std::realloc(r.Bfr, cap));
            if (bigger == nullptr) throw std::bad_alloc();
            r.Bfr = bigger;
            r.Cap = cap;
        }
        ssize_t got;
        do {
            got = read(r.Fd, r.Bfr + r.End, std::min(r.Cap - r.End, r.ReadLimit));
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            r.Error = errno;
            return ReadStatus::Error;
        }
        if (got == 0) {
            r.AtEnd = true;
            continue;
        }
        bool ctrlZ = false;
        r.End += CleanText(r.Bfr + r.End, static_cast<std::size_t>(got), ctrlZ);
        if (ctrlZ) r.AtEnd = true;
    }
}

void OpenTextWriter(TextWriter& w, int fd, std::size_t blockSize) {
    w.Fd = fd;
    w.Error = 0;
    w.Bfr.clear();
    w.Bfr.reserve(blockSize);
}

static void WriteAll(TextWriter& w, const char* p, std::size_t n) {
    while (n > 0 && w.Error == 0) {
        ssize_t put = write(w.Fd, p, n);
        if (put < 0) {
            if (errno != EINTR) w.Error = errno;
            continue;
        }
        p += put;
        n -= static_cast<std::size_t>(put);
    }
}

bool FlushText(TextWriter& w) {
    WriteAll(w, w.Bfr.data(), w.Bfr.size());
    w.Bfr.clear();
    return w.Error == 0;
}

// Appends bytes that are already in their final form.
static void Put(TextWriter& w, const char* p, std::size_t n) {
    if (w.Bfr.size() + n > w.Bfr.capacity()) {
        FlushText(w);
        if (n >= w.Bfr.capacity()) {
            WriteAll(w, p, n);
            return;
        }
    }
    w.Bfr.append(p, n);
}

void WriteText(TextWriter& w, std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        auto* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (lf == nullptr) {
            Put(w, p, static_cast<std::size_t>(end - p));
            return;
        }
        Put(w, p, static_cast<std::size_t>(lf - p));
        Put(w, "\r\n", 2);
        p = lf + 1;
    }
}

}  // namespace tint

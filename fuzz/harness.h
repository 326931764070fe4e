// What both fuzz targets share: a file in memory to read from and write
// to, and the text-file rules applied to a whole input at once.
#pragma once

#include <sys/mman.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dostext.h"
#include "textfile.h"

namespace fuzz {

inline int MemFile(const std::string& bytes = {}) {
    const int fd = memfd_create("fuzz", 0);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    lseek(fd, 0, SEEK_SET);
    return fd;
}

inline std::string Contents(int fd) {
    std::string s(static_cast<std::size_t>(lseek(fd, 0, SEEK_END)), '\0');
    if (pread(fd, s.data(), s.size(), 0) != static_cast<ssize_t>(s.size())) std::abort();
    return s;
}

// Cuts a reader's reads small, by a byte of the fuzzer's input, so that
// sequences and colour codes straddle blocks.
inline void Chunked(tint::TextReader& r, unsigned char limit) { r.ReadLimit = 1 + limit % 64; }

inline void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "property failed: %s\n", what);
        std::abort();
    }
}

}  // namespace fuzz

#include "textfile.h"

#include "system.h"
#include "termguard.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace tint {

TextReader::TextReader(int fd, BlockBytes block) : FdNum(fd), ReadLimit(std::max<std::size_t>(block.N, 1)) {
    Reserve(Bfr, ReadLimit);
}

// One read: bytes read, 0 at the end; an error is kept in r.Error.
static Moved ReadBlock(TextReader& r, char* into, std::size_t most) {
    const Moved got = ReadSome(r.FdNum, into, most);
    if (got.Error != 0) r.Error = got.Error;
    return got;
}

// Finds a regular file's record, from where the reading stands to its end.
static void StartReading(TextReader& r) {
    r.Started = true;
    if (!r.StripSauce) return;
    const FileQuery file = Identify(r.FdNum);
    const Position at = Where(r.FdNum);
    // A file that says it is empty may not be (those of /proc): it is read
    // as a pipe is.
    if (!file.Why.Ok() || file.Info.Kind != FileKind::Regular || file.Info.Size == 0 || at.Error != 0) {
        Reserve(r.Bfr, SauceMaxSize + r.ReadLimit);  // held back from a pipe
        return;
    }
    r.Seekable = true;
    const std::uint64_t avail = file.Info.Size > at.At ? file.Info.Size - at.At : 0;
    const auto tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(avail, SauceMaxSize));
    std::string tail(tailSize, '\0');
    const Moved got = ReadAt(r.FdNum, tail.data(), tailSize, at.At + (avail - tailSize));
    r.Left = avail;
    if (got.Error == 0 && got.Bytes == tailSize) r.Left -= FindSauce(tail, r.Record);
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
        const Moved got = ReadBlock(r, r.Bfr.Data + r.Bfr.Size, std::min(r.Bfr.Cap - r.Bfr.Size, r.ReadLimit));
        if (got.Error != 0) return ReadStatus::Error;
        if (got.Bytes == 0) {
            r.AtEnd = true;
            const std::size_t n = r.Bfr.Size - FindSauce(View(r.Bfr), r.Record);
            return Deliver(r, r.Bfr.Data, n, block);
        }
        r.Bfr.Size += got.Bytes;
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
    const Moved got = ReadBlock(r, r.Bfr.Data, most);
    if (got.Error != 0) return ReadStatus::Error;
    if (got.Bytes == 0) r.AtEnd = true;
    r.Left -= std::min<std::uint64_t>(r.Left, got.Bytes);
    return Deliver(r, r.Bfr.Data, got.Bytes, block);
}

TextWriter::TextWriter(int fd, BlockBytes block) : FdNum(fd), BlockSize(std::max<std::size_t>(block.N, 1)) {}

// Compares the n bytes at p with the next n of the file c names, a block
// at most at a time.
static void Compare(SameCheck& c, const char* p, std::size_t n) {
    while (n > 0 && !c.Differs) {
        const std::size_t piece = std::min(n, TextBlockSize);
        Reserve(c.Old, piece);
        std::size_t got = 0;
        while (got < piece) {
            const Moved r = ReadAt(c.FdNum, c.Old.Data + got, piece - got, c.Offset + got);
            if (r.Error != 0 || r.Bytes == 0) break;
            got += r.Bytes;
        }
        c.Differs = got < piece || std::memcmp(c.Old.Data, p, piece) != 0;
        c.Offset += piece;
        p += piece;
        n -= piece;
    }
}

bool WroteTheSame(const SameCheck& c) {
    if (c.FdNum < 0 || c.Differs) return false;
    const FileQuery file = Identify(c.FdNum);
    return file.Why.Ok() && file.Info.Size == c.Offset;
}

static void WriteAll(TextWriter& w, const char* p, std::size_t n) {
    if (w.Same != nullptr && !w.Same->Differs && n > 0) Compare(*w.Same, p, n);
    while (n > 0 && w.Error == 0) {
        const Moved put = WriteSome(w.FdNum, p, n);
        if (put.Error != 0) {
            w.Error = put.Error;
            break;
        }
        if (put.Bytes == 0) {  // no progress and no error: give up rather than spin
            w.Error = EIO;
            break;
        }
        p += put.Bytes;
        n -= put.Bytes;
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

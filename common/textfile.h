// Text files as both programs read and write them, the DOS way: reading
// drops every carriage return and stops at the first Ctrl-Z; writing turns
// every line feed into CR LF. The reader and the writer move large blocks
// on a descriptor; the translators, which look at every byte anyway, drop
// the carriage returns and write the CR LF pairs themselves with the
// helpers below, so the text takes one pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bytebuf.h"
#include "sauce.h"

namespace tint {

inline constexpr char CtrlZ = 0x1A;
inline constexpr char CR = '\r';
inline constexpr char LF = '\n';

// A line feed as it is written: CR LF.
inline constexpr char LineEnd[] = "\r\n";
inline constexpr std::size_t LineEndSize = 2;
inline char* PutLineEnd(char* dst) {
    dst[0] = CR;
    dst[1] = LF;
    return dst + LineEndSize;
}

inline constexpr std::size_t TextBlockSize = std::size_t{128} << 10;

// How many bytes a reader takes in one read, or a writer gathers before it
// writes.
struct BlockBytes {
    std::size_t N = TextBlockSize;
};

enum class ReadStatus { Block, End, Error };

// Reads blocks of a text file, cut at the first Ctrl-Z. The carriage
// returns are still in them: the translators drop them as they scan.
//
// With StripSauce set before the first read, a SAUCE record at the end of
// the file as stored, and its comments, are left out before the Ctrl-Z cut
// is made: a Ctrl-Z in the record's binary fields cuts nothing. A regular
// file's record is read at the first read; from a pipe, the last
// SauceMaxSize bytes are held back until the end shows whether they hold one.
struct TextReader {
    int FdNum;              // not owned
    ByteBuf Bfr;            // one block (and, from a pipe, the bytes held back)
    bool AtEnd = false;     // end of file or Ctrl-Z reached
    int Error = 0;          // errno of the read that failed
    std::size_t ReadLimit;  // most bytes one read takes; tests make it small

    bool StripSauce = false;
    Sauce Record;  // known at the first read from a regular file, at the end from a pipe

    // Where the reading stands with the record.
    bool Started = false;
    bool Seekable = false;     // the record's place is known: Left counts down to it
    std::uint64_t Left = 0;    // bytes before the record, from a regular file
    std::size_t Released = 0;  // bytes at the front of Bfr handed out last time, from a pipe

    explicit TextReader(int fd, BlockBytes block = {});
};

// The next block of the text: never empty while the status is Block.
ReadStatus ReadText(TextReader& r, std::string_view& block);

// The read loop of every stream: each block of src handed to take, until
// the text ends, a read fails, or the output has failed (a dead pipe, a
// full disk), which outputFailed says before each read: reading on would
// be wasted. End or Error, never Block.
template <typename Failed, typename Take>
ReadStatus ReadBlocksUntil(TextReader& src, Failed outputFailed, Take take) {
    std::string_view block;
    ReadStatus status = ReadStatus::End;
    while (!outputFailed() && (status = ReadText(src, block)) == ReadStatus::Block) take(block);
    return status == ReadStatus::Block ? ReadStatus::End : status;
}

struct TermFilter;

// Writes to a descriptor in large blocks. After the first failed write
// the rest is dropped, so a dead pipe or a full disk costs one message.
// What is written, compared as it goes out with the bytes of a file it may
// leave as it is: each block with the same stretch of that file, read into
// a buffer of one block, so the file is never read whole.
struct SameCheck {
    int FdNum = -1;            // the file compared with (not owned); -1: none
    std::uint64_t Offset = 0;  // how far it matched
    bool Differs = false;      // a byte differed, or the file ended first
    ByteBuf Old;               // one block of it
};

// Whether everything written matched the file compared with, which holds
// nothing more.
bool WroteTheSame(const SameCheck& c);

struct TextWriter {
    int FdNum;  // not owned
    ByteBuf Bfr;
    std::size_t BlockSize;
    int Error = 0;  // errno of the first write that failed
    // On a terminal, what is written passes this guard first (termguard.h);
    // EndText gives back what it still holds.
    TermFilter* Guard = nullptr;
    SameCheck* Same = nullptr;  // when set, every block written is compared

    explicit TextWriter(int fd, BlockBytes block = {});
};

// Writes bytes that are already in their written form (CR LF and all).
void WriteRaw(TextWriter& w, std::string_view bytes);

// The read loop of a stream that writes to out: until its first failed write.
template <typename Take>
ReadStatus ReadBlocks(TextReader& src, const TextWriter& out, Take take) {
    const auto failed = [&out] { return out.Error != 0; };
    return ReadBlocksUntil(src, failed, take);
}

// Writes text with every line feed turned into CR LF: for messages.
void WriteText(TextWriter& w, std::string_view text);

// Writes out what is buffered; false once any write has failed.
bool FlushText(TextWriter& w);

// The end of the text: a sequence the guard still holds goes out as text.
// Then FlushText.
bool EndText(TextWriter& w);

}  // namespace tint

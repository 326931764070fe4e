// Text files as both programs read and write them, the DOS way: reading drops
// every carriage return and stops at the first Ctrl-Z; writing turns every
// line feed into CR LF. Both sides work in large blocks on a descriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tint {

inline constexpr char CtrlZ = 0x1A;

// Applies the reading rules to n freshly read bytes in place: cuts them at
// the first Ctrl-Z (setting ctrlZ) and squeezes out every carriage return.
// Returns the number of bytes kept.
std::size_t CleanText(char* p, std::size_t n, bool& ctrlZ);

// Takes the first line (through its line feed, or the rest when there is no
// line feed) off the front of text.
std::string_view NextLine(std::string_view& text);

struct TextReader {
    int Fd = -1;
    char* Bfr = nullptr;  // grows to hold the longest line
    std::size_t Cap = 0;
    std::size_t Begin = 0;  // cleaned bytes not yet handed out: [Begin, End)
    std::size_t End = 0;
    bool AtEnd = false;                // end of file or Ctrl-Z reached
    int Error = 0;                     // errno of the read that failed
    std::size_t ReadLimit = SIZE_MAX;  // most bytes one read takes; tests make it small
};

enum class ReadStatus { Lines, End, Error };

// Opens a file to read as text: a descriptor, or -1 when it cannot be
// opened or is a folder.
int OpenTextFile(const std::string& path);

inline constexpr std::size_t TextBlockSize = std::size_t{128} << 10;

// Reading starts with a buffer of blockSize bytes; it grows only when one
// line is longer than that.
void OpenTextReader(TextReader& r, int fd, std::size_t blockSize = TextBlockSize);
void CloseTextReader(TextReader& r);

// Delivers the next run of whole lines: every complete line in the buffer,
// or at the end of the input the last line without a line feed. A line is
// never cut, however long it is.
ReadStatus ReadText(TextReader& r, std::string_view& lines);

struct TextWriter {
    int Fd = -1;
    std::string Bfr;  // bytes waiting to be written, already in CR LF form
    int Error = 0;    // errno of the first write that failed; later output is dropped
};

void OpenTextWriter(TextWriter& w, int fd, std::size_t blockSize = TextBlockSize);

// Writes text with every line feed turned into CR LF.
void WriteText(TextWriter& w, std::string_view text);

// Writes out what is buffered; false once any write has failed.
bool FlushText(TextWriter& w);

}  // namespace tint

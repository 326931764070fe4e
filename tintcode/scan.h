// Inside the converter: the steps the scanner hands bytes to, and what they
// share. Not part of the converter's interface.
#pragma once

#include <cstddef>
#include <string_view>

#include "convert.h"
#include "display.h"
#include "textfile.h"

namespace tint {

inline constexpr unsigned char ESC = 0x1B;

// The scanner makes room for MaxStepOutput bytes before each step. The most
// one step appends is a row-and-column positioning: 998 line ends and a
// cursor forward of 998 spaces between two colour codes.
inline constexpr std::size_t MaxStepOutput = 4096;

// Output waits for the caller once this much of it is ready.
inline constexpr std::size_t OutHighWater = std::size_t{256} << 10;
inline constexpr std::size_t MsgHighWater = std::size_t{64} << 10;

// Escape sequences (escape.cpp). Each gets one byte after the "[" (never a
// carriage return) and returns false when that byte is not part of the
// sequence and must be scanned again as text.
void StartSeq(Converter& c);
bool SeqByte(Converter& c, unsigned char b);
bool SaveCursorByte(Converter& c, unsigned char b);
// The input ended inside a sequence.
void EndSeq(Converter& c);
// A whole SGR sequence in view: in[0] is the byte after the bracket. Takes
// the bytes of a plain colour sequence (digits and semicolons, then m) and
// returns how many; 0 leaves the sequence to the byte-by-byte path.
std::size_t QuickSgr(Converter& c, const char* in, const char* end);

// Control bytes (control.cpp): a byte below 0x20 met in text, other than
// ESC and CR, and the code byte of a Ctrl-S or Ctrl-U pair.
void CtrlCode(Converter& c, unsigned char b);
void PairCode(Converter& c, unsigned char code);

// The line feed that ends a line has been consumed: the pending output is
// written unless the line joins the next.
void EndOfLine(Converter& c);

// Ends the pending output: it becomes part of the written display file.
inline void WritePending(Converter& c) { c.Written = c.Taken + c.Out.Size; }

// Bytes of the pending output still in Out.
inline std::size_t HeldPending(const Converter& c) {
    const std::uint64_t end = c.Taken + c.Out.Size;
    return static_cast<std::size_t>(end - (c.Written > c.Taken ? c.Written : c.Taken));
}

// Appends the colour code of Color to the pending output.
inline void AppendColorCode(Converter& c) {
    assert(c.Out.Cap - c.Out.Size >= ColorCodeSize);
    FormatColorCode(c.Color, c.Out.Data + c.Out.Size);
    c.Out.Size += ColorCodeSize;
}

inline void AppendLineEnd(Converter& c) {
    assert(c.Out.Cap - c.Out.Size >= LineEndSize);
    PutLineEnd(c.Out.Data + c.Out.Size);
    c.Out.Size += LineEndSize;
}

// A warning line: text, then the byte or number it is about.
void Warn(Converter& c, std::string_view text, std::string_view about);

}  // namespace tint

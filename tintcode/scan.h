// Inside the converter: the steps the scanner hands bytes to, and what they
// share. Not part of the converter's interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// The byte that ends an ESC [ sequence: 0x40-0x7E.
inline bool IsFinal(unsigned char b) { return b >= 0x40 && b <= 0x7E; }

// The byte as a signed 8-bit number minus '0'; nothing checks it is a digit.
inline int Digit(unsigned char b) { return static_cast<signed char>(b) - '0'; }

// Count of a cursor move: 1 with nothing before its letter, else the digit
// values of the one or two bytes before it (up to 869, for two 0x7F).
inline int CursorCount(const unsigned char* h, unsigned n) {
    if (n == 0) return 1;
    if (n == 1) return Digit(h[0]);
    return 10 * Digit(h[0]) + Digit(h[1]);
}

// Cursor forward: spaces in the default colour between two colour codes,
// the current colour again after them. Sixteen spaces a store, as most
// moves are short: the room needs MaxForward bytes.
inline constexpr std::size_t MaxForward = 2 * ColorCodeSize + 869 + 15;
inline char* PutCursorForward(char* Dst, int num, unsigned Color) {
    FormatColorCode(DefaultColor, Dst);
    Dst += ColorCodeSize;
    for (int i = 0; i < num; i += 16) std::memset(Dst + i, ' ', 16);
    if (num > 0) Dst += num;
    FormatColorCode(Color, Dst);
    return Dst + ColorCodeSize;
}

// The largest row is 999 and the largest column 999, from line 1.
static_assert(MaxStepOutput >= 998 * LineEndSize + 2 * ColorCodeSize + 998 + 15, "room for a row-and-column step");
static_assert(MaxStepOutput >= MaxForward, "room for a cursor forward");

// Escape sequences (escape.cpp). Each gets one byte after the "[" (never a
// carriage return) and returns false when that byte is not part of the
// sequence and must be scanned again as text.
void StartSeq(Converter& c);
bool SeqByte(Converter& c, unsigned char b);
bool SaveCursorByte(Converter& c, unsigned char b);
// The input ended inside a sequence.
void EndSeq(Converter& c);

// A sequence wholly in view, read at once: its n bytes after the bracket
// and its final byte F. The scanner takes this path when the final byte
// stands within eight bytes of the bracket with nothing before it that
// needs the byte-by-byte path.
void WholeSeq(Converter& c, const unsigned char* h, unsigned n, unsigned char F);

// Real art repeats a few dozen colour sequences thousands of times, so the
// effect of a short one that gave no warning is remembered, keyed by its
// bytes after the bracket, final byte included.
//
// For the sequence whose bytes after the bracket start at in: the index
// (0-7) of its final byte, when every byte before it is a parameter or
// intermediate byte (0x20-0x3F), or 8 for none; and its key.
struct SeqInView {
    unsigned Final;
    std::uint64_t Key;
};
inline SeqInView FindFinal(const char* in) {
    std::uint64_t w;
    std::memcpy(&w, in, 8);
    // Nonzero in each byte outside 0x20-0x3F, then its top bit set.
    const std::uint64_t other = (w & 0xE0E0E0E0E0E0E0E0ULL) ^ 0x2020202020202020ULL;
    const std::uint64_t flags =
        (((other & 0x7F7F7F7F7F7F7F7FULL) + 0x7F7F7F7F7F7F7F7FULL) | other) & 0x8080808080808080ULL;
    if (flags == 0) return {8, 0};
    const auto k = static_cast<unsigned>(__builtin_ctzll(flags) >> 3);
    if (!IsFinal(static_cast<unsigned char>(in[k]))) return {8, 0};
    return {k, w & (~std::uint64_t{0} >> (56 - 8 * k))};
}
inline Converter::Memo& MemoOf(Converter& c, std::uint64_t key) { return c.Memos[(key * 0x9E3779B97F4A7C15ULL) >> 55]; }

// The key of the sequence at in up to its first byte of 0x40-0x7F or
// 0xC0-0xFF, unchecked: it finds a memo only when that byte is the final
// byte of a colour sequence read before, as the memo holds no other keys.
// 0 when there is no such byte in the eight.
inline std::uint64_t QuickKey(const char* in) {
    std::uint64_t w;
    std::memcpy(&w, in, 8);
    const std::uint64_t flags = w & 0x4040404040404040ULL;
    if (flags == 0) return 0;
    return w & (~std::uint64_t{0} >> (62 - __builtin_ctzll(flags)));  // bytes 0 to k
}

// Reads the colour sequence at in with the colour parser, and remembers
// its effect when it gave no warning.
void MemoSgr(Converter& c, const char* in, const SeqInView& seq);

// Control bytes (control.cpp): a byte below 0x20 met in text, other than
// ESC and CR, and the code byte of a Ctrl-S or Ctrl-U pair.
void CtrlCode(Converter& c, unsigned char b);
void PairCode(Converter& c, unsigned char code);

// The line feed that ends a line has been consumed: the pending output is
// written unless the line joins the next.
void EndOfLine(Converter& c);

// Ends the pending output: it becomes part of the written display file.
inline void WritePending(Converter& c) { c.Written = c.Taken + c.Out.Size; }

// Where what cursor back may take back begins, counted from the start of
// the output: the end of the written text, or BackWindow behind the
// furthest end so far, whichever is later. Between two cursor backs the
// end only grows, so the furthest end is Peak or the end now.
inline std::uint64_t BackLimit(const Converter& c) {
    const std::uint64_t end = c.Taken + c.Out.Size;
    const std::uint64_t peak = c.Peak > end ? c.Peak : end;
    const std::uint64_t window = peak > BackWindow ? peak - BackWindow : 0;
    return c.Written > window ? c.Written : window;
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

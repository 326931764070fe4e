// ESC [ sequences. They are recognised by bytes at fixed places after the
// bracket (b1, b2, b3), tried in a fixed order; whatever matches none of
// them is read as a colour sequence.
#include <algorithm>
#include <cstring>

#include "convert.h"
#include "display.h"

namespace tint {

// The byte as a signed 8-bit number minus '0'; nothing checks it is a digit.
static int Digit(unsigned char b) { return static_cast<signed char>(b) - '0'; }

static bool IsLetter(unsigned char b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

[[gnu::cold, gnu::noinline]] static void Warn(Converter& c, std::string_view text, unsigned char byte) {
    c.Warnings += text;
    c.Warnings += static_cast<char>(byte);
    c.Warnings += '\n';
}

struct Count {
    int num;
    std::size_t size;  // bytes of the sequence, ESC and bracket included
};

// Count of a cursor move whose letter L stands as b1, b2 or b3.
static Count CountRule(unsigned char b1, unsigned char b2, unsigned char L) {
    if (b1 == L) return {1, 3};
    if (b2 == L) return {Digit(b1), 4};
    return {10 * Digit(b1) + Digit(b2), 5};
}

// Cursor forward: spaces in the default colour, then the current colour again.
static void CursorForward(Converter& c, int num) {
    Put(c.Out, "@07@");
    if (num > 0) {
        std::memset(c.Out.Data + c.Out.Size, ' ', static_cast<std::size_t>(num));
        c.Out.Size += static_cast<std::size_t>(num);
    }
    AppendColorCode(c);
}

// Cursor back takes bytes off the pending output, never more than it holds.
static void CursorBack(Converter& c, int num) {
    if (num <= 0) return;
    const std::size_t pending = c.Out.Size - c.Pending;
    c.Out.Size -= std::min(pending, static_cast<std::size_t>(num));
}

// Row positioning writes out the pending output, with a line break first
// when the row is the next display-file line.
static void RowPosition(Converter& c, int row) {
    if (row == c.Line + 1) {
        PutByte(c.Out, '\n');
        ++c.Line;
    }
    WritePending(c);
}

// Attribute colour index of the colour number n after a parameter 3 (Fg)
// or 4 (Bg): 0-7 through the permutation, 9 the default colour, and
// NoColor for any other byte, which leaves the colour as it is.
inline constexpr unsigned char NoColor = 0xFF;
struct ColorIndexTable {
    unsigned char Fg[256], Bg[256];
};
static constexpr ColorIndexTable ColorIndex = [] {
    ColorIndexTable t{};
    for (int n = 0; n < 256; ++n) t.Fg[n] = t.Bg[n] = NoColor;
    for (int n = 0; n < 8; ++n) t.Fg['0' + n] = t.Bg['0' + n] = ANSItoWC[n];
    t.Fg[int{'9'}] = 7;
    t.Bg[int{'9'}] = 0;
    return t;
}();

// The colour parser, from b1 on. Parameters are single bytes (3 and 4 take
// the byte after them as a colour number), separated by one terminator
// byte each; an m in the terminator's place ends the sequence with the
// colour code. It stops at the end of the line, whatever state it is in.
[[gnu::always_inline]] inline std::size_t ColorSeq(Converter& c, std::string_view line, std::size_t Src) {
    const std::size_t end = line.size();
    unsigned Color = c.Color;
    bool InEscSeq = false;
    while (!InEscSeq) {
        if (Src >= end) break;
        const auto p = static_cast<unsigned char>(line[Src++]);
        switch (p) {
        case '0': Color = DefaultColor; break;
        case '1': Color |= BrightBit; break;
        case '3':
            if (const unsigned i = ColorIndex.Fg[At(line, Src)]; i != NoColor) Color = (Color & 0xF8) | i;
            if (Src < end) ++Src;
            break;
        case '4':
            if (const unsigned i = ColorIndex.Bg[At(line, Src)]; i != NoColor) Color = (Color & 0x8F) | i << 4;
            if (Src < end) ++Src;
            break;
        case '5': Color |= BlinkBit; break;
        default:
            // Unknown parameter: skip to the next letter and take it as the
            // sequence's end, without a colour code.
            Warn(c, "invalid parameter in ESC sequence: ", p);
            while (Src < end && !IsLetter(static_cast<unsigned char>(line[Src]))) ++Src;
            c.Color = Color;
            return Src < end ? Src + 1 : end;
        }

        if (Src >= end) break;
        const auto t = static_cast<unsigned char>(line[Src++]);
        switch (t) {
        case 'm':
            InEscSeq = true;
            c.Color = Color;
            AppendColorCode(c);
            break;
        case ';': break;
        default: Warn(c, "invalid ESC sequence: ", t); break;
        }
    }
    c.Color = Color;
    return std::min(Src, end);
}

// For each byte, the places after the bracket (bit 0 for b1, bit 1 for b2,
// bit 2 for b3) where it could make one of the fixed tests hold. A sequence
// with none of them goes straight to the colour parser.
static constexpr auto Candidate = [] {
    struct {
        unsigned char Bits[256];
    } t{};
    for (unsigned char b : {'2', 's', 'u', 'C', 'D'}) t.Bits[b] |= 1;
    for (unsigned char b : {'J', '\n', 'C', 'D', 'H'}) t.Bits[b] |= 2;
    for (unsigned char b : {'C', 'D', 'H'}) t.Bits[b] |= 4;
    return t;
}();

std::size_t EscSeq(Converter& c, std::string_view line, std::size_t Src) {
    unsigned char b1, b2, b3;
    if (Src + 4 < line.size()) {  // the usual case: no test can look past the line
        b1 = static_cast<unsigned char>(line[Src + 2]);
        b2 = static_cast<unsigned char>(line[Src + 3]);
        b3 = static_cast<unsigned char>(line[Src + 4]);
    } else {
        b1 = At(line, Src + 2);
        b2 = At(line, Src + 3);
        b3 = At(line, Src + 4);
    }
    if (((Candidate.Bits[b1] & 1) | (Candidate.Bits[b2] & 2) | (Candidate.Bits[b3] & 4)) == 0)
        return ColorSeq(c, line, Src + 2);

    if (b1 == '2' && b2 == 'J') {  // clear screen
        Put(c.Out, "@CLS@");
        return Src + 4;
    }
    if (b1 == 's' && b2 == '\n') {  // save cursor at the line's end: join with the next
        c.EOL = false;
        return Src + 4;
    }
    if (b1 == 'u' && Src == 0) {  // restore cursor at the line's start
        c.EOL = true;
        return Src + 3;
    }
    if (b1 == 'C' || b2 == 'C' || b3 == 'C') {
        const Count n = CountRule(b1, b2, 'C');
        CursorForward(c, n.num);
        return Src + n.size;
    }
    if (b1 == 'D' || b2 == 'D' || b3 == 'D') {
        const Count n = CountRule(b1, b2, 'D');
        CursorBack(c, n.num);
        return Src + n.size;
    }
    if (b2 == 'H') {
        RowPosition(c, Digit(b1));
        return Src + 4;
    }
    if (b3 == 'H') {
        RowPosition(c, 10 * Digit(b1) + Digit(b2));
        return Src + 5;
    }
    return ColorSeq(c, line, Src + 2);
}

}  // namespace tint

// The display format shared by both programs: the colour attribute, the
// permutation between ANSI colour numbers and attribute colour indexes, and
// the four-byte colour code "@XX@" that stands for one attribute.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace tint {

// Colour attribute: foreground index in bits 0-2, bright in bit 3,
// background index in bits 4-6, blink in bit 7.
inline constexpr unsigned DefaultColor = 0x07;
inline constexpr unsigned BrightBit = 0x08;
inline constexpr unsigned BlinkBit = 0x80;

// ANSI colour number -> attribute colour index; the permutation is its own
// inverse, so the same entries serve the other way.
inline constexpr unsigned char ANSItoWC[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// Attribute colour index -> ANSI colour number, as the digit that goes
// straight into an escape sequence.
inline constexpr char WCtoANSI[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

inline constexpr std::size_t ColorCodeSize = 4;

// Value of every byte as an ASCII hexadecimal digit (0-9, A-F, a-f), or -1
// for any other byte, 0x80-0xFF included.
struct HexDigitTable {
    signed char Value[256];
};
inline constexpr HexDigitTable HexDigits = [] {
    HexDigitTable t{};
    for (int c = 0; c < 256; ++c) {
        t.Value[c] = c >= '0' && c <= '9'   ? static_cast<signed char>(c - '0')
                     : c >= 'A' && c <= 'F' ? static_cast<signed char>(c - 'A' + 10)
                     : c >= 'a' && c <= 'f' ? static_cast<signed char>(c - 'a' + 10)
                                            : static_cast<signed char>(-1);
    }
    return t;
}();

constexpr int HexValue(unsigned char c) { return HexDigits.Value[c]; }

// Hexadecimal digits as the display format writes them.
inline constexpr char HexChars[] = "0123456789ABCDEF";

// The colour code "@%02X@" of every attribute.
struct ColorCodeTable {
    char Code[256][4];
};
inline constexpr ColorCodeTable ColorCodes = [] {
    ColorCodeTable t{};
    for (unsigned a = 0; a < 256; ++a) {
        t.Code[a][0] = '@';
        t.Code[a][1] = HexChars[a >> 4];
        t.Code[a][2] = HexChars[a & 0xF];
        t.Code[a][3] = '@';
    }
    return t;
}();

// Writes the colour code of attr (its low 8 bits) into out[0..3].
inline void FormatColorCode(unsigned attr, char* out) { std::memcpy(out, ColorCodes.Code[attr & 0xFF], ColorCodeSize); }

// The attribute of the colour code that text begins with (an at sign, two
// hexadecimal digits, lower-case ones counting like capitals, and an at
// sign), or -1 when it begins with none.
constexpr int ColorCodeValue(std::string_view text) {
    if (text.size() < ColorCodeSize || text[0] != '@' || text[3] != '@') return -1;
    const int hi = HexValue(static_cast<unsigned char>(text[1]));
    const int lo = HexValue(static_cast<unsigned char>(text[2]));
    return hi < 0 || lo < 0 ? -1 : hi << 4 | lo;
}

}  // namespace tint

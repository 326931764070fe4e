// The display format shared by both programs: the colour attribute, the
// permutation between ANSI colour numbers and attribute colour indexes, and
// the four-byte colour code "@XX@" that stands for one attribute.
#pragma once

#include <cstddef>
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

// Value of an ASCII hexadecimal digit (0-9, A-F, a-f), or -1 for any other
// byte, 0x80-0xFF included.
constexpr int HexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Writes the colour code of attr (its low 8 bits) as "@%02X@" into out[0..3].
inline void FormatColorCode(unsigned attr, char* out) {
    constexpr char Hex[] = "0123456789ABCDEF";
    out[0] = '@';
    out[1] = Hex[(attr >> 4) & 0xF];
    out[2] = Hex[attr & 0xF];
    out[3] = '@';
}

// True when text begins with a colour code: an at sign, two hexadecimal
// digits and an at sign.
constexpr bool IsColorCode(std::string_view text) {
    return text.size() >= ColorCodeSize && text[0] == '@' &&
           HexValue(static_cast<unsigned char>(text[1])) >= 0 &&
           HexValue(static_cast<unsigned char>(text[2])) >= 0 && text[3] == '@';
}

}  // namespace tint

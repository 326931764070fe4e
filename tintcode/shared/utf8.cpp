// UTF-8 as both conversions read it: the bytes a lead allows after it, the
// CP437 byte a character shows as, how a byte or a character is named in a
// warning, and the look at text read as bytes for whether it is UTF-8.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "cp437.h"
#include "display.h"
#include "textfile.h"
#include "utf8.h"

namespace tint {

LeadBytes LeadOf(unsigned char b) {
    if (b >= 0xC2 && b <= 0xDF) return {1, 0x80, 0xBF, b & 0x1Fu};
    if (b == 0xE0) return {2, 0xA0, 0xBF, 0};
    if (b == 0xED) return {2, 0x80, 0x9F, 0xD};
    if (b >= 0xE1 && b <= 0xEF) return {2, 0x80, 0xBF, b & 0x0Fu};
    if (b == 0xF0) return {3, 0x90, 0xBF, 0};
    if (b >= 0xF1 && b <= 0xF3) return {3, 0x80, 0xBF, b & 0x07u};
    if (b == 0xF4) return {3, 0x80, 0x8F, 4};
    return {0, 0, 0, 0};
}

int DisplayByte(char32_t u) {
    const int b = Cp437Byte(u);
    switch (b) {
    case 0x00:
    case 0x07:
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0D:
    case 0x1A:
    case 0x1B: return -1;
    default: return b;
    }
}

std::size_t ShownHex(unsigned char b, char out[2]) {
    out[0] = HexChars[b >> 4];
    out[1] = HexChars[b & 0xF];
    return 2;
}

std::size_t ShownCodePoint(char32_t u, char out[16]) {
    const int n = std::snprintf(out, 16, "U+%04X", static_cast<unsigned>(u));
    return static_cast<std::size_t>(n);
}

void ProbeUtf8(Utf8Probe& probe, const char* p, const char* end, bool fast) {
    while (p < end && !probe.Not) {
        if (fast && probe.Need == 0) {  // plain ASCII goes eight bytes at a time
            std::uint64_t w;
            while (end - p >= 8 && (std::memcpy(&w, p, 8), (w & 0x8080808080808080ULL) == 0)) p += 8;
            if (p == end) break;
        }
        const auto b = static_cast<unsigned char>(*p++);
        if (b == CR && !probe.CrEnds) continue;  // dropped wherever it stands, in a character too
        if (probe.Need == 0) {
            if (b < 0x80) continue;
            const LeadBytes l = LeadOf(b);
            probe.Not = l.Need == 0;
            probe.Need = l.Need;
            probe.Lo = l.Lo;
            probe.Hi = l.Hi;
            continue;
        }
        if (b < probe.Lo || b > probe.Hi) {
            probe.Not = true;
            break;
        }
        probe.Lo = 0x80;
        probe.Hi = 0xBF;
        if (--probe.Need == 0) probe.Looks = true;
    }
}

}  // namespace tint

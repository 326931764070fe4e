// Screens saved as UTF-8. Read as UTF-8, each character of two to four
// bytes becomes the CP437 byte that shows it, as plain text: never a macro
// or a control, since only the screen's own bytes below 0x80 act. Read as
// bytes, the screen is only watched for whether it looks like UTF-8.
#include <cstdio>
#include <cstring>

#include "cp437.h"
#include "scan.h"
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
    static const char hex[] = "0123456789ABCDEF";
    out[0] = hex[b >> 4];
    out[1] = hex[b & 0xF];
    return 2;
}

std::size_t ShownCodePoint(char32_t u, char out[16]) {
    const int n = std::snprintf(out, 16, "U+%04X", static_cast<unsigned>(u));
    return static_cast<std::size_t>(n);
}

// Bytes that are no part of a valid character stay as they are.
static void Invalid(Converter& c, unsigned char b) {
    char shown[2];
    Warn(c, InvalidUtf8, std::string_view(shown, ShownHex(b, shown)));
    AppendChar(c, b);
}

static void FlushSeen(Converter& c) {
    for (unsigned i = 0; i < c.SeenLen; ++i) Invalid(c, c.Seen[i]);
    c.SeenLen = 0;
    c.State = ScanState::Text;
}

// A whole character: its byte, or "?" when it has none or its byte would
// act in a display file rather than show.
static void Character(Converter& c, char32_t u) {
    c.State = ScanState::Text;
    if (u == ByteOrderMark && c.FirstChar) {  // as if it were not there
        c.LineStart = true;
        c.Unseen = true;
        return;
    }
    const int b = DisplayByte(u);
    if (b < 0) {
        char shown[16];
        Warn(c, NoCp437, std::string_view(shown, ShownCodePoint(u, shown)));
        AppendChar(c, '?');
    } else {
        AppendChar(c, static_cast<unsigned char>(b));
    }
}

void Utf8Lead(Converter& c, unsigned char b) {
    c.FirstChar = !c.Begun;
    c.Swallow = false;
    const LeadBytes l = LeadOf(b);
    if (l.Need == 0) {
        Invalid(c, b);
        return;
    }
    c.Seen[0] = b;
    c.SeenLen = 1;
    c.Need = l.Need;
    c.Code = l.Bits;
    c.Lo = l.Lo;
    c.Hi = l.Hi;
    c.State = ScanState::Utf8;
}

bool Utf8Byte(Converter& c, unsigned char b) {
    if (b < c.Lo || b > c.Hi) {  // the character is cut: what came of it is invalid
        FlushSeen(c);
        return false;
    }
    c.Seen[c.SeenLen++] = b;
    c.Code = c.Code << 6 | (b & 0x3Fu);
    c.Lo = 0x80;
    c.Hi = 0xBF;
    if (--c.Need == 0) {
        c.SeenLen = 0;
        if (c.Swallow) {
            c.State = ScanState::Text;
        } else {
            Character(c, c.Code);
        }
    }
    return true;
}

void SwallowCharacter(Converter& c, unsigned char lead) {
    const LeadBytes l = LeadOf(lead);
    if (l.Need == 0) return;
    c.Swallow = true;
    c.SeenLen = 0;  // the lead went as the code byte
    c.Need = l.Need;
    c.Code = l.Bits;
    c.Lo = l.Lo;
    c.Hi = l.Hi;
    c.State = ScanState::Utf8;
}

void EndUtf8(Converter& c) { FlushSeen(c); }

void ProbeUtf8(Utf8Probe& probe, const char* p, const char* end, bool fast) {
    while (p < end && !probe.Not) {
        if (fast && probe.Need == 0) {  // plain ASCII goes eight bytes at a time
            std::uint64_t w;
            while (end - p >= 8 && (std::memcpy(&w, p, 8), (w & 0x8080808080808080ULL) == 0)) p += 8;
            if (p == end) break;
        }
        const auto b = static_cast<unsigned char>(*p++);
        if (b == CR) continue;  // dropped wherever it stands, in a character too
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

// What the display text shows is what matters: the bytes of a control
// string, or of text taken back, never reach it.
void CheckUtf8(Converter& c, std::uint64_t upto) {
    if (c.Utf8 || c.NotUtf8 || upto <= c.Checked) return;
    const char* p = c.Out.Data + (c.Checked - c.Handed);
    const char* const end = p + (upto - c.Checked);
    c.Checked = upto;
    // The converter keeps the look's place in the decoder's fields, which
    // a screen read as bytes leaves free.
    Utf8Probe probe{c.Need, c.Lo, c.Hi, c.LooksUtf8, c.NotUtf8};
    ProbeUtf8(probe, p, end, HasFastRoute && !c.ReferenceOnly);
    c.Need = probe.Need;
    c.Lo = probe.Lo;
    c.Hi = probe.Hi;
    c.LooksUtf8 = probe.Looks;
    c.NotUtf8 = probe.Not;
}

}  // namespace tint

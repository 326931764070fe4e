// A screen read as UTF-8 in the default conversion: each character of two
// to four bytes becomes the CP437 byte that shows it, as plain text: never
// a macro or a control, since only the screen's own bytes below 0x80 act.
// Read as bytes, the display text is only watched for whether it looks
// like UTF-8.
#include "utf8.h"
#include "scan.h"

namespace tint {

// Bytes that are no part of a valid character stay as they are.
static void Invalid(Converter& c, unsigned char b) {
    PutHexWarning(c.Msgs, InvalidUtf8, b);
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
        PutCharWarning(c.Msgs, NoCp437, u);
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

// What the display text shows is what matters: the bytes of a control
// string, or of text taken back, never reach it.
void CheckUtf8(Converter& c, std::uint64_t upto) {
    if (c.Utf8 || c.Probe.Not || upto <= c.Checked) return;
    const char* p = c.Out.Data + (c.Checked - c.Handed);
    const char* const end = p + (upto - c.Checked);
    c.Checked = upto;
    ProbeUtf8(c.Probe, p, end, HasFastRoute && !c.ReferenceOnly);
}

}  // namespace tint

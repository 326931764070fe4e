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
    for (unsigned i = 0; i < c.Dec.SeenLen; ++i) Invalid(c, c.Dec.Seen[i]);
    c.Dec.SeenLen = 0;
    c.Scan.State = ScanState::Text;
}

// A whole character: its byte, or "?" when it has none or its byte would
// act in a display file rather than show.
static void Character(Converter& c, char32_t u) {
    c.Scan.State = ScanState::Text;
    if (u == ByteOrderMark && c.Dec.FirstChar) {  // as if it were not there
        c.Last = Consumed::LineEnd;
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

void Utf8Lead(Converter& c, unsigned char b, bool first) {
    if (!StartCharacter(c.Dec, b, first)) {
        Invalid(c, b);
        return;
    }
    c.Scan.State = ScanState::Utf8;
}

bool Utf8Byte(Converter& c, unsigned char b) {
    if (!TakeContinuation(c.Dec, b)) {  // the character is cut: what came of it is invalid
        FlushSeen(c);
        return false;
    }
    if (c.Dec.Need == 0) {
        c.Dec.SeenLen = 0;
        if (c.Dec.Swallow) {
            c.Scan.State = ScanState::Text;
        } else {
            Character(c, c.Dec.Code);
        }
    }
    return true;
}

void SwallowCharacter(Converter& c, unsigned char lead) {
    if (SwallowRest(c.Dec, lead)) c.Scan.State = ScanState::Utf8;
}

void EndUtf8(Converter& c) { FlushSeen(c); }

}  // namespace tint

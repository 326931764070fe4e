// The warning lines of both conversions.
#include "warnings.h"

#include "macros.h"
#include "shown.h"
#include "textfile.h"
#include "utf8.h"

namespace tint {

void PutByteWarning(ByteBuf& msgs, std::string_view text, unsigned char b) {
    const char shown = ShownByte(b);
    PutWarning(msgs, text, std::string_view(&shown, 1));
}

void PutHexWarning(ByteBuf& msgs, std::string_view text, unsigned char b) {
    char shown[2];
    // ShownHex fills shown and gives the length while the arguments are evaluated, so the bytes
    // are there before PutWarning reads them.
    PutWarning(msgs, text, std::string_view(shown, ShownHex(b, shown)));
}

void PutCharWarning(ByteBuf& msgs, std::string_view text, char32_t u) {
    char shown[16];
    PutWarning(msgs, text, std::string_view(shown, ShownCodePoint(u, shown)));
}

void AppendLines(std::string& s, std::string_view msgs) {
    // Kind is not looked at, so hints and warnings become lines alike. The view msgs is this
    // function's own copy, and taking messages off it leaves the caller's unmoved.
    for (Message m; NextMessage(msgs, m);) {
        s += m.Text;
        s += LineEnd;
    }
}

std::string_view PairToken(ByteBuf& msgs, unsigned char intro, unsigned char code) {
    const std::string_view token = PairMacro(intro, code);
    // No macro: the warning is recorded and the empty token still goes back to the caller.
    if (token.empty()) {
        char digits[4];
        PutWarning(msgs, PairWarning(intro), std::string_view(digits, ShownCode(code, digits)));
    }
    return token;
}

}  // namespace tint

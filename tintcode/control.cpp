// Control bytes that open no escape sequence: the single-byte macros, the
// Ctrl-S and Ctrl-U pairs with their code byte, and everything else copied.
#include "macros.h"
#include "scan.h"

namespace tint {

// The code byte of a pair, taken as it comes, the line feed included.
void PairCode(Converter& c, unsigned char code) {
    const unsigned char intro = c.State == ScanState::CtrlS ? CtrlS : CtrlU;
    if (const std::string_view token = PairMacro(intro, code); !token.empty()) {
        AppendToken(c, token);
    } else {
        char digits[4];
        Warn(c, PairWarning(intro), std::string_view(digits, ShownCode(code, digits)));
    }
    c.State = ScanState::Text;
    if (code == LF) EndOfLine(c);                           // the pair took the line feed that ends its line
    if (c.Utf8 && code >= 0x80) SwallowCharacter(c, code);  // a character of UTF-8 is one code
}

void CtrlCode(Converter& c, unsigned char b) {
    switch (b) {
    case 0x02:
    case 0x03:
    case 0x07: AppendToken(c, SingleMacro(b)); break;
    case CtrlS: c.State = ScanState::CtrlS; break;
    case CtrlU: c.State = ScanState::CtrlU; break;
    default: AppendChar(c, b); break;
    }
}

}  // namespace tint

// Control bytes that open no escape sequence: the single-byte macros, the
// Ctrl-S and Ctrl-U pairs with their code byte, and everything else copied.
#include <cstdint>

#include "scan.h"

namespace tint {

// Macro tokens of the code byte after Ctrl-S, from 0x02 on; empty is invalid.
static constexpr std::string_view CtrlSMacro[21] = {
    "@TIME@",    // 0x02
    "@NODE@",    // 0x03
    "@DATE@",    // 0x04
    "@BBS@",     // 0x05
    "@TFILE@",   // 0x06
    {},          // 0x07
    {},          // 0x08
    {},          // 0x09
    {},          // 0x0A
    {},          // 0x0B
    "@PREVON@",  // 0x0C
    {},          // 0x0D
    "@TMSG@",    // 0x0E
    {},          // 0x0F
    "@PAUSE@",   // 0x10
    {},          // 0x11
    {},          // 0x12
    "@SYSOP@",   // 0x13
    "@TCALLS@",  // 0x14
    "@TUSER@",   // 0x15
    "@VER@",     // 0x16
};

// Macro tokens of the code byte after Ctrl-U, from 0x02 on; empty is invalid.
static constexpr std::string_view CtrlUMacro[22] = {
    "@BDATE@",    // 0x02
    "@CPU@",      // 0x03
    "@CALLS@",    // 0x04
    "@LEFT@",     // 0x05
    "@FROM@",     // 0x06
    "@UPK@",      // 0x07
    "@DOWNK@",    // 0x08
    {},           // 0x09
    "@DOWNS@",    // 0x0A
    "@FIRST@",    // 0x0B
    "@LASTON@",   // 0x0C
    {},           // 0x0D
    "@USER@",     // 0x0E
    "@UPS@",      // 0x0F
    "@PHONE@",    // 0x10
    "@MEMO@",     // 0x11
    "@MAXDL@",    // 0x12
    "@SINCE@",    // 0x13
    "@TIMEON@",   // 0x14
    {},           // 0x15
    "@LASTNEW@",  // 0x16
    "@SEC@",      // 0x17
};

// The code byte of a pair, taken as it comes, the line feed included.
// High bytes count as negative.
template <std::size_t N>
static void Pair(Converter& c, unsigned char code, const std::string_view (&table)[N], std::string_view warning) {
    const int index = static_cast<signed char>(code) - 2;
    if (index >= 0 && index < static_cast<int>(N) && !table[index].empty()) {
        Put(c.Out, table[index].data(), table[index].size());
    } else {
        // Shown as the code byte's signed value widened to 16 bits: a high
        // byte gets FF in front of it.
        const std::uint16_t shown = code < 0x80 ? code : 0xFF00 | code;
        char digits[4];
        int n = 0;
        for (int shift = 12; shift >= 0; shift -= 4)
            if (const unsigned d = (shown >> shift) & 0xF; d != 0 || n > 0 || shift == 0) digits[n++] = HexChars[d];
        Warn(c, warning, std::string_view(digits, static_cast<std::size_t>(n)));
    }
}

void PairCode(Converter& c, unsigned char code) {
    if (c.State == ScanState::CtrlS) {
        Pair(c, code, CtrlSMacro, "invalid ^S code encountered: ");
    } else {
        Pair(c, code, CtrlUMacro, "invalid ^U code encountered: ");
    }
    c.State = ScanState::Text;
    if (code == LF) EndOfLine(c);  // the pair took the line feed that ends its line
}

void CtrlCode(Converter& c, unsigned char b) {
    switch (b) {
    case 0x02: Put(c.Out, "@NOSTOP@"); break;
    case 0x03: Put(c.Out, "@NOPAUSE@"); break;
    case 0x07: Put(c.Out, "@BELL@"); break;
    case 0x13: c.State = ScanState::CtrlS; break;
    case 0x15: c.State = ScanState::CtrlU; break;
    case LF:
        AppendLineEnd(c);
        EndOfLine(c);
        break;
    default: PutByte(c.Out, static_cast<char>(b)); break;
    }
}

}  // namespace tint

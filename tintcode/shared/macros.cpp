#include "macros.h"

#include <cstdint>

#include "display.h"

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

std::string_view SingleMacro(unsigned char b) {
    switch (b) {
    case 0x02: return "@NOSTOP@";
    case 0x03: return "@NOPAUSE@";
    case 0x07: return "@BELL@";
    default: return {};
    }
}

template <std::size_t N>
static std::string_view Lookup(unsigned char code, const std::string_view (&table)[N]) {
    const int index = static_cast<signed char>(code) - 2;
    return index >= 0 && index < static_cast<int>(N) ? table[index] : std::string_view{};
}

std::string_view PairMacro(unsigned char intro, unsigned char code) {
    return intro == CtrlS ? Lookup(code, CtrlSMacro) : Lookup(code, CtrlUMacro);
}

std::string_view PairWarning(unsigned char intro) {
    return intro == CtrlS ? "invalid ^S code encountered: " : "invalid ^U code encountered: ";
}

std::size_t ShownCode(unsigned char code, char (&digits)[4]) {
    const std::uint16_t shown = code < 0x80 ? code : 0xFF00 | code;
    std::size_t n = 0;
    for (int shift = 12; shift >= 0; shift -= 4)
        if (const unsigned d = (shown >> shift) & 0xF; d != 0 || n > 0 || shift == 0) digits[n++] = HexChars[d];
    return n;
}

}  // namespace tint

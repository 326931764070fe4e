/*
 * Answers macro lookups from three tables, one for each way a byte stands for a token, filled at
 * compile time from MacroTokens and indexed by the byte.
 */
#include "macros.h"

#include <cstdint>

#include "display.h"

namespace tint {

// The token of every byte, for each way a byte stands for one; empty for
// none. High code bytes name none.
struct CodeTokens {
    std::string_view Of[256];
};
static constexpr CodeTokens TokensFrom(TokenFrom from) {
    CodeTokens t{};
    for (const MacroToken& m : MacroTokens)
        if (m.From == from) t.Of[m.Code] = m.Text;
    return t;
}
static constexpr CodeTokens Singles = TokensFrom(TokenFrom::Single);
static constexpr CodeTokens AfterCtrlS = TokensFrom(TokenFrom::CtrlS);
static constexpr CodeTokens AfterCtrlU = TokensFrom(TokenFrom::CtrlU);

std::string_view SingleMacro(unsigned char b) { return Singles.Of[b]; }

// Any intro but CtrlS reads the CtrlU table.
std::string_view PairMacro(unsigned char intro, unsigned char code) {
    return (intro == CtrlS ? AfterCtrlS : AfterCtrlU).Of[code];
}

std::string_view PairWarning(unsigned char intro) {
    return intro == CtrlS ? "invalid ^S code encountered: " : "invalid ^U code encountered: ";
}

std::size_t ShownCode(unsigned char code, char (&digits)[4]) {
    const std::uint16_t shown = code < 0x80 ? code : 0xFF00 | code;
    // The last digit is written even when zero: 0x00 gives 0, 0x05 gives 5, and 0x85, widened to
    // 0xFF85, fills all four places.
    std::size_t n = 0;
    for (int shift = 12; shift >= 0; shift -= 4)
        if (const unsigned d = (shown >> shift) & 0xF; d != 0 || n > 0 || shift == 0) digits[n++] = HexChars[d];
    return n;
}

}  // namespace tint

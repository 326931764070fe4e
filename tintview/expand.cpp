#include "expand.h"

#include <array>
#include <cstring>

#include "display.h"

namespace tint {

struct AnsiSeq {
    char Bytes[14];
    unsigned char Size;
};

// ESC[0;(5;)4b;(1;)3fm for one attribute: reset, blink, background, bright,
// foreground. A digit above 7 sets blink (high digit) or bright (low digit).
static constexpr AnsiSeq MakeSeq(unsigned attr) {
    AnsiSeq s{};
    auto put = [&s](char c) { s.Bytes[s.Size++] = c; };
    const unsigned hi = attr >> 4, lo = attr & 0xF;
    put('\x1b'), put('['), put('0'), put(';');
    if (hi > 7) put('5'), put(';');
    put('4'), put(WCtoANSI[hi & 7]), put(';');
    if (lo > 7) put('1'), put(';');
    put('3'), put(WCtoANSI[lo & 7]), put('m');
    return s;
}

static constexpr std::array<AnsiSeq, 256> SeqTable = [] {
    std::array<AnsiSeq, 256> t{};
    for (unsigned a = 0; a < 256; ++a) t[a] = MakeSeq(a);
    return t;
}();

void ExpandText(std::string_view text, std::string& out) {
    const char* Src = text.data();
    const char* const end = Src + text.size();
    while (Src < end) {
        const auto* at = static_cast<const char*>(std::memchr(Src, '@', static_cast<std::size_t>(end - Src)));
        if (at == nullptr) {
            out.append(Src, end);
            return;
        }
        out.append(Src, at);
        const std::string_view rest(at, static_cast<std::size_t>(end - at));
        if (IsColorCode(rest)) {
            // Lower-case digits read like their capitals.
            const unsigned attr = static_cast<unsigned>(HexValue(static_cast<unsigned char>(at[1])) << 4 |
                                                        HexValue(static_cast<unsigned char>(at[2])));
            const AnsiSeq& s = SeqTable[attr];
            out.append(s.Bytes, s.Size);
            Src = at + ColorCodeSize;  // the closing at sign is not looked at again
        } else {
            out.push_back('@');
            Src = at + 1;
        }
    }
}

}  // namespace tint

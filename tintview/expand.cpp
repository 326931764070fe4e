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

void ExpandText(std::string_view text, ByteBuf& out) {
    // A four-byte colour code grows to at most fourteen bytes.
    Reserve(out, text.size() / ColorCodeSize * 14 + 16);
    const char* Src = text.data();
    const char* const end = Src + text.size();
    while (Src < end) {
        const std::size_t run = CopyUntil(Src, end, out.Data + out.Size, [](unsigned long long w) {
            const unsigned long long x = w ^ 0x4040404040404040ULL;  // at signs become zero bytes
            return (x - 0x0101010101010101ULL) & ~x;
        });
        out.Size += run;
        Src += run;
        if (Src == end) break;
        const std::string_view rest(Src, static_cast<std::size_t>(end - Src));
        if (IsColorCode(rest)) {
            // Lower-case digits read like their capitals.
            const auto attr = static_cast<unsigned>(HexValue(static_cast<unsigned char>(Src[1])) << 4 |
                                                    HexValue(static_cast<unsigned char>(Src[2])));
            const AnsiSeq& s = SeqTable[attr];
            std::memcpy(out.Data + out.Size, s.Bytes, sizeof s.Bytes);
            out.Size += s.Size;
            Src += ColorCodeSize;  // the closing at sign is not looked at again
        } else {
            PutByte(out, '@');
            ++Src;
        }
    }
}
}  // namespace tint

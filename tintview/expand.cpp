#include "expand.h"

#include <array>
#include <cstring>

#include "display.h"

namespace tint {

// Padded to 16 bytes so a whole entry is copied in one move; Size says how
// many of them count.
struct AnsiSeq {
    char Bytes[16];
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
    // A four-byte colour code grows to at most fourteen bytes; the slack
    // takes the whole words and entries stored past the end.
    Reserve(out, text.size() / ColorCodeSize * 14 + 32);
    // Writing through a local pointer: stores of bytes could otherwise
    // alias out's own fields and force them to be reloaded every time.
    char* Dst = out.Data + out.Size;
    const char* Src = text.data();
    const char* const end = Src + text.size();
    while (Src < end) {
        const std::size_t run = CopyUntil(Src, end, Dst, [](unsigned long long w) {
            const unsigned long long x = w ^ 0x4040404040404040ULL;  // at signs become zero bytes
            return (x - 0x0101010101010101ULL) & ~x;
        });
        Dst += run;
        Src += run;
        if (Src == end) break;
        if (const int attr = ColorCodeValue(std::string_view(Src, static_cast<std::size_t>(end - Src))); attr >= 0) {
            const AnsiSeq& s = SeqTable[static_cast<unsigned>(attr)];
            std::memcpy(Dst, s.Bytes, sizeof s.Bytes);
            Dst += s.Size;
            Src += ColorCodeSize;  // the closing at sign is not looked at again
        } else {
            *Dst++ = '@';
            ++Src;
        }
    }
    out.Size = static_cast<std::size_t>(Dst - out.Data);
}

}  // namespace tint

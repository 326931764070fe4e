#include "expand.h"

#include <array>
#include <cstring>

#include "display.h"
#include "textfile.h"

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

static char* PutSeq(char* Dst, unsigned attr) {
    const AnsiSeq& s = SeqTable[attr];
    std::memcpy(Dst, s.Bytes, sizeof s.Bytes);
    return Dst + s.Size;
}

void StartExpansion(Expander& e) { e.HeldLen = 0; }

// Where a step leaves the scan: the bytes it took and gave.
struct Pos {
    const char* Src;
    char* Dst;
};

// Takes bytes while a colour code is under way, one at a time.
static Pos Held(Expander& e, const char* Src, const char* end, char* Dst) {
    while (Src < end && e.HeldLen > 0) {
        const auto b = static_cast<unsigned char>(*Src);
        if (b == CR) {  // dropped, even inside a colour code
            ++Src;
        } else if (e.HeldLen < 3 && HexValue(b) >= 0) {
            e.Held[e.HeldLen++] = static_cast<char>(b);
            ++Src;
        } else if (e.HeldLen == 3 && b == '@') {
            Dst = PutSeq(Dst, static_cast<unsigned>(HexValue(e.Held[1]) << 4 | HexValue(e.Held[2])));
            e.HeldLen = 0;
            ++Src;
        } else {  // the at sign was plain text after all, and so are the digits; b is looked at again
            Dst = static_cast<char*>(std::memcpy(Dst, e.Held, e.HeldLen)) + e.HeldLen;
            e.HeldLen = 0;
        }
    }
    return {Src, Dst};
}

// The bytes that end a run of text: at signs, line feeds and carriage
// returns, and with them every byte below 0x0E.
struct AtOrControl {
    static unsigned long long Word(unsigned long long w) {
        const unsigned long long at = w ^ 0x4040404040404040ULL;  // at signs become zero bytes
        return ((at - 0x0101010101010101ULL) & ~at) | ((w - 0x0E0E0E0E0E0E0E0EULL) & ~w);
    }
#ifdef __SSE2__
    // SSE2 where there is SSE2; Word is the portable way.
    static int Mask(__m128i v) {
        const __m128i top = _mm_set1_epi8(0x0D);
        return _mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('@')), _mm_cmpeq_epi8(_mm_max_epu8(v, top), top)));
    }
#endif
};

void ExpandBlock(Expander& e, std::string_view in, ByteBuf& out) {
    // A four-byte colour code grows to at most fourteen bytes, a line feed
    // to two; the slack takes the whole words and entries stored past the end.
    Reserve(out, in.size() * 4 + 32);
    // Writing through a local pointer: stores of bytes could otherwise
    // alias out's own fields and force them to be reloaded every time.
    const char* const end = in.data() + in.size();
    const Pos start = Held(e, in.data(), end, out.Data + out.Size);
    const char* Src = start.Src;
    char* Dst = start.Dst;
    while (Src < end) {
        // Runs of bytes that are neither at signs nor below 0x0E go over whole.
        CopyUntil<AtOrControl>(Src, end, Dst);
        if (Src == end) break;
        const char b = *Src;
        if (b == '@') {
            if (end - Src >= 4) {
                if (const int attr = ColorCodeValue(std::string_view(Src, ColorCodeSize)); attr >= 0) {
                    Dst = PutSeq(Dst, static_cast<unsigned>(attr));
                    Src += 4;  // the closing at sign is not looked at again
                    continue;
                }
                if (Src[1] != CR && Src[2] != CR && Src[3] != CR) {  // plain text
                    *Dst++ = '@';
                    ++Src;
                    continue;
                }
            }
            // A code the block's end cuts, or one with a carriage return
            // inside, which is dropped: the byte-by-byte path.
            e.Held[0] = '@';
            e.HeldLen = 1;
            const Pos p = Held(e, Src + 1, end, Dst);
            Src = p.Src;
            Dst = p.Dst;
            continue;
        }
        if (b == LF) {
            Dst = PutLineEnd(Dst);
        } else if (b != CR) {  // a carriage return is dropped
            *Dst++ = b;
        }
        ++Src;
    }
    out.Size = static_cast<std::size_t>(Dst - out.Data);
}

void EndExpansion(Expander& e, ByteBuf& out) {
    Reserve(out, sizeof e.Held);
    Put(out, e.Held, e.HeldLen);
    e.HeldLen = 0;
}

void ExpandText(std::string_view text, ByteBuf& out) {
    Expander e;
    StartExpansion(e);
    ExpandBlock(e, text, out);
    EndExpansion(e, out);
}

}  // namespace tint

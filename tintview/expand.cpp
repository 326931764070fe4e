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

// One byte while a colour code may be under way; false when the byte is
// not part of it and must be looked at again.
static bool HeldByte(Expander& e, unsigned char b, char*& Dst) {
    if (b == CR) return true;  // dropped, even inside a colour code
    if (e.HeldLen < 3 && HexValue(b) >= 0) {
        e.Held[e.HeldLen++] = static_cast<char>(b);
        return true;
    }
    const bool code = e.HeldLen == 3 && b == '@';
    if (code)
        Dst = PutSeq(Dst, static_cast<unsigned>(HexValue(e.Held[1]) << 4 | HexValue(e.Held[2])));
    else  // the at sign was plain text after all; the digits are too
        Dst = static_cast<char*>(std::memcpy(Dst, e.Held, e.HeldLen)) + e.HeldLen;
    e.HeldLen = 0;
    return code;
}

void ExpandBlock(Expander& e, std::string_view in, ByteBuf& out) {
    // A four-byte colour code grows to at most fourteen bytes, a line feed
    // to two; the slack takes the whole words and entries stored past the end.
    Reserve(out, in.size() * 4 + 32);
    // Writing through a local pointer: stores of bytes could otherwise
    // alias out's own fields and force them to be reloaded every time.
    char* Dst = out.Data + out.Size;
    const char* Src = in.data();
    const char* const end = Src + in.size();
    while (Src < end) {
        if (e.HeldLen > 0) {
            if (HeldByte(e, static_cast<unsigned char>(*Src), Dst)) ++Src;
            continue;
        }
        // Runs of bytes that are neither at signs nor below 0x0E go over whole.
        const std::size_t run = CopyUntil(Src, end, Dst, [](unsigned long long w) {
            const unsigned long long at = w ^ 0x4040404040404040ULL;  // at signs become zero bytes
            return ((at - 0x0101010101010101ULL) & ~at) | ((w - 0x0E0E0E0E0E0E0E0EULL) & ~w);
        });
        Dst += run;
        Src += run;
        if (Src == end) break;
        switch (*Src) {
        case LF: Dst = PutLineEnd(Dst); break;
        case CR: break;
        case '@':
            // The usual case: the three bytes after the at sign in view, with
            // no carriage return among them to drop.
            if (end - Src >= 4 && Src[1] != CR && Src[2] != CR && Src[3] != CR) {
                if (const int attr = ColorCodeValue(std::string_view(Src, 4)); attr >= 0) {
                    Dst = PutSeq(Dst, static_cast<unsigned>(attr));
                    Src += 4;  // the closing at sign is not looked at again
                    continue;
                }
                *Dst++ = '@';
                break;
            }
            e.Held[0] = '@';
            e.HeldLen = 1;
            break;
        default: *Dst++ = *Src; break;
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

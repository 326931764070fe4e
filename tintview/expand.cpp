// The expansion, in two routes that give the same bytes. Step, the
// reference, reads one byte at a time and is the whole behaviour; read it
// to know what the viewer does. ExpandFast holds every speed trick and takes
// only what its precondition shows Step would do the same with. ExpandBlock
// runs the fast route where it may and Step for the rest; a build with
// TINT_REFERENCE_ONLY, or an expander started with Route::Reference, runs
// Step alone.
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
// For iCE colours the blink bit is a bright background instead:
// ESC[0;10b;(1;)3fm.
static constexpr AnsiSeq MakeSeq(unsigned attr, bool ice) {
    AnsiSeq s{};
    auto put = [&s](char c) { s.Bytes[s.Size++] = c; };
    const unsigned hi = attr >> 4, lo = attr & 0xF;
    put('\x1b'), put('['), put('0'), put(';');
    if (hi > 7 && ice) {
        put('1'), put('0');
    } else {
        if (hi > 7) put('5'), put(';');
        put('4');
    }
    put(WCtoANSI[hi & 7]), put(';');
    if (lo > 7) put('1'), put(';');
    put('3'), put(WCtoANSI[lo & 7]), put('m');
    return s;
}

// The sequences of the 256 attributes, then their iCE forms.
static constexpr std::array<AnsiSeq, 512> SeqTable = [] {
    std::array<AnsiSeq, 512> t{};
    for (unsigned a = 0; a < 512; ++a) t[a] = MakeSeq(a & 0xFF, a > 0xFF);
    return t;
}();

static char* PutSeq(const Expander& e, char* Dst, unsigned attr) {
    const AnsiSeq& s = SeqTable[e.Ice ? attr | 0x100 : attr];
    std::memcpy(Dst, s.Bytes, sizeof s.Bytes);
    return Dst + s.Size;
}

void StartExpansion(Expander& e, Route way, bool ice) {
    e.HeldLen = 0;
    e.Way = way;
    e.Ice = ice;
}

// A byte read as text: an at sign may begin a colour code and is held, a
// line feed becomes CR LF, a carriage return is dropped, and every other
// byte is copied.
static char* TextByte(Expander& e, char c, char* Dst) {
    switch (c) {
    case '@':
        e.Held[0] = c;
        e.HeldLen = 1;
        return Dst;
    case LF: return PutLineEnd(Dst);
    case CR: return Dst;
    default: *Dst++ = c; return Dst;
    }
}

// The reference: the whole behaviour, one byte at a time. The state is
// what is held, and nothing else: no byte (text), or an at sign and the
// hexadecimal digits after it so far. A carriage return is dropped in
// every state, so one inside a colour code leaves the code whole.
static char* Step(Expander& e, char c, char* Dst) {
    const auto b = static_cast<unsigned char>(c);
    switch (e.HeldLen) {
    case 0: return TextByte(e, c, Dst);
    case 1:
    case 2:  // "@" or "@X": a digit may follow
        if (HexValue(b) >= 0) {
            e.Held[e.HeldLen++] = c;
            return Dst;
        }
        break;
    default:  // "@XY": an at sign closes the colour code
        if (b == '@') {
            e.HeldLen = 0;
            return PutSeq(e, Dst, static_cast<unsigned>(HexValue(e.Held[1]) << 4 | HexValue(e.Held[2])));
        }
        break;
    }
    if (b == CR) return Dst;
    // No colour code after all: what was held is text, and so is b.
    Dst = static_cast<char*>(std::memcpy(Dst, e.Held, e.HeldLen)) + e.HeldLen;
    e.HeldLen = 0;
    return TextByte(e, c, Dst);
}

#ifndef TINT_REFERENCE_ONLY
// The fast route: every speed trick of the expansion is here, and Step
// alone says what the output is.
//
// Precondition: nothing is held (e.HeldLen == 0), the state in which Step
// reads each byte as text. It takes bytes from Src on while that holds and
// returns before an at sign that Step would have to hold for what comes
// after it: fewer than three bytes follow it in view, or a carriage return
// is among them. Until then it gives what Step would:
// - a run of bytes other than at signs and those below 0x0E: Step copies
//   each of them, so the run goes over whole;
// - a line feed, a carriage return or another control byte: Step's own
//   handling of a byte read as text, which holds nothing;
// - "@XY@" with X and Y hexadecimal digits: Step holds three bytes and
//   gives the sequence at the fourth;
// - any other at sign: Step holds it and the digits after it, then at the
//   first other byte (one of the next three, none a carriage return) gives
//   what it held as text and reads that byte as text. The digits are
//   copied as text too, so giving the at sign alone and going on from the
//   next byte comes to the same.
static void ExpandFast(Expander& e, const char*& Src, const char* end, char*& Dst) {
    while (Src < end) {
        CopyUntil<AtOrControl>(Src, end, Dst);
        if (Src == end) break;
        if (*Src != '@') {
            Dst = TextByte(e, *Src++, Dst);
            continue;
        }
        if (end - Src < 4) break;  // Step's to judge
        if (const int attr = ColorCodeValue(std::string_view(Src, ColorCodeSize)); attr >= 0) {
            Dst = PutSeq(e, Dst, static_cast<unsigned>(attr));
            Src += ColorCodeSize;  // the closing at sign is not looked at again
            continue;
        }
        if (Src[1] == CR || Src[2] == CR || Src[3] == CR) break;  // Step's to judge
        *Dst++ = *Src++;
    }
}
#endif

void ExpandBlock(Expander& e, std::string_view in, ByteBuf& out) {
    // A four-byte colour code grows to at most fourteen bytes, a line feed
    // to two; the slack takes the whole words and entries stored past the end.
    Reserve(out, in.size() * 4 + 32);
    // Writing through a local pointer: stores of bytes could otherwise
    // alias out's own fields and force them to be reloaded every time.
    const char* Src = in.data();
    const char* const end = Src + in.size();
    char* Dst = out.Data + out.Size;
    while (Src < end) {
#ifndef TINT_REFERENCE_ONLY
        if (e.HeldLen == 0 && e.Way == Route::Fast) {
            ExpandFast(e, Src, end, Dst);
            if (Src == end) break;
        }
#endif
        Dst = Step(e, *Src++, Dst);
    }
    out.Size = static_cast<std::size_t>(Dst - out.Data);
}

void EndExpansion(Expander& e, ByteBuf& out) {
    Reserve(out, sizeof e.Held);
    Put(out, e.Held, e.HeldLen);
    e.HeldLen = 0;
}

void ExpandText(std::string_view text, ByteBuf& out, Route way, bool ice) {
    Expander e;
    StartExpansion(e, way, ice);
    ExpandBlock(e, text, out);
    EndExpansion(e, out);
}

}  // namespace tint

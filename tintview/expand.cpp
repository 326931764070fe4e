// The expansion, in two routes that give the same bytes. ExpandByte, the
// reference, reads one byte at a time and is the whole behaviour; read it
// to know what the viewer does. ExpandFast holds every speed trick and takes
// only what its precondition shows ExpandByte would do the same with. ExpandBlock
// runs the fast route where it may and ExpandByte for the rest; a build with
// TINT_REFERENCE_ONLY, or an expander started with Route::Reference, runs
// ExpandByte alone.
#include "expand.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "blockscan.h"
#include "cp437.h"
#include "display.h"
#include "textfile.h"

namespace tint {

// One entry of 16 bytes, aligned, so that a whole entry is copied in one
// move: the sequence (at most 14 bytes) in front, its size in the last
// byte.
struct alignas(16) AnsiSeq {
    char Bytes[16];
};
constexpr std::size_t SeqSizeAt = 15;

// ESC[0;(5;)4b;(1;)3fm for one attribute: reset, blink, background, bright,
// foreground. A digit above 7 sets blink (high digit) or bright (low digit).
// For iCE colours the blink bit is a bright background instead:
// ESC[0;10b;(1;)3fm.
static constexpr AnsiSeq MakeSeq(unsigned attr, bool ice) {
    AnsiSeq s{};
    unsigned char n = 0;
    auto put = [&s, &n](char c) { s.Bytes[n++] = c; };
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
    s.Bytes[SeqSizeAt] = static_cast<char>(n);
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
    return Dst + static_cast<unsigned char>(s.Bytes[SeqSizeAt]);
}

static char* PutUtf8(char* Dst, unsigned char b) {
    const Utf8Char& c = TerminalUtf8[b];
    std::memcpy(Dst, c.Bytes, sizeof c.Bytes);
    return Dst + static_cast<unsigned char>(c.Bytes[Utf8SizeAt]);
}

void StartExpansion(Expander& e, Route way, Encoding enc, bool ice) {
    e.HeldLen = 0;
    e.Way = way;
    e.Enc = enc;
    e.Ice = ice;
}

// A byte of text that is no at sign, in the encoding Enc: a line feed
// becomes CR LF, a carriage return is dropped, and every other byte goes
// out copied, or as its character in UTF-8.
template <Encoding Enc>
static char* PlainText(char c, char* Dst) {
    switch (c) {
    case LF: return PutLineEnd(Dst);
    case CR: return Dst;
    default:
        if (Enc == Encoding::Utf8) return PutUtf8(Dst, static_cast<unsigned char>(c));
        *Dst++ = c;
        return Dst;
    }
}

// A byte read as text: an at sign may begin a colour code and is held;
// any other is plain text.
static char* HoldAtOrWrite(Expander& e, char c, char* Dst) {
    if (c == '@') {
        e.Held[0] = c;
        e.HeldLen = 1;
        return Dst;
    }
    return e.Enc == Encoding::Utf8 ? PlainText<Encoding::Utf8>(c, Dst) : PlainText<Encoding::Cp437>(c, Dst);
}

// The reference: the whole behaviour, one byte at a time. The state is
// what is held, and nothing else: no byte (text), or an at sign and the
// hexadecimal digits after it so far. A carriage return is dropped in
// every state, so one inside a colour code leaves the code whole.
static char* ExpandByte(Expander& e, char c, char* Dst) {
    const auto b = static_cast<unsigned char>(c);
    switch (e.HeldLen) {
    case 0: return HoldAtOrWrite(e, c, Dst);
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
    // No colour code after all: what was held is text, and so is b. The
    // held bytes are ASCII, their own character in UTF-8 too.
    Dst = static_cast<char*>(std::memcpy(Dst, e.Held, e.HeldLen)) + e.HeldLen;
    e.HeldLen = 0;
    return HoldAtOrWrite(e, c, Dst);
}

#ifndef TINT_REFERENCE_ONLY
// Where a byte as a colour code's high and low digit puts the code's entry
// in SeqTable, or NoDigit for a byte that is no hexadecimal digit: the two
// or'd together are the entry's offset, or at least NoDigit when either
// byte is no digit. A carriage return is marked too (CrMark), so the
// digits need no second look when there is no code. Kept with a copy of
// SeqTable, so that one base reaches both; the iCE half of the copy lies
// NoDigit bytes further on.
constexpr unsigned SeqSize = sizeof(AnsiSeq), NoDigit = 256 * SeqSize, CrMark = 2 * NoDigit;
struct CodeTables {
    std::array<AnsiSeq, 512> Seqs;
    unsigned High[256], Low[256];
};
static constexpr CodeTables Codes = [] {
    CodeTables t{};
    t.Seqs = SeqTable;
    for (unsigned c = 0; c < 256; ++c) {
        const int v = HexValue(static_cast<unsigned char>(c));
        const auto d = static_cast<unsigned>(v);
        t.High[c] = v < 0 ? NoDigit : d * 16 * SeqSize;
        t.Low[c] = v < 0 ? NoDigit : d * SeqSize;
        if (c == static_cast<unsigned char>(CR)) t.High[c] = t.Low[c] = NoDigit | CrMark;
    }
    return t;
}();

// A colour code at Src, wholly in view, taken: its sequence written to Dst
// and Src past it; false, with nothing taken, for anything else. The at
// signs at both its ends are looked at in one load of four bytes
// (CodeFrame). seqs is where the sequences of the expander's colours begin
// in Codes (its iCE half, with iCE colours).
[[gnu::always_inline]] static inline bool TakeCode(const char* seqs, const char*& Src, char*& Dst) {
    std::uint32_t w;
    std::memcpy(&w, Src, sizeof w);
    if ((w & CodeFrame) != CodeFramedBy) return false;
    const unsigned at = Codes.High[static_cast<unsigned char>(Src[1])] | Codes.Low[static_cast<unsigned char>(Src[2])];
    if (at >= NoDigit) return false;
    // at is a byte offset into the whole table, not into one entry
    const char* const seq = seqs + at;
    std::memcpy(Dst, seq, sizeof(AnsiSeq));
    Dst += static_cast<unsigned char>(seq[SeqSizeAt]);
    Src += ColorCodeSize;  // the closing at sign is not looked at again
    return true;
}

// The byte at Src that stopped the copy of text, and what follows from it;
// false, with nothing taken, for an at sign that is ExpandByte's to judge. With
// InView the caller has made sure that a colour code at Src is wholly in
// view and has tried TakeCode there first (most stops are a colour code),
// so no bound is looked at and no code looked for. seqs is as for
// TakeCode: the expander itself is not read here, so the stores of bytes
// through Dst, which could alias it, do not make it be read again each
// time.
template <Encoding Enc, bool InView>
[[gnu::always_inline]] static inline bool TakeStop(const char* seqs, const char*& Src, const char* end, char*& Dst) {
    auto b = static_cast<unsigned char>(*Src);
    if (b == '@') {
        if (!InView) {
            if (end - Src < 4) return false;
            if (TakeCode(seqs, Src, Dst)) return true;
        }
        // No colour code: ExpandByte holds the at sign and the digits after it
        // until another byte, and gives them as text there but for a
        // carriage return, which it drops in the middle of the code.
        const unsigned at =
            Codes.High[static_cast<unsigned char>(Src[1])] | Codes.Low[static_cast<unsigned char>(Src[2])];
        if ((at & CrMark) != 0 || Src[3] == CR) return false;
        *Dst++ = *Src++;
        return true;
    }
    if (b == CR) {
        if ((InView || end - Src >= 2) && Src[1] == LF) {
            Dst = PutLineEnd(Dst);
            Src += 2;
        } else {
            ++Src;
        }
        return true;
    }
    if (Enc == Encoding::Utf8 && b >= 0x80) {
        do {
            Dst = PutUtf8(Dst, b);
        } while (++Src < end && (b = static_cast<unsigned char>(*Src)) >= 0x80);
        return true;
    }
    // Any other byte is plain text to ExpandByte.
    Dst = PlainText<Enc>(*Src++, Dst);
    return true;
}

// One step of the copy of text: StepSize bytes from Src stored at Dst, and
// which of them stop the copy and which are at signs, one bit a byte, the
// first byte lowest, with a bit for the byte after the step set in both
// (the step's end). Bits above the lowest may be set for bytes that are
// neither (the portable word test), which costs a look and changes
// nothing: TakeStop takes any byte as ExpandByte would.
struct StepBits {
    unsigned Stops, Ats;
};
#ifdef TINT_SSE2_SCAN
constexpr std::ptrdiff_t StepSize = 16;
template <typename Stop>
static StepBits StoreStep(const char* Src, char* Dst) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Src));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Dst), v);
    const auto ats = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('@'))));
    return {static_cast<unsigned>(Stop::Mask(v)) | 1u << StepSize, ats | 1u << StepSize};
}
#else
constexpr std::ptrdiff_t StepSize = 8;
template <typename Stop>
static StepBits StoreStep(const char* Src, char* Dst) {
    unsigned long long w;
    std::memcpy(&w, Src, 8);
    std::memcpy(Dst, &w, 8);
    const unsigned long long at = w ^ 0x4040404040404040ULL;  // at signs become zero bytes
    return {TopBits(Stop::Word(w)) | 1u << StepSize, TopBits((at - 0x0101010101010101ULL) & ~at) | 1u << StepSize};
}
#endif

// The bytes from 16 on of a run of n from Src to Dst, sixteen at a time
// (whole ones: the caller has room for them). Kept out of the loop that
// calls it, which it would crowd: runs of text this long are rare.
[[gnu::noinline]] static void CopyRest(const char* Src, std::size_t n, char* Dst) {
    for (std::size_t i = 16; i < n; i += 16) Copy16(Src + i, Dst + i);
}

// Each byte as text goes out in UTF-8, as ExpandByte writes it when nothing is
// held: a line feed as CR LF, a carriage return as nothing, every other
// byte as its character (an at sign too, but the fast route gives those
// to TakeStop).
static constexpr std::array<Utf8Char, 256> TextUtf8 = [] {
    std::array<Utf8Char, 256> t = TerminalUtf8;
    t[static_cast<unsigned char>(LF)] = Utf8Char{{CR, LF, 0, 2}};
    t[static_cast<unsigned char>(CR)] = Utf8Char{};
    return t;
}();

static char* PutText(char* Dst, unsigned char b) {
    const Utf8Char& c = TextUtf8[b];
    std::memcpy(Dst, c.Bytes, sizeof c.Bytes);
    return Dst + static_cast<unsigned char>(c.Bytes[Utf8SizeAt]);
}

// The bytes from Src to at, none an at sign, through TextUtf8, TextAtOnce
// at a time whatever the run's length, so that a short run's end costs no
// branch: Dst is then set to the end of what the run's own bytes wrote.
// What the bytes past the run wrote is written over later; they are in
// view, as a run ends within its step.
constexpr unsigned TextAtOnce = 4;
static void PutTextRun(const char* Src, const char* at, char*& Dst) {
    for (;;) {
        char* ends[TextAtOnce + 1];
        ends[0] = Dst;
        for (unsigned j = 0; j < TextAtOnce; ++j) ends[j + 1] = PutText(ends[j], static_cast<unsigned char>(Src[j]));
        const auto n = static_cast<std::size_t>(at - Src);
        if (n <= TextAtOnce) {
            Dst = ends[n];
            return;
        }
        Dst = ends[TextAtOnce];
        Src += TextAtOnce;
    }
}

// The fast route: every speed trick of the expansion is here, and ExpandByte
// alone says what the output is. Enc is e.Enc and Ice e.Ice, fixed for the
// loop: with Ice fixed, the sequences lie at a fixed offset from the tables
// of digits, so a colour code's entry is reached from one base.
//
// Precondition: nothing is held (e.HeldLen == 0), the state in which ExpandByte
// reads each byte as text. It takes bytes from Src on while that holds and
// returns before an at sign that ExpandByte would have to hold for what comes
// after it: fewer than three bytes follow it in view, or a carriage return
// is among them. Until then it gives what ExpandByte would:
// - a run of bytes that Stop lets through (no at sign, no byte below
//   0x0E, and in UTF-8 only printable ASCII): ExpandByte copies each of them,
//   so the run goes over whole;
// - a carriage return: ExpandByte drops it, and a line feed straight after it
//   is written as CR LF, as ExpandByte writes every line feed;
// - a line feed or another byte read as text: ExpandByte's own handling, which
//   holds nothing; in UTF-8 the bytes up to the next at sign go out
//   through TextUtf8, which writes each as ExpandByte does;
// - "@XY@" with X and Y hexadecimal digits: ExpandByte holds three bytes and
//   gives the sequence at the fourth;
// - any other at sign: ExpandByte holds it and the digits after it, then at the
//   first other byte (one of the next three, none a carriage return) gives
//   what it held as text and reads that byte as text. The digits are
//   copied as text too (they are ASCII, their own character in UTF-8), so
//   giving the at sign alone and going on from the next byte comes to the
//   same.
//
// Kept out of line, with Src and Dst its own until it returns them: the
// loops' registers are then its own business, whatever calls it (the
// whole program is optimised at once), and no store through Dst can be
// taken to change them.
struct FastEnds {
    const char* Src;
    char* Dst;
};
template <Encoding Enc, bool Ice>
[[gnu::noinline]] static FastEnds ExpandFast(const char* Src, const char* end, char* Dst) {
    using Stop = std::conditional_t<Enc == Encoding::Utf8, AtOrNonAscii, AtOrControl>;
    const char* const seqs = reinterpret_cast<const char*>(Codes.Seqs.data()) + (Ice ? NoDigit : 0);
    // In CP437, while two blocks are in view, the stops of a block are found
    // once, and the loop goes from stop to stop by the bits, shifted along
    // with Src: no look at the text waits on where the last stop was. Each
    // run before a stop is copied sixteen bytes at a time. The block's last
    // byte is made a stop, so that the loop ends at it or past it (a colour
    // code it starts reaches into the next block): its bit is shifted out
    // just when Src passes it, and the block's bits are then all gone.
    // TakeStop takes a byte that is no stop as text, as ExpandByte does.
    if (Enc == Encoding::Cp437) {
        while (end - Src >= 2 * BlockSize) {
            std::uint64_t stops = BlockStops<Stop>(Src) | std::uint64_t{1} << (BlockSize - 1);
            do {
                const unsigned k = static_cast<unsigned>(__builtin_ctzll(stops));
                Copy16(Src, Dst);
                if (k > 16) [[unlikely]]
                    CopyRest(Src, k, Dst);
                Src += k;
                Dst += k;
                stops >>= k;
                if (TakeCode(seqs, Src, Dst)) {
                    stops >>= ColorCodeSize;
                    continue;
                }
                const char* p = Src;
                if (!TakeStop<Enc, true>(seqs, p, end, Dst)) return {p, Dst};
                stops >>= p - Src;  // one byte or two
                Src = p;
            } while (stops != 0);
        }
    }
    // While two steps are in view, a colour code at any byte of the first
    // is wholly in view: the loop looks at no other bound. Each step ends
    // at its first stop, or copies the whole step.
    if (end - Src >= 2 * StepSize) {
        const char* const last = end - 2 * StepSize;
        while (Src <= last) {
            const StepBits bits = StoreStep<Stop>(Src, Dst);
            const auto k = static_cast<unsigned>(__builtin_ctz(bits.Stops));
            Src += k;
            Dst += k;
            if (k == StepSize) continue;
            if (Enc == Encoding::Utf8) {
                // The bytes up to the step's first at sign, or its end.
                const auto m = static_cast<unsigned>(__builtin_ctz(bits.Ats));
                const char* const at = Src - k + m;
                PutTextRun(Src, at, Dst);
                Src = at;
                if (m == StepSize) continue;
            }
            if (!TakeCode(seqs, Src, Dst) && !TakeStop<Enc, true>(seqs, Src, end, Dst)) return {Src, Dst};
        }
    }
    while (Src < end) {
        CopyUntil<Stop>(Src, end, Dst);
        if (Src == end || !TakeStop<Enc, false>(seqs, Src, end, Dst)) break;
    }
    return {Src, Dst};
}

// The fast route for the expander's encoding and colours.
static void ExpandFast(const Expander& e, const char*& Src, const char* end, char*& Dst) {
    FastEnds r{};
    if (e.Enc == Encoding::Utf8) {
        r = e.Ice ? ExpandFast<Encoding::Utf8, true>(Src, end, Dst) : ExpandFast<Encoding::Utf8, false>(Src, end, Dst);
    } else {
        r = e.Ice ? ExpandFast<Encoding::Cp437, true>(Src, end, Dst)
                  : ExpandFast<Encoding::Cp437, false>(Src, end, Dst);
    }
    Src = r.Src;
    Dst = r.Dst;
}
#endif

void ExpandBlock(Expander& e, std::string_view in, ByteBuf& out) {
    // A four-byte colour code grows to at most fourteen bytes, a line feed
    // to two, a byte in UTF-8 to three; the slack takes what an earlier
    // block left held and the whole words and entries stored past the end.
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
        Dst = ExpandByte(e, *Src++, Dst);
    }
    out.Size = static_cast<std::size_t>(Dst - out.Data);
}

void EndExpansion(Expander& e, ByteBuf& out) {
    Reserve(out, sizeof e.Held);
    Put(out, e.Held, e.HeldLen);
    e.HeldLen = 0;
}

void ExpandText(std::string_view text, ByteBuf& out, Route way, Encoding enc, bool ice) {
    Expander e;
    StartExpansion(e, way, enc, ice);
    ExpandBlock(e, text, out);
    EndExpansion(e, out);
}

}  // namespace tint

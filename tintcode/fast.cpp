// The fast route: what real art is mostly made of, taken in large steps.
// It runs only in the Text state and consumes only input for which the
// byte-by-byte scanner (convert.cpp) would do exactly the same, as each
// case below shows; everything else it hands back at the byte where it
// stopped. Tests and fuzzers check the two against each other.
#include <cstring>

#include "scan.h"

namespace tint {

// What a sequence in view is made of: the index of its final byte in the
// bytes after the bracket (at most MaxHead), or SeqView when there is none
// in view or a byte before it is not a parameter or intermediate byte
// (0x20-0x3F: so no CR, LF or ESC either); and its key, the bytes up to the
// final byte.
inline constexpr unsigned SeqView = MaxHead + 1;
static_assert(SeqView == 8, "a sequence in view is one 64-bit word");

struct SeqInView {
    unsigned Final;
    std::uint64_t Key;
};
static SeqInView FindFinal(const char* in) {
    std::uint64_t w;
    std::memcpy(&w, in, 8);
    // Nonzero in each byte outside 0x20-0x3F, then its top bit set.
    const std::uint64_t other = (w & 0xE0E0E0E0E0E0E0E0ULL) ^ 0x2020202020202020ULL;
    const std::uint64_t flags =
        (((other & 0x7F7F7F7F7F7F7F7FULL) + 0x7F7F7F7F7F7F7F7FULL) | other) & 0x8080808080808080ULL;
    if (flags == 0) return {SeqView, 0};
    const auto k = static_cast<unsigned>(__builtin_ctzll(flags) >> 3);
    if (!IsFinal(static_cast<unsigned char>(in[k]))) return {SeqView, 0};
    return {k, w & (~std::uint64_t{0} >> (56 - 8 * k))};
}

// The key of the sequence at in up to its first byte of 0x40-0x7F or
// 0xC0-0xFF, unchecked: it finds a memo only when that byte is the final
// byte of a colour sequence read before, as the memo holds no other keys.
// 0 when there is no such byte in view.
static std::uint64_t QuickKey(const char* in) {
    std::uint64_t w;
    std::memcpy(&w, in, 8);
    const std::uint64_t flags = w & 0x4040404040404040ULL;
    if (flags == 0) return 0;
    return w & (~std::uint64_t{0} >> (62 - __builtin_ctzll(flags)));  // bytes 0 to k
}

// Real art repeats a few dozen colour sequences thousands of times, so
// the effect of a short one that gave no warning is remembered, keyed by
// its bytes after the bracket, final byte included. Bold before it can only
// decide the bright bit a 30-37 or 39 sets, and Bold after it. So the memo
// works on the colour with Bold as bit 8 (BoldAttr): that becomes
// Attr & Keep | Set[Bold before].
inline constexpr unsigned BoldAttr = 0x100;
static Converter::Memo& MemoOf(Converter& c, std::uint64_t key) { return c.Memos[(key * 0x9E3779B97F4A7C15ULL) >> 55]; }

// The output the fast route may write for the input left, with no check
// per step: a text byte as one byte, a line feed as two, a colour sequence
// (three bytes or more) as a four-byte colour code; a cursor forward checks
// again after itself.
static std::size_t Room(const char* Src, const char* end) {
    return 2 * static_cast<std::size_t>(end - Src) + MaxStepOutput;
}

template <bool Utf8>
static const char* Run(Converter& c, const char* Src, const char* end) {
    assert(c.State == ScanState::Text);
    // After a copied ESC, the scanner sees to what may follow it.
    if (EndsInEsc(c) && ActsAfterEsc(static_cast<unsigned char>(*Src))) return Src;
    const char* const begin = Src;
    if (end - Src > static_cast<std::ptrdiff_t>(FastSpan)) end = Src + FastSpan;
    if (c.CodeCount > CodeCap - CodeRoom) TrimCodes(c);  // room for CodeRoom more
    Reserve(c.Out, Room(Src, end));
    // Locals: stores of bytes through Dst could otherwise alias these
    // fields and force them to be reloaded every time. The scanner's own
    // fields are set from them before anything of the scanner's is called.
    char* Dst = c.Out.Data + c.Out.Size;
    unsigned Attr = c.Color | (c.Bold ? BoldAttr : 0);
    bool Fresh = c.RowFresh;
    std::uint64_t* Slot = c.Codes + c.CodeCount;
    const std::uint64_t Handed = c.Handed;
    auto sync = [&] {
        c.Out.Size = static_cast<std::size_t>(Dst - c.Out.Data);
        c.Color = Attr & 0xFF;
        c.Bold = (Attr & BoldAttr) != 0;
        c.RowFresh = Fresh;
        c.CodeCount = static_cast<std::size_t>(Slot - c.Codes);
    };
    // Where the colour code at Dst starts, counted from the start of the
    // output: Dst less Base.
    const char* Base = c.Out.Data - Handed;
    auto noteCode = [&] { *Slot++ = static_cast<std::uint64_t>(Dst - Base); };
    while (Src < end) {
        const auto b = static_cast<unsigned char>(*Src);
        if (b >= 0x20 && (!Utf8 || b < 0x80)) {
            // Text, the upper half included unless it is UTF-8: each byte a
            // character, as the scanner appends it.
            if constexpr (Utf8) {
                CopyUntil<ControlOrHighBytes>(Src, end, Dst);
            } else {
                CopyUntil<ControlBytes>(Src, end, Dst);
            }
            Fresh = false;
            continue;
        }
        if (b != ESC) {
            if (b == LF) {  // as the scanner has it in Text
                Dst = PutLineEnd(Dst);
                ++Src;
                sync();
                EndOfLine(c);
                Fresh = c.RowFresh;
                continue;
            }
            if (b != CR) break;
            ++Src;  // dropped, as in every state
            continue;
        }
        // ESC [ and a sequence whose bytes after the bracket and final byte
        // are all in view, padded with zeros near the end of the block: a
        // zero is no final byte and no parameter byte, so it finds nothing.
        const char* h = Src + 2;
        char padded[SeqView];
        if (end - h >= static_cast<std::ptrdiff_t>(SeqView)) [[likely]] {
            if (Src[1] != '[') break;
        } else {
            if (end - Src < 3 || Src[1] != '[') break;
            std::memset(padded, 0, SeqView);
            std::memcpy(padded, h, static_cast<std::size_t>(end - h));
            h = padded;
        }
        // A colour sequence met before: the scanner would read the same
        // bytes and reach the same colour, without a warning, as only such
        // sequences are kept.
        if (const std::uint64_t key = QuickKey(h)) {
            if (const Converter::Memo& m = MemoOf(c, key); m.Key == key) {
                Attr = (Attr & m.Keep) | m.Set[Attr >> 8];
                noteCode();
                FormatColorCode(Attr, Dst);
                Dst += ColorCodeSize;
                Src += 2 + m.Size;
                continue;
            }
        }
        const SeqInView seq = FindFinal(h);
        if (seq.Final == SeqView) break;
        const auto* head = reinterpret_cast<const unsigned char*>(h);
        const unsigned char F = head[seq.Final];
        if (F == FinalColor) {
            // The scanner holds these bytes (no more than MaxHead), meets
            // the m and reads them with WholeSeq: done here too.
            sync();
            c.SeqWarned = false;
            WholeSeq(c, head, seq.Final, F);
            if (const ColorParser& p = c.Parser; !c.SeqWarned) {
                const unsigned fromBold = p.BrightFromBold ? BrightBit : 0;
                const unsigned boldKeep = p.BoldFromInput ? BoldAttr : 0;
                const unsigned set = (p.Set & ~fromBold) | (p.Bold && !boldKeep ? BoldAttr : 0);
                MemoOf(c, seq.Key) = {seq.Key,
                                      static_cast<std::uint16_t>((p.Keep & ~fromBold) | boldKeep),
                                      {static_cast<std::uint16_t>(set), static_cast<std::uint16_t>(set | fromBold)},
                                      static_cast<unsigned char>(seq.Final + 1)};
            }
            Src += 2 + seq.Final + 1;
            Attr = c.Color | (c.Bold ? BoldAttr : 0);
            Slot = c.Codes + c.CodeCount;
            Dst = c.Out.Data + c.Out.Size;
            Base = c.Out.Data - Handed;
            // One that wrote nothing may leave a copied ESC at the end.
            if (c.Msgs.Size >= c.MsgHighWater || EndsInEsc(c)) break;
            continue;
        }
        if (F == FinalForward && IsCursorMove(seq.Final)) {
            // The cursor move art makes most, read as ReadFixed reads it and
            // written as the scanner writes it.
            const int count = CursorCount(head, seq.Final);
            noteCode();
            Dst = PutCursorForward(Dst, count, Attr & 0xFF);
            Dst -= ColorCodeSize;
            noteCode();
            Dst += ColorCodeSize;
            if (count > 0) Fresh = false;
            c.Moved = static_cast<std::uint64_t>(Dst - Base);  // as the scanner notes a move
            Src += 2 + seq.Final + 1;
            const auto size = static_cast<std::size_t>(Dst - c.Out.Data);
            if (c.Out.Cap - size < Room(Src, end) || size >= c.OutHighWater) {
                sync();
                if (size >= c.OutHighWater) break;
                Reserve(c.Out, Room(Src, end));
                Dst = c.Out.Data + c.Out.Size;
                Base = c.Out.Data - Handed;
            }
            continue;
        }
        break;  // every other sequence goes byte by byte
    }
    sync();
    // What the scanner notes after each byte it consumes.
    for (const char* p = Src; p > begin;) {
        if (*--p != CR) {
            c.LineStart = *p == LF;
            c.Begun = true;
            break;
        }
    }
    return Src;
}

const char* FastRoute(Converter& c, const char* Src, const char* end) {
    return c.Utf8 ? Run<true>(c, Src, end) : Run<false>(c, Src, end);
}

}  // namespace tint

// The fast route: what real art is mostly made of, taken in large steps.
// It runs only in the Text state and consumes only input for which the
// byte-by-byte scanner (convert.cpp) would do exactly the same, as each
// case below shows; everything else it hands back at the byte where it
// stopped. Tests and fuzzers check the two against each other.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "scan.h"

namespace tint {

// A sequence is read whole when its final byte is among the SeqView bytes
// after the bracket and every byte before it is a parameter or
// intermediate byte (0x20-0x3F: so no CR, LF or ESC either); it is
// remembered when its bytes, final byte included, fit in a memo key.
inline constexpr unsigned SeqView = 32;
static_assert(SeqView - 1 <= MaxSeqKept, "a sequence read whole is one the scanner keeps whole");
// What one step of the fast route may read: a sequence's ESC, bracket and
// SeqView bytes, and the first sixteen bytes of the text after them.
inline constexpr std::size_t RunView = 16;
inline constexpr std::size_t StepView = 2 + SeqView + RunView;

static std::uint64_t Word(const char* in) {
    std::uint64_t w;
    std::memcpy(&w, in, 8);
    return w;
}

// The index of the final byte in the bytes after the bracket at in, or
// SeqView when there is none in view or a byte before it is not a
// parameter or intermediate byte.
static unsigned FindFinal(const char* in) {
    for (unsigned at = 0; at < SeqView; at += 8) {
        const std::uint64_t w = Word(in + at);
        // Nonzero in each byte outside 0x20-0x3F, then its top bit set.
        const std::uint64_t other = (w & 0xE0E0E0E0E0E0E0E0ULL) ^ 0x2020202020202020ULL;
        const std::uint64_t flags =
            (((other & 0x7F7F7F7F7F7F7F7FULL) + 0x7F7F7F7F7F7F7F7FULL) | other) & 0x8080808080808080ULL;
        if (flags == 0) continue;
        const unsigned k = at + static_cast<unsigned>(__builtin_ctzll(flags) >> 3);
        return IsFinal(static_cast<unsigned char>(in[k])) ? k : SeqView;
    }
    return SeqView;
}

// A memo's key: the bytes after the bracket up to the first of 0x40-0x7F or
// 0xC0-0xFF, at most MemoKeyBytes of them, zeros after.
struct MemoKey {
    std::uint64_t Lo, Hi;
};
// The bytes of w up to its lowest byte with the bit of flags set, that one
// included.
static std::uint64_t UpTo(std::uint64_t w, std::uint64_t flags) {
    // flags ^ (flags - 1) sets the bits up to it, and one more makes whole
    // bytes of them.
    return w & (((flags ^ (flags - 1)) << 1) | 1);
}
// The key of the bytes at h: false when none of the first MemoKeyBytes
// ends it.
inline constexpr std::uint64_t Bit6 = 0x4040404040404040ULL;
static bool KeyOf(const char* h, MemoKey& k) {
    static_assert(MemoKeyBytes == 16, "a key is two words");
    const std::uint64_t lo = Word(h);
    if (const std::uint64_t flags = lo & Bit6) {
        k = {UpTo(lo, flags), 0};
        return true;
    }
    const std::uint64_t hi = Word(h + 8);
    const std::uint64_t flags = hi & Bit6;
    k = {lo, UpTo(hi, flags)};
    return flags != 0;
}

// Real art repeats a few dozen colour sequences and cursor forwards
// thousands of times, so each one read whole is remembered, keyed by its
// bytes after the bracket, final byte included, when nothing but those
// bytes decides what it does. A cursor forward's effect is
// CursorForward's, of the count its bytes give, kept. Of a colour
// sequence, Bold before it can only decide the bright bit a 30-37 or 39
// sets, and Bold after it. So the memo works on the colour with Bold as bit
// 8 (BoldAttr): that becomes Attr & Keep | Set[Bold before]. A sequence
// the colour parser read with warnings (one it does not know, or a colour
// with a parameter it does not know) is remembered with them: they, and
// all that it does, follow from its bytes alone.
inline constexpr unsigned BoldAttr = 0x100;
// A key of eight bytes or fewer is its first word alone, with 0 as the
// second, and is hashed as that word.
static SeqMemoSet& SetOf(Converter& c, const MemoKey& k) {
    return c.Memos[((k.Lo ^ (k.Hi * 0xC2B2AE3D27D4EB4FULL)) * 0x9E3779B97F4A7C15ULL) >> MemoShift];
}
// The memo of a sequence whose key is longer than eight bytes, as
// FindMemo below finds it, if any.
// Its ways are compared as a short key's are.
[[gnu::noinline]] static const SeqMemo* FindLongMemo(Converter& c, const char* h) {
    MemoKey k;
    if (!KeyOf(h, k)) return nullptr;
    const SeqMemoSet& set = SetOf(c, k);
    const bool second = ((set.Way[0].Key[0] ^ k.Lo) | (set.Way[0].Key[1] ^ k.Hi)) != 0;
    const SeqMemo& way = set.Way[second ? 1 : 0];
    return ((way.Key[0] ^ k.Lo) | (way.Key[1] ^ k.Hi)) == 0 ? &way : nullptr;
}
// The memo of the sequence whose bytes after the bracket are at h, if any.
// Its key is unchecked: it finds a memo only when the byte that ends it is
// the final byte of a sequence read before, as the memo holds no other
// keys. The first word of a key of eight bytes or fewer has a byte with
// bit 6 set, that of a longer one none: so the first word tells a short
// key from every other.
[[gnu::always_inline]] inline const SeqMemo* FindMemo(Converter& c, const char* h) {
    const std::uint64_t lo = Word(h);
    if (const std::uint64_t flags = lo & Bit6) [[likely]] {
        const std::uint64_t key = UpTo(lo, flags);
        // The way that holds it picked with no branch: which way a
        // sequence is in follows no pattern.
        static_assert(MemoWays == 2, "two ways");
        const SeqMemo* const first = SetOf(c, {key, 0}).Way;
        const SeqMemo* const way = first + static_cast<std::size_t>(first->Key[0] != key);
        return way->Key[0] == key ? way : nullptr;
    }
    return FindLongMemo(c, h);
}

// The newest goes first; the oldest of the set goes.
static void Remember(Converter& c, const MemoKey& k, SeqMemo m) {
    m.Key[0] = k.Lo;
    m.Key[1] = k.Hi;
    SeqMemoSet& set = SetOf(c, k);
    for (std::size_t i = MemoWays - 1; i > 0; --i) set.Way[i] = set.Way[i - 1];
    set.Way[0] = m;
}

// What the parser left of a colour sequence that ended in m, as its memo.
static SeqMemo ColorMemo(const ColorParser& p, unsigned length) {
    const unsigned fromBold = p.BrightFromBold ? BrightBit : 0;
    const unsigned boldKeep = p.BoldFromInput ? BoldAttr : 0;
    const unsigned set = (p.Set & ~fromBold) | (p.Bold && !boldKeep ? BoldAttr : 0);
    SeqMemo m{};
    m.Keep = static_cast<std::uint16_t>((p.Keep & ~fromBold) | boldKeep);
    m.Set[0] = static_cast<std::uint16_t>(set);
    m.Set[1] = static_cast<std::uint16_t>(set | fromBold);
    m.Length = static_cast<unsigned char>(length);
    m.Kind = MemoKind::Color;
    m.Codes = 1;
    return m;
}

// A cursor forward read as f, as CursorForward writes it, as its memo:
// the colour kept whole, spaces only for a positive count.
static SeqMemo ForwardMemo(const Fixed& f, unsigned length) {
    const int num = f.A;
    SeqMemo m{};
    m.Keep = 0xFF | BoldAttr;
    m.Length = static_cast<unsigned char>(length);
    m.Kind = num > 16 ? MemoKind::LongForward : MemoKind::Forward;
    m.Lead = ColorCodeSize;
    m.Spaces = static_cast<std::uint16_t>(num > 0 ? num : 0);
    m.Codes = 2;
    return m;
}

// The output the fast route may write for the input left, with no check
// per step: a text byte as one byte, a line feed as two, a colour sequence
// (three bytes or more) as a four-byte colour code, and room for one step
// of the scanner's more; after any other sequence it checks again.
static std::size_t Room(const char* Src, const char* end) {
    return 2 * static_cast<std::size_t>(end - Src) + MaxStepOutput;
}

// The converter's fields that text, line ends and remembered sequences
// change are held in locals while the fast route runs: the write position, the
// colour with Bold as BoldAttr, and whether the row is fresh. Stores of bytes through it could
// otherwise alias the fields and force them to be reloaded at every step.
// Everything else the route does goes through the scanner's own functions,
// with the fields stored first and loaded again after.
static unsigned AttrOf(const Converter& c) { return c.Color | (c.Bold ? BoldAttr : 0); }
static void PutAttr(Converter& c, unsigned attr) {
    c.Color = attr & 0xFF;
    c.Bold = (attr & BoldAttr) != 0;
}

// The ways the fast route finds its stops (ScanPath): the block's stops,
// and whether a run of text is copied with SSE2.
struct WordScan {
    template <typename Stop>
    static std::uint64_t Block(const char* src) {
        return BlockStopBitsWords<Stop>(src);
    }
    static constexpr bool Sse2 = false;
};
#ifdef TINT_SSE2_SCAN
struct Sse2Scan {
    template <typename Stop>
    static std::uint64_t Block(const char* src) {
        return BlockStopBitsSse2<Stop>(src);
    }
    static constexpr bool Sse2 = true;
};
#endif
#ifdef TINT_AVX2_SCAN
struct Avx2Scan {
    template <typename Stop>
    [[gnu::target("avx2")]] static std::uint64_t Block(const char* src) {
        return BlockStopBitsAvx2<Stop>(src);
    }
    static constexpr bool Sse2 = true;
};
#endif

// A run of text, copied as CopyUntil copies it, whose first RunView bytes
// are in view: its first step needs no check. The run may be empty, a stop
// at src: its sixteen bytes are stored all the same, past the end of the
// output (the room has them), and the step is a length, with no branch on
// whether text follows a sequence. Without Sse2, as CopyWordsUntil copies
// it.
template <typename Stop, bool Sse2>
[[gnu::always_inline]] inline void CopyRun(const char*& src, const char* end, char*& dst) {
#ifdef TINT_SSE2_SCAN
    if constexpr (!Sse2) {
        CopyWordsUntil<Stop>(src, end, dst);
        return;
    }
    static_assert(RunView == 16, "one step of sixteen bytes");
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
    if (const auto hit = static_cast<unsigned>(Stop::Mask(v))) {
        const auto n = static_cast<unsigned>(__builtin_ctz(hit));
        src += n;
        dst += n;
        return;
    }
    src += 16;  // a long run: on as CopyUntil goes
    dst += 16;
    CopyUntil<Stop>(src, end, dst);
#else
    CopyWordsUntil<Stop>(src, end, dst);
#endif
}

// Whether the bytes at s are ESC [, read as one two-byte word.
inline constexpr std::uint16_t SeqOpener =
    std::endian::native == std::endian::little ? ESC | CsiOpener << 8 : ESC << 8 | CsiOpener;
static bool OpensSeq(const char* s) {
    std::uint16_t two;
    std::memcpy(&two, s, 2);
    return two == SeqOpener;
}

// Where Steps ended, and whether it stopped for the scanner or for the
// caller (at a byte the scanner must take, or once output waits) rather
// than at its stop.
struct StepsEnd {
    const char* At;
    bool Stopped;
};

// A remembered sequence that warned, its bytes after the bracket at h: its
// warnings again, then what WholeSeq does after the colour parser has read
// it, through the same functions. Kept out of line, as it is rare beside
// the colours; the fast route's locals are stored before and loaded after.
[[gnu::noinline]] static void WarnedAgain(Converter& c, const SeqMemo& m, const unsigned char* h) {
    for (unsigned i = 0; i < (m.Warns & ~MemoWroteCode); ++i)
        WarnByte(c, (m.Warn[i] & 0x80) != 0 ? InvalidParam : InvalidSeq, m.Warn[i] & 0x7F);
    const unsigned n = m.Length - 3u;
    const unsigned char F = h[n];
    if (F == FinalColor) {  // as Commit and then, where it did, AppendColorCode
        const unsigned before = AttrOf(c);
        PutAttr(c, (before & m.Keep) | m.Set[before >> 8]);
        if ((m.Warns & MemoWroteCode) != 0) AppendColorCode(c);
        AskRender(c, h, n, before & 0xFF, (before & BoldAttr) != 0);
    }
    SeqEnded(c, F, h, n);
}

// What WholeSeq did with the colour parser's reading of a sequence that
// warned, as its memo, the warnings as SeqWarns has them: false when it
// cannot be remembered (too many warnings, or another kind).
static bool WarnedMemo(const Converter& c, unsigned length, bool wroteCode, SeqMemo& m) {
    if (c.SeqWarnCount > MemoWarnings) return false;
    m = ColorMemo(c.Parser, length);
    m.Kind = MemoKind::Warned;
    m.Warns = static_cast<unsigned char>(c.SeqWarnCount | (wroteCode ? MemoWroteCode : 0));
    std::memcpy(m.Warn, c.SeqWarns, sizeof m.Warn);
    return true;
}

// Loaded from memory, not made again in a register the loop needs.
alignas(16) static const
    char SixteenSpaces[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

// A remembered colour or cursor forward, written by its lengths whatever
// it is: a forward's code of the default colour and sixteen spaces are
// stored for either (a colour writes over them), then the code of the
// colour after it, as AppendColorCode and CursorForward write them, each
// code noted. Which of the two a sequence is follows no pattern, so
// nothing here branches on it; a forward of more than sixteen spaces is
// rare, and taken only where Long is set (the block's loop leaves a
// LongForward to the general step). The memo's fields are read before the
// first store, which could otherwise alias them.
template <bool Long>
[[gnu::always_inline]] inline void PutRemembered(WritePos& p, unsigned& attr, const SeqMemo& m, std::size_t& drawn,
                                                 std::uint64_t* moved) {
    const unsigned lead = m.Lead, spaces = m.Spaces, codes = m.Codes;
    attr = (attr & m.Keep) | m.Set[attr >> 8];
    FormatColorCode(DefaultColor, p.Dst);
    char* const at = p.Dst + lead;
    std::memcpy(at, SixteenSpaces, 16);
    if (Long && spaces > 16) [[unlikely]]
        for (unsigned i = 16; i < spaces; i += 16) std::memcpy(at + i, SixteenSpaces, 16);
    char* const code = at + spaces;
    const std::uint64_t start = static_cast<std::uint64_t>(p.Dst - p.Base);
    const std::uint64_t codeAt = start + lead + spaces;
    p.Slot[0] = start;
    p.Slot[1] = codeAt;
    p.Slot += codes;
    FormatColorCode(attr & 0xFF, code);
    p.Dst = code + ColorCodeSize;
    drawn |= spaces;
    moved[codes] = codeAt + ColorCodeSize;  // as the scanner notes a move
}

// The text from src up to stop (no stop byte among it) to dst, as
// CopyUntil copies it: thirty-two bytes stored whatever its length, the
// rest, rare, sixteen at a time.
[[gnu::always_inline]] inline void CopyText(const char* src, const char* stop, char*& dst) {
    const auto n = static_cast<std::size_t>(stop - src);
    Copy32(src, dst);
    if (n > 32) [[unlikely]]
        for (std::size_t i = 32; i < n; i += 16) std::memcpy(dst + i, src + i, 16);
    dst += n;
}

// The fast route's steps from Src, each starting before stop, with the
// bytes up to StepView past stop in view: no step needs a check of its own.
// Text copies stop there at the latest. Kept out of its caller, so that its
// locals get the registers. c.Last is as the scanner had it at Src,
// which StepsFrom keeps.
//
// While a block of StopBlock bytes lies before stop, the stops of the
// block (ESC and the bytes below 0x20, and with UTF-8 those of 0x80-0xFF)
// are found at once, and the steps go from stop to stop by their bits:
// the text before each is copied, and a remembered colour or cursor
// forward (of sixteen spaces at most), a line feed or a carriage return is
// taken there. None of these
// holds a stop after its first byte, so the next bit is the next stop.
// Any other stop is taken by the general step below, after which the bits
// of the bytes it consumed are cleared; the bytes after the last block
// are taken by the general step alone.
template <bool Utf8, typename Scan>
[[gnu::always_inline]] inline StepsEnd StepsWith(Converter& c, const char* Src, const char* stop) {
    using Stop = std::conditional_t<Utf8, ControlOrHighBytes, ControlBytes>;
    c.StepsFrom = Src;
    const char* const end = stop + StepView;
    if (c.Pend.CodeCount > CodeCap - CodeRoom) TrimCodes(c.Pend);  // room for CodeRoom more
    Reserve(c.Pend.Out, Room(Src, end));
    WritePos p = WritePosOf(c.Pend);
    unsigned Attr = AttrOf(c);
    bool rowFresh = c.RowFresh;
    // Whether a character has been written since rowFresh was last read
    // from the converter (nonzero), and where the output ended after the
    // last cursor forward, in moved[2]. A colour notes its end in moved[1],
    // which nothing reads: the index is the memo's count of codes, so that
    // neither note is a branch.
    std::size_t drawn = 0;
    std::uint64_t moved[3] = {0, 0, c.MovedAt};
    // Past this, after a cursor forward, the output needs more room or has
    // to wait: Room for the input left counted from where the room was last
    // made, which only shrinks as the input goes.
    auto limitOf = [&] {
        return c.Pend.Out.Data + std::min(c.Pend.Out.Cap - Room(Src, end), c.OutHighWater > 0 ? c.OutHighWater - 1 : 0);
    };
    const char* limit = limitOf();
    // The locals into the converter, for the scanner's functions, and back.
    auto store = [&] {
        PutWritePos(c.Pend, p);
        PutAttr(c, Attr);
        c.RowFresh = rowFresh && drawn == 0;
        c.MovedAt = moved[2];
    };
    auto load = [&] {
        p = WritePosOf(c.Pend);
        Attr = AttrOf(c);
        rowFresh = c.RowFresh;
        drawn = 0;
        moved[2] = c.MovedAt;
    };
    // The block being taken, and the stops in it not yet taken (none when
    // there is no block).
    const char* base = Src;
    std::uint64_t stops = 0;
    bool inBlock = false;
    bool stopped = true;
    for (;;) {
        // A remembered sequence the block's loop found, for the general
        // step: one that warned, a forward of more than sixteen spaces, or
        // none (miss).
        const SeqMemo* found = nullptr;
        bool looked = false;
        bool waits = false;
        while (stops != 0) {
            const char* const s = base + static_cast<std::size_t>(std::countr_zero(stops));
            CopyText(Src, s, p.Dst);
            drawn |= static_cast<std::size_t>(s - Src);
            Src = s;
            if (OpensSeq(s)) {
                const SeqMemo* const m = FindMemo(c, s + 2);
                if (m == nullptr || m->Kind >= MemoKind::LongForward) [[unlikely]] {
                    found = m;
                    looked = true;
                    break;
                }
                PutRemembered<false>(p, Attr, *m, drawn, moved);
                Src += m->Length;
                if (p.Dst > limit) [[unlikely]] {
                    PutWritePos(c.Pend, p);
                    if (c.Pend.Out.Size >= c.OutHighWater) {
                        waits = true;
                        break;
                    }
                    Reserve(c.Pend.Out, Room(Src, end));
                    p = WritePosOf(c.Pend);
                    limit = limitOf();
                }
            } else if (*s == LF) {  // as the scanner has it in Text (no ESC ends the output here)
                p.Dst = PutLineEnd(p.Dst);
                c.Pend.Out.Size = static_cast<std::size_t>(p.Dst - c.Pend.Out.Data);  // all EndOfLine looks at
                c.RowFresh = rowFresh && drawn == 0;
                EndOfLine(c);
                rowFresh = c.RowFresh;
                drawn = 0;
                ++Src;
            } else if (*s == CR) {
                ++Src;  // dropped, as in every state
            } else {
                break;
            }
            stops &= stops - 1;
        }
        if (waits) break;
        if (stops == 0) {
            // The block's stops are all taken: its text up to its end,
            // unless a sequence reached past it; then the next block.
            const char* const blockEnd = base + StopBlock;
            if (inBlock && Src < blockEnd) {
                CopyText(Src, blockEnd, p.Dst);
                drawn |= static_cast<std::size_t>(blockEnd - Src);
                Src = blockEnd;
            }
            inBlock = stop - Src >= static_cast<std::ptrdiff_t>(StopBlock);
            if (inBlock) {
                base = Src;
                stops = Scan::template Block<Stop>(base);
                continue;
            }
            if (Src >= stop) {
                stopped = false;
                break;
            }
        }
        // One general step at Src: at a stop of the block, or anywhere
        // after the last block. Each that goes on consumes a byte at least,
        // and the block's bits for what it consumed are cleared after it.
        if (OpensSeq(Src)) {
            const char* const h = Src + 2;
            const auto* head = reinterpret_cast<const unsigned char*>(h);
            // A sequence met before: the scanner would read the same bytes
            // and have the same effect, and give the same warnings, as only
            // such sequences are kept.
            if (const SeqMemo* const m = looked ? found : FindMemo(c, h)) {
                if (m->Kind != MemoKind::Warned) {
                    PutRemembered<true>(p, Attr, *m, drawn, moved);
                    Src += m->Length;
                    if (p.Dst > limit) {
                        PutWritePos(c.Pend, p);
                        if (c.Pend.Out.Size >= c.OutHighWater) break;
                        Reserve(c.Pend.Out, Room(Src, end));
                        p = WritePosOf(c.Pend);
                        limit = limitOf();
                    }
                } else {
                    Src += m->Length;
                    store();
                    WarnedAgain(c, *m, head);
                    load();
                    // It may leave a copied ESC at the end, and warnings may wait.
                    if (c.Msgs.Size >= c.MsgHighWater || EndsInEsc(c)) break;
                }
            } else {
                const unsigned n = FindFinal(h);
                if (n == SeqView) break;
                // The scanner holds these bytes (none a line feed or an
                // ESC), meets the final byte and reads them with WholeSeq:
                // done here too. Save cursor looks at the byte after it,
                // which must be in view and no carriage return, which the
                // scanner would drop first; restore cursor at whether its
                // ESC began a line.
                const unsigned char F = head[n];
                const char* const next = h + n + 1;
                if (F == FinalSave && n == 0 && (next >= stop || *next == CR)) break;
                if (F == FinalRestore) {
                    const char* q = Src;
                    while (q > c.StepsFrom && q[-1] == CR) --q;
                    c.Scan.EscAtLineStart = q == c.StepsFrom ? c.Last != Consumed::Other : q[-1] == LF;
                }
                store();
                c.WarnedInSeq = false;
                c.SeqWarnCount = 0;
                const std::size_t size = c.Pend.Out.Size;
                const Fixed f = WholeSeq(c, head, n, F);
                const auto length = static_cast<unsigned char>(2 + n + 1);
                Src = next;
                if (c.Scan.State == ScanState::SaveCursor) {  // the byte after it, as the scanner reads it
                    if (SaveCursorByte(c, static_cast<unsigned char>(*Src))) ++Src;
                } else if (n < MemoKeyBytes && (f.Kind == FixedKind::None || f.Kind == FixedKind::Forward)) {
                    MemoKey k;
                    KeyOf(h, k);
                    SeqMemo m{};
                    if (f.Kind == FixedKind::Forward) {
                        Remember(c, k, ForwardMemo(f, length));
                    } else if (!c.WarnedInSeq) {
                        if (F == FinalColor) Remember(c, k, ColorMemo(c.Parser, length));
                    } else if (WarnedMemo(c, length, c.Pend.Out.Size != size, m)) {
                        Remember(c, k, m);
                    }
                }
                // After a step of the scanner's: room again, and output may
                // wait. One that wrote nothing may leave a copied ESC at the
                // end.
                if (c.Pend.Out.Cap - c.Pend.Out.Size < Room(Src, end)) Reserve(c.Pend.Out, Room(Src, end));
                load();
                limit = limitOf();
                if (c.Msgs.Size >= c.MsgHighWater || EndsInEsc(c) || c.Pend.Out.Size >= c.OutHighWater) break;
            }
        } else if (const auto b = static_cast<unsigned char>(*Src); b < 0x20 || (Utf8 && b >= 0x80)) {
            if (b == LF) {
                p.Dst = PutLineEnd(p.Dst);
                c.Pend.Out.Size = static_cast<std::size_t>(p.Dst - c.Pend.Out.Data);
                c.RowFresh = rowFresh && drawn == 0;
                EndOfLine(c);
                rowFresh = c.RowFresh;
                drawn = 0;
            } else if (b != CR) {
                break;
            }
            ++Src;  // a carriage return dropped, as in every state
        } else {
            // Text, the upper half included unless it is UTF-8: each byte
            // a character, as AppendChar appends it (none of them acts
            // after an ESC, and none is an ESC). Never at a block's stop.
            const char* const from = Src;
            CopyRun<Stop, Scan::Sse2>(Src, end, p.Dst);
            drawn |= static_cast<std::size_t>(Src - from);
        }
        if (inBlock) {
            const auto taken = static_cast<std::size_t>(Src - base);
            stops = taken < StopBlock ? stops & (~std::uint64_t{0} << taken) : 0;
        }
    }
    store();
    return {Src, stopped};
}

// Each way of finding the stops a function of its own, the AVX2 one
// compiled for AVX2, which runs only where the processor has it.
template <bool Utf8, typename Scan>
[[gnu::noinline]] static StepsEnd Steps(Converter& c, const char* Src, const char* stop) {
    return StepsWith<Utf8, Scan>(c, Src, stop);
}
#ifdef TINT_AVX2_SCAN
template <bool Utf8>
[[gnu::noinline, gnu::target("avx2")]] static StepsEnd StepsAvx2(Converter& c, const char* Src, const char* stop) {
    return StepsWith<Utf8, Avx2Scan>(c, Src, stop);
}
#endif
template <bool Utf8>
static StepsEnd StepsBy(Converter& c, const char* Src, const char* stop) {
    switch (c.Scans) {
#ifdef TINT_AVX2_SCAN
    case ScanPath::Avx2: return StepsAvx2<Utf8>(c, Src, stop);
#endif
#ifdef TINT_SSE2_SCAN
    case ScanPath::Sse2: return Steps<Utf8, Sse2Scan>(c, Src, stop);
#endif
    default: return Steps<Utf8, WordScan>(c, Src, stop);
    }
}

// What the scanner notes after each byte it consumes, for the bytes from
// begin to Src.
static void NoteConsumed(Converter& c, const char* begin, const char* Src) {
    for (const char* q = Src; q > begin;) {
        if (*--q != CR) {
            c.Last = *q == LF ? Consumed::LineEnd : Consumed::Other;
            break;
        }
    }
}

template <bool Utf8>
static const char* Run(Converter& c, const char* Src, const char* end) {
    assert(c.Scan.State == ScanState::Text);
    // A character of UTF-8 is the scanner's; after a copied ESC, the
    // scanner sees to what may follow it.
    if (Utf8 && static_cast<unsigned char>(*Src) >= 0x80) return Src;
    if (EndsInEsc(c) && ActsAfterEsc(static_cast<unsigned char>(*Src))) return Src;
    const char* const begin = Src;
    if (end - Src > static_cast<std::ptrdiff_t>(FastSpan)) end = Src + FastSpan;
    // The steps that start StepView bytes or more before the end, then the
    // rest of the bytes (StepView at most), copied with StepView zeros
    // after them: a zero ends a run of text and is no parameter byte and no
    // final byte, so no sequence is found there that the bytes do not hold
    // whole.
    StepsEnd s = StepsBy<Utf8>(c, Src, end - Src > static_cast<std::ptrdiff_t>(StepView) ? end - StepView : Src);
    NoteConsumed(c, begin, s.At);
    if (!s.Stopped && s.At < end && c.Scan.State == ScanState::Text) {
        const auto n = static_cast<std::size_t>(end - s.At);
        char padded[2 * StepView];
        std::memcpy(padded, s.At, n);
        std::memset(padded + n, 0, StepView);
        const StepsEnd t = StepsBy<Utf8>(c, padded, padded + n);
        NoteConsumed(c, padded, t.At);
        s.At += t.At - padded;
    }
    // The screen's text is looked at for UTF-8 in the bytes taken here as
    // they stand: what else the route takes (line ends, sequences of ESC [,
    // parameter and final bytes) is ASCII, which ends a character as the
    // scanner's break does and is passed over between characters.
    if constexpr (!Utf8)
        ProbeText(c, reinterpret_cast<const unsigned char*>(begin), reinterpret_cast<const unsigned char*>(s.At));
    return s.At;
}

const char* FastRoute(Converter& c, const char* Src, const char* end) {
    return c.Utf8 ? Run<true>(c, Src, end) : Run<false>(c, Src, end);
}

}  // namespace tint

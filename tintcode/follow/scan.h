// Inside the converter: the steps the scanner hands bytes to, and what they
// share. Not part of the converter's interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "convert.h"
#include "display.h"
#include "escape.h"
#include "macros.h"
#include "textfile.h"
#include "warnings.h"

namespace tint {

// The scanner makes room for MaxStepOutput bytes before each step. The most
// one step appends is a row-and-column positioning: 998 line ends and a
// cursor forward of 998 spaces between two colour codes.
inline constexpr std::size_t MaxStepOutput = 4096;

inline bool IsDigit(unsigned char b) { return b >= '0' && b <= '9'; }

// What a byte counts for in a cursor move's count, digit or not: its value
// as a signed 8-bit number minus '0'.
inline int DigitValue(unsigned char b) { return static_cast<signed char>(b) - '0'; }

// Whether the screen's next byte begins a drawing character: in a screen
// read as UTF-8, the lead byte of U+2000-U+2FFF, where the lines and
// blocks are.
inline bool IsDrawingNext(const Converter& c, unsigned char b) { return c.Utf8 ? b == 0xE2 : IsDrawing(b); }

// The final bytes of cursor moves and positionings.
inline bool IsMoveFinal(unsigned char F) {
    return F == 'A' || F == 'B' || F == 'C' || F == 'D' || F == 'H' || F == 'f';
}

// Whether the n bytes before a cursor forward or back's letter can be its
// count: it takes any one or two.
inline bool FitsCursorCount(unsigned n) { return n <= 2; }

// Count of a cursor move: 1 with nothing before its letter, else the digit
// values of the one or two bytes before it (up to 869, for two 0x7F).
inline int CursorCount(const unsigned char* h, unsigned n) {
    if (n == 0) return 1;
    if (n == 1) return DigitValue(h[0]);
    return 10 * DigitValue(h[0]) + DigitValue(h[1]);
}

// Cursor forward: spaces in the default colour between two colour codes,
// the current colour again after them. Sixteen spaces a store, as most
// moves are short: the room needs MaxForward bytes.
inline constexpr std::size_t MaxForward = 2 * ColorCodeSize + 869 + 15;

// The largest row is 999 and the largest column 999, from line 1.
static_assert(MaxStepOutput >= 998 * LineEndSize + 2 * ColorCodeSize + 998 + 15, "room for a row-and-column step");
static_assert(MaxStepOutput >= MaxForward, "room for a cursor forward");

// Keeps only the codes cursor back can still reach: those that end after
// where it must stop, no more than CodeKeep.
void TrimCodes(PendingLine& l);

// Cursor back: takes back num characters from the end of the pending
// output, never more than it holds and never past a macro token; the
// colour codes it passes over stay (pending.cpp).
void CursorBack(Converter& c, int num);

// Where colour codes and cursor forwards are written: the end of the
// output and the next entry of the codes' list. The scanner makes one from
// the pending line for each, and the fast route keeps one in its locals while
// it runs; both write through the functions below.
struct WritePos {
    char* Dst;            // Out.Data + Out.Size
    std::uint64_t* Slot;  // Codes + CodeCount
    const char* Base;     // where Dst counts from, as an offset of the whole output
};
inline WritePos WritePosOf(PendingLine& l) {
    return {l.Out.Data + l.Out.Size, l.Codes + l.CodeCount, l.Out.Data - l.Handed};
}
inline void PutWritePos(PendingLine& l, const WritePos& p) {
    l.Out.Size = static_cast<std::size_t>(p.Dst - l.Out.Data);
    l.CodeCount = static_cast<std::size_t>(p.Slot - l.Codes);
}

// A colour code, noted in the list.
inline void PutColorCode(WritePos& p, unsigned color) {
    *p.Slot++ = static_cast<std::uint64_t>(p.Dst - p.Base);
    FormatColorCode(color, p.Dst);
    p.Dst += ColorCodeSize;
}

// A cursor forward by num, then the code of color: its spaces are
// characters, so the row has one when num is positive.
inline void PutCursorForward(WritePos& p, int num, bool& rowFresh, unsigned color) {
    PutColorCode(p, DefaultColor);
    for (int i = 0; i < num; i += 16) std::memset(p.Dst + i, ' ', 16);
    if (num > 0) {
        p.Dst += num;
        rowFresh = false;
    }
    PutColorCode(p, color);
}

// The list has room for n more codes.
inline void CodeRoomFor(Converter& c, std::size_t n) {
    if (CodeCap - c.Pend.CodeCount < n) TrimCodes(c.Pend);
}

// Appends the colour code of Color to the pending output.
inline void AppendColorCode(Converter& c) {
    assert(c.Pend.Out.Cap - c.Pend.Out.Size >= ColorCodeSize);
    CodeRoomFor(c, 1);
    WritePos p = WritePosOf(c.Pend);
    PutColorCode(p, c.Color);
    PutWritePos(c.Pend, p);
}

// Appends a cursor forward by num in the colour Color.
inline void CursorForward(Converter& c, int num) {
    assert(c.Pend.Out.Cap - c.Pend.Out.Size >= MaxForward);
    CodeRoomFor(c, 2);
    WritePos p = WritePosOf(c.Pend);
    PutCursorForward(p, num, c.RowFresh, c.Color);
    PutWritePos(c.Pend, p);
}

// The bytes that end a run of text for the fast route: those below 0x20.
struct ControlBytes {
    static unsigned long long Word(unsigned long long w) { return (w - 0x2020202020202020ULL) & ~w; }
    // A byte below 0x20 has bits 5-7 clear: each other byte's are made
    // nonzero below its top bit, and the top bit of what is not.
    static unsigned long long Exact(unsigned long long w) {
        const unsigned long long high = w & 0xE0E0E0E0E0E0E0E0ULL;
        return ~(((high & 0x7F7F7F7F7F7F7F7FULL) + 0x7F7F7F7F7F7F7F7FULL) | high);
    }
#ifdef TINT_SSE2_SCAN
    static int Mask(__m128i v) {
        const __m128i top = _mm_set1_epi8(0x1F);
        return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, top), top));
    }
#endif
#ifdef TINT_AVX2_SCAN
    [[gnu::target("avx2")]] static int Mask256(__m256i v) {
        const __m256i top = _mm256_set1_epi8(0x1F);
        return _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(v, top), top));
    }
#endif
};

// ... when the upper half is the UTF-8 decoder's: those of 0x80-0xFF too.
struct ControlOrHighBytes {
    static unsigned long long Word(unsigned long long w) { return ControlBytes::Word(w) | w; }
    static unsigned long long Exact(unsigned long long w) { return ControlBytes::Exact(w) | w; }
#ifdef TINT_SSE2_SCAN
    static int Mask(__m128i v) { return ControlBytes::Mask(v) | _mm_movemask_epi8(v); }
#endif
#ifdef TINT_AVX2_SCAN
    [[gnu::target("avx2")]] static int Mask256(__m256i v) { return ControlBytes::Mask256(v) | _mm256_movemask_epi8(v); }
#endif
};

// The final bytes of the sequences the scanner knows.
inline constexpr unsigned char FinalColor = 'm';
inline constexpr unsigned char FinalClear = 'J';
inline constexpr unsigned char FinalSave = 's';
inline constexpr unsigned char FinalRestore = 'u';
inline constexpr unsigned char FinalForward = 'C';
inline constexpr unsigned char FinalBack = 'D';
inline constexpr unsigned char FinalRow = 'H';
inline constexpr unsigned char FinalRowColumn = 'f';
inline constexpr unsigned char FinalEditorColour = 't';

// The fixed forms: sequences told by their final byte and the at most
// MaxHead bytes before it, whatever their parameters would mean to the
// colour parser.
enum class FixedKind : unsigned char {
    None,       // not a fixed form: the colour parser reads the sequence
    Clear,      // ESC[2J
    Save,       // ESC[s
    Restore,    // ESC[u
    Forward,    // ESC[nC, n any one or two bytes: A is the count
    Back,       // ESC[nD, likewise
    Row,        // ESC[rH, r one or two digits: A is the row
    RowColumn,  // ESC[r;cH or ESC[r;cf, r and c zero to three digits each: A and B
};
struct Fixed {
    FixedKind Kind;
    int A, B;
};

// Up to three digits as a row or column number; none counts as 1.
inline bool Coordinate(const unsigned char* h, unsigned n, int& value) {
    if (n > 3) return false;
    value = n == 0 ? 1 : 0;
    for (unsigned i = 0; i < n; ++i) {
        if (!IsDigit(h[i])) return false;
        value = 10 * value + (h[i] - '0');
    }
    return true;
}

// r;c with r and c each zero to three digits.
inline bool RowAndColumn(const unsigned char* h, unsigned n, int& row, int& col) {
    const auto* semi = static_cast<const unsigned char*>(std::memchr(h, ';', n));
    if (semi == nullptr) return false;
    const auto r = static_cast<unsigned>(semi - h);
    return Coordinate(h, r, row) && Coordinate(semi + 1, n - r - 1, col);
}

// The fixed form of the bytes h after the bracket and the final byte F.
inline Fixed ReadFixed(const unsigned char* h, unsigned n, unsigned char F) {
    Fixed f{FixedKind::None, 0, 0};
    switch (F) {
    case FinalClear:
        if (n == 1 && h[0] == '2') f.Kind = FixedKind::Clear;
        break;
    case FinalSave:
        if (n == 0) f.Kind = FixedKind::Save;
        break;
    case FinalRestore:
        if (n == 0) f.Kind = FixedKind::Restore;
        break;
    case FinalForward:
    case FinalBack:
        if (FitsCursorCount(n)) f = {F == FinalForward ? FixedKind::Forward : FixedKind::Back, CursorCount(h, n), 0};
        break;
    case FinalRow:
        if (n == 1 && IsDigit(h[0])) {
            f = {FixedKind::Row, h[0] - '0', 1};
            break;
        }
        if (n == 2 && IsDigit(h[0]) && IsDigit(h[1])) {
            f = {FixedKind::Row, 10 * (h[0] - '0') + (h[1] - '0'), 1};
            break;
        }
        [[fallthrough]];
    case FinalRowColumn:
        if (RowAndColumn(h, n, f.A, f.B)) f.Kind = FixedKind::RowColumn;
        break;
    default: break;
    }
    return f;
}

// Escape sequences (escape.cpp), once the escape reader has opened one.
// Each gets one byte after the "[" that the reader found part of it (never
// a carriage return, a line feed or an ESC); SaveCursorByte returns false
// when its byte is not part of the sequence and must be scanned again as
// text.
void StartSeq(Converter& c);
void SeqByte(Converter& c, unsigned char b);
bool SaveCursorByte(Converter& c, unsigned char b);
// The input ended inside a sequence.
void EndSeq(Converter& c);

// A sequence wholly in view, read at once: its n bytes after the bracket
// (none of them final, none a line feed or an ESC) and its final byte F.
// A fixed form is read first, then carried out; returns what was read.
Fixed WholeSeq(Converter& c, const unsigned char* h, unsigned n, unsigned char F);

// What every sequence's end does once its final byte F is read, the n
// bytes h before it: one the display file cannot carry, it warned about
// (WarnedInSeq); a move notes where the output ends after it.
void SeqEnded(Converter& c, unsigned char F, const unsigned char* h, unsigned n);
// An m sequence that warned, of the n bytes h after its bracket, read from
// the colour color and bold: notes whether --render would draw it with
// another colour than the display file does.
void AskRender(Converter& c, const unsigned char* h, unsigned n, unsigned color, bool bold);

// Control bytes (control.cpp): a byte below 0x20 met in text, other than
// ESC, CR and LF, and the code byte of a Ctrl-S or Ctrl-U pair.
void CtrlCode(Converter& c, unsigned char b);
void PairCode(Converter& c, unsigned char code);

// A screen read as UTF-8 (utf8.cpp): a byte of 0x80-0xFF met in text
// (first: no byte but carriage returns before it), and each byte in the
// Utf8 state; false when the byte must be scanned again.
void Utf8Lead(Converter& c, unsigned char b, bool first);
bool Utf8Byte(Converter& c, unsigned char b);
void EndUtf8(Converter& c);
// After a Ctrl-S or Ctrl-U whose code byte is the lead of a UTF-8
// character: the rest of the character goes with it.
void SwallowCharacter(Converter& c, unsigned char lead);

// The line feed that ends a line has been consumed: the pending output is
// written unless the line joins the next.
void EndOfLine(Converter& c);

// Ends the pending output: no cursor back may take it back any more.
inline void SettlePending(PendingLine& l) { l.Settled = l.Handed + l.Out.Size; }

// Where what cursor back may take back begins, counted from the start of
// the output: the end of the settled text, or BackWindow behind the
// furthest end so far, whichever is later. Between two cursor backs the
// end only grows, so the furthest end is Furthest or the end now.
inline std::uint64_t BackLimit(const PendingLine& l) {
    const std::uint64_t end = l.Handed + l.Out.Size;
    const std::uint64_t furthest = l.Furthest > end ? l.Furthest : end;
    const std::uint64_t window = furthest > BackWindow ? furthest - BackWindow : 0;
    return l.Settled > window ? l.Settled : window;
}

// Whether the output so far ends in an ESC: one copied from the screen, as
// nothing else writes that byte.
inline bool EndsInEsc(const Converter& c) {
    return static_cast<unsigned char>(c.Pend.Out.Size > 0 ? c.Pend.Out.Data[c.Pend.Out.Size - 1] : c.Pend.LastHanded) ==
           ESC;
}

// Whether b after a copied ESC would make a sequence of it on the caller's
// terminal that the screen never held: a control string, an ESC [ sequence
// (which can make the terminal answer), or, as a terminal carries out a
// control byte inside a sequence and reads on, either after control bytes.
inline bool ActsAfterEsc(unsigned char b) { return (b < 0x20 && b != ESC) || b == CsiOpener || OpensString(b); }

// A copied ESC is never followed by such a byte (a string dropped, or a
// cursor back, can bring them together): the colour code of the colour in
// force goes between, which ends the ESC and changes nothing on the screen.
inline void SeparateEsc(Converter& c) {
    if (EndsInEsc(c)) AppendColorCode(c);
}

// Appends a character: a byte copied from the screen.
inline void AppendChar(Converter& c, unsigned char b) {
    if (ActsAfterEsc(b)) SeparateEsc(c);
    PutByte(c.Pend.Out, static_cast<char>(b));
    c.RowFresh = false;
}

// The first character after the last Ctrl-B or Ctrl-C token, before limit,
// the offset where the output stops being text (control.cpp); closed:
// nothing can come after it before limit any more.
void LookAfterPicture(Converter& c, std::uint64_t limit, bool closed);

// Appends a macro token: cursor back stops at it, so what stands before it
// is final.
inline void AppendToken(Converter& c, std::string_view token) {
    const std::uint64_t at = c.Pend.Handed + c.Pend.Out.Size;
    Put(c.Pend.Out, token.data(), token.size());
    c.Pend.TokenEnd = c.Pend.Handed + c.Pend.Out.Size;
    if (c.PictureEnd != NoPicture) LookAfterPicture(c, at, true);
}

inline void AppendLineEnd(Converter& c) {
    SeparateEsc(c);
    assert(c.Pend.Out.Cap - c.Pend.Out.Size >= LineEndSize);
    PutLineEnd(c.Pend.Out.Data + c.Pend.Out.Size);
    c.Pend.Out.Size += LineEndSize;
}

// A warning line: text, then the byte or number it is about.
void Warn(Converter& c, std::string_view text, std::string_view about);
// ... about one byte of the screen, shown so that it cannot act on a terminal.
void WarnByte(Converter& c, std::string_view text, unsigned char b);

// The fast route (fast.cpp): from the Text state, consumes what it can
// show the byte-by-byte scanner would do the same with, and returns where
// it stopped: at a byte for the scanner, at end, or once output waits.
const char* FastRoute(Converter& c, const char* Src, const char* end);

#ifdef TINT_REFERENCE_ONLY
inline constexpr bool HasFastRoute = false;
#else
inline constexpr bool HasFastRoute = true;
#endif

// A screen not read as UTF-8: the screen's text bytes from p to end looked
// at for whether they are UTF-8.
inline void ProbeText(Converter& c, const unsigned char* p, const unsigned char* end) {
    if (!c.Probe.Not) {
        ProbeUtf8(c.Probe, reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(end),
                  HasFastRoute && !c.ReferenceOnly);
    }
}

}  // namespace tint

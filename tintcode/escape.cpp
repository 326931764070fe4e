// ESC [ sequences. A sequence runs from the byte after the bracket to its
// final byte (0x40-0x7E); a line feed, an ESC or the end of the input before
// that cuts it short. A few fixed forms (clear screen, save and restore
// cursor, cursor forward and back, row positioning) are told by their final
// byte and the at most seven bytes before it; every other sequence goes to
// the colour parser, which reads SGR parameters as whole numbers.
#include <algorithm>
#include <cstring>

#include "palette.h"
#include "scan.h"

namespace tint {

static bool IsDigit(unsigned char b) { return b >= '0' && b <= '9'; }

// ---- The fixed forms ----

static void CursorForward(Converter& c, int num) {
    assert(c.Out.Cap - c.Out.Size >= MaxForward);
    c.Out.Size = static_cast<std::size_t>(PutCursorForward(c.Out.Data + c.Out.Size, num, c.Color) - c.Out.Data);
}

// Cursor back takes bytes off the pending output, never more than it holds.
static void CursorBack(Converter& c, int num) {
    if (num <= 0) return;
    const std::uint64_t end = c.Taken + c.Out.Size;
    c.Peak = std::max(c.Peak, end);
    c.Out.Size -= static_cast<std::size_t>(std::min<std::uint64_t>(end - BackLimit(c), static_cast<unsigned>(num)));
}

// Row positioning writes out the pending output, after one line break for
// each row passed when the row lies below the line being built; the new
// line then starts at column col.
static void RowPosition(Converter& c, int row, int col) {
    if (row <= c.Line) {
        WritePending(c);
        return;
    }
    for (; c.Line < row; ++c.Line) AppendLineEnd(c);
    WritePending(c);
    if (col > 1) CursorForward(c, col - 1);
}

// Up to three digits as a row or column number; none counts as 1.
static bool Coordinate(const unsigned char* h, unsigned n, int& value) {
    if (n > 3) return false;
    value = n == 0 ? 1 : 0;
    for (unsigned i = 0; i < n; ++i) {
        if (!IsDigit(h[i])) return false;
        value = 10 * value + (h[i] - '0');
    }
    return true;
}

// r;c with r and c each zero to three digits.
static bool RowAndColumn(const unsigned char* h, unsigned n, int& row, int& col) {
    const auto* semi = static_cast<const unsigned char*>(std::memchr(h, ';', n));
    if (semi == nullptr) return false;
    const auto r = static_cast<unsigned>(semi - h);
    return Coordinate(h, r, row) && Coordinate(semi + 1, n - r - 1, col);
}

// Whether bytes held so far may still begin a fixed form: any two bytes
// may stand before C or D; past that, only the start of r;c can.
static bool MayBeFixed(const unsigned char* h, unsigned n) {
    if (n <= 2) return true;
    unsigned digits = 0, semis = 0;
    for (unsigned i = 0; i < n; ++i) {
        if (h[i] == ';') {
            if (++semis > 1) return false;
            digits = 0;
        } else if (!IsDigit(h[i]) || ++digits > 3) {
            return false;
        }
    }
    return true;
}

// Carries out the fixed form of final byte F after the bytes h; false when
// the sequence is none of them.
static bool FixedSeq(Converter& c, const unsigned char* h, unsigned n, unsigned char F) {
    int row, col;
    switch (F) {
    case 'J':  // clear screen
        if (n != 1 || h[0] != '2') return false;
        Put(c.Out, "@CLS@");
        return true;
    case 's':  // save cursor: a join when the line ends right after it
        if (n != 0) return false;
        c.State = ScanState::SaveCursor;
        return true;
    case 'u':  // restore cursor at the start of a line: dropped
        if (n != 0 || !c.EscAtLineStart) return false;
        c.EOL = true;
        return true;
    case 'C':
        if (n > 2) return false;
        CursorForward(c, CursorCount(h, n));
        return true;
    case 'D':
        if (n > 2) return false;
        CursorBack(c, CursorCount(h, n));
        return true;
    case 'H':  // a row of one or two digits
        if (n == 1 && IsDigit(h[0])) {
            RowPosition(c, h[0] - '0', 1);
            return true;
        }
        if (n == 2 && IsDigit(h[0]) && IsDigit(h[1])) {
            RowPosition(c, 10 * (h[0] - '0') + (h[1] - '0'), 1);
            return true;
        }
        [[fallthrough]];
    case 'f':  // row and column
        if (!RowAndColumn(h, n, row, col)) return false;
        RowPosition(c, row, col);
        return true;
    default: return false;
    }
}

// ---- The colour parser ----

// The colour parser's changes: bits a mask names become a value.
static void SetBits(ColorParser& p, unsigned mask, unsigned value) {
    p.Keep &= ~mask;
    p.Set = (p.Set & ~mask) | value;
}

static void NextNumber(ColorParser& p, ParamState st) {
    p.St = st;
    p.Num = 0;
    p.Digits = false;
}

static void StartColor(ColorParser& p) {
    p = {};
    NextNumber(p, ParamState::Start);
    p.First = true;
    p.Keep = 0xFF;
    p.Set = 0;
}

static void Commit(Converter& c) {
    c.Color = (c.Color & c.Parser.Keep) | c.Parser.Set;
    assert(c.Color <= 0xFF);
}

// Ends the sequence at its final byte without a colour code: the changes an
// m sequence made before an unrecognised parameter stay.
static bool SkipTo(Converter& c, unsigned char b) {
    if (!IsFinal(b)) {
        c.Parser.St = ParamState::Skip;
        return false;
    }
    if (b == 'm') Commit(c);
    return true;
}

static bool BadParameter(Converter& c, unsigned char b) {
    const char lead = static_cast<char>(c.Parser.Lead);
    Warn(c, "invalid parameter in ESC sequence: ", std::string_view(&lead, 1));
    return SkipTo(c, b);
}

// The byte after a parameter: m ends the sequence with the colour code, a
// semicolon leads to the next parameter; any other byte is warned about,
// and ends the sequence if it is a final byte.
static bool Terminator(Converter& c, unsigned char b) {
    ColorParser& p = c.Parser;
    if (b == 'm') {
        Commit(c);
        AppendColorCode(c);
        return true;
    }
    if (b != ';') {
        const char t = static_cast<char>(b);
        Warn(c, "invalid ESC sequence: ", std::string_view(&t, 1));
        if (IsFinal(b)) return true;
    }
    NextNumber(p, ParamState::Start);
    p.First = false;
    return false;
}

// A parameter's number is complete; b is the byte after it.
static bool EndParameter(Converter& c, unsigned char b) {
    ColorParser& p = c.Parser;
    const unsigned n = p.Num;
    if (n == 0) {
        p.Keep = 0;
        p.Set = DefaultColor;
    } else if (n == 1) {
        SetBits(p, BrightBit, BrightBit);
    } else if (n == 5) {
        SetBits(p, BlinkBit, BlinkBit);
    } else if (n >= 30 && n <= 37) {
        SetBits(p, 0x07, ANSItoWC[n - 30]);
    } else if (n == 39) {
        SetBits(p, 0x07, DefaultColor);
    } else if (n >= 40 && n <= 47) {
        SetBits(p, 0x70, ANSItoWC[n - 40] << 4);
    } else if (n == 49) {
        SetBits(p, 0x70, 0);
    } else if (n >= 90 && n <= 97) {
        SetBits(p, 0x0F, BrightBit | ANSItoWC[n - 90]);
    } else if (n >= 100 && n <= 107) {
        SetBits(p, 0x70, ANSItoWC[n - 100] << 4);
    } else if ((n == 38 || n == 48) && b == ';') {
        p.ExtFg = n == 38;
        NextNumber(p, ParamState::ExtSel);
        return false;
    } else {
        return BadParameter(c, b);
    }
    return Terminator(c, b);
}

// A palette colour or red, green and blue for 38 or 48.
static void ExtColor(ColorParser& p, unsigned index) {
    if (p.ExtFg) {
        SetBits(p, 0x0F, index);
    } else {
        SetBits(p, 0x70, index << 4);
    }
}

// An argument of 38 or 48 is complete; b is the byte after it.
static bool EndArgument(Converter& c, unsigned char b) {
    ColorParser& p = c.Parser;
    const unsigned count = p.ExtFg ? 16 : 8;
    if (p.Digits && p.Num <= 255) {
        switch (p.St) {
        case ParamState::ExtSel:
            if (b != ';' || (p.Num != 5 && p.Num != 2)) break;
            NextNumber(p, p.Num == 5 ? ParamState::ExtIndex : ParamState::ExtR);
            return false;
        case ParamState::ExtIndex: ExtColor(p, PaletteIndex(p.Num, count)); return Terminator(c, b);
        case ParamState::ExtR:
        case ParamState::ExtG:
            if (b != ';') break;
            (p.St == ParamState::ExtR ? p.R : p.G) = p.Num;
            NextNumber(p, p.St == ParamState::ExtR ? ParamState::ExtG : ParamState::ExtB);
            return false;
        case ParamState::ExtB: ExtColor(p, Nearest(p.R, p.G, p.Num, count)); return Terminator(c, b);
        default: break;
        }
    }
    return BadParameter(c, b);
}

// One byte of a colour sequence; true when it was the sequence's final byte.
static bool ColorByte(Converter& c, unsigned char b) {
    ColorParser& p = c.Parser;
    if (p.St == ParamState::Skip) return SkipTo(c, b);
    if (IsDigit(b)) {
        if (p.St == ParamState::Start) {
            p.St = ParamState::Number;
            p.Lead = b;
        }
        if (p.Num < 100000) p.Num = 10 * p.Num + (b - '0');
        p.Digits = true;
        return false;
    }
    switch (p.St) {
    case ParamState::Start:
        if (p.First && b == 'm') {  // ESC[m: the omitted parameter 0
            p.Keep = 0;
            p.Set = DefaultColor;
            return Terminator(c, b);
        }
        p.Lead = b;
        return BadParameter(c, b);
    case ParamState::Number: return EndParameter(c, b);
    default: return EndArgument(c, b);
    }
}

// ---- The sequence as it arrives ----

void WholeSeq(Converter& c, const unsigned char* h, unsigned n, unsigned char F) {
    if (FixedSeq(c, h, n, F)) return;
    StartColor(c.Parser);
    for (unsigned i = 0; i < n; ++i) ColorByte(c, h[i]);  // none of them is final
    ColorByte(c, F);
}

void StartSeq(Converter& c) {
    c.State = ScanState::SeqHead;
    c.HeadLen = 0;
}

// The held bytes go to the colour parser, which reads on from there.
static void ReleaseHead(Converter& c) {
    StartColor(c.Parser);
    for (unsigned i = 0; i < c.HeadLen; ++i) ColorByte(c, c.Head[i]);  // none of them is final
    c.HeadLen = 0;
    c.State = ScanState::SeqColor;
}

bool SeqByte(Converter& c, unsigned char b) {
    if (b == LF || b == ESC) {  // cut short: the colour parser's warnings stand, nothing else
        EndSeq(c);
        return false;
    }
    if (c.State == ScanState::SeqColor) {
        if (ColorByte(c, b)) c.State = ScanState::Text;
        return true;
    }
    if (IsFinal(b)) {
        c.State = ScanState::Text;
        WholeSeq(c, c.Head, c.HeadLen, b);
        return true;
    }
    c.Head[c.HeadLen++] = b;
    if (!MayBeFixed(c.Head, c.HeadLen)) ReleaseHead(c);
    return true;
}

// The byte after ESC[s: a line feed joins the line with the next; anything
// else leaves the s to the colour parser, which warns about it.
bool SaveCursorByte(Converter& c, unsigned char b) {
    if (b == LF) {
        c.State = ScanState::Text;
        c.EOL = false;
        EndOfLine(c);
        return true;
    }
    EndSeq(c);
    return false;
}

void EndSeq(Converter& c) {
    if (c.State == ScanState::SaveCursor) {
        StartColor(c.Parser);
        ColorByte(c, 's');
    } else if (c.State == ScanState::SeqHead) {
        ReleaseHead(c);
    }
    c.State = ScanState::Text;
}

void MemoSgr(Converter& c, const char* in, const SeqInView& seq) {
    const std::size_t warned = c.Msgs.Size;
    WholeSeq(c, reinterpret_cast<const unsigned char*>(in), seq.Final, 'm');
    if (c.Msgs.Size == warned) {
        MemoOf(c, seq.Key) = {seq.Key, static_cast<unsigned char>(c.Parser.Keep),
                              static_cast<unsigned char>(c.Parser.Set), static_cast<unsigned char>(seq.Final + 1)};
    }
}

}  // namespace tint

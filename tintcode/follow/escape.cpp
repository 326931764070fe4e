// ESC [ sequences. A sequence runs from the byte after the bracket to its
// final byte (0x40-0x7E); a line feed, an ESC or the end of the input before
// that cuts it short, as the escape reader's rules for this conversion say.
// A few fixed forms (clear screen, save and restore cursor, cursor forward
// and back, row positioning) are told by their final byte and the at most
// seven bytes before it; every other sequence goes to the colour parser,
// which reads SGR parameters as whole numbers.
#include <algorithm>
#include <cstring>

#include "drawncolor.h"
#include "palette.h"
#include "scan.h"

namespace tint {

// ---- The fixed forms ----

// Row positioning writes out the pending output, after one line break for
// each row passed when the row lies below the line being built; the new
// line, fresh as after a line feed, then starts at column col. A column on
// the line being built is kept while no character is on it yet.
namespace {
struct ScreenPlace {
    int Row, Column;
};
}  // namespace
static void RowPosition(Converter& c, ScreenPlace at) {
    const int row = std::max(at.Row, 1);  // row 0 is row 1, as terminals read it
    const int col = at.Column;
    if (row < c.Line || (row == c.Line && !c.RowFresh)) {
        c.Unfollowed = true;  // back up, or back along the line
        SettlePending(c.Pend);
        return;
    }
    if (c.Line < row) {  // a new row, as after a line feed
        if (!c.PageDrawn) c.PageDrawn = !c.RowFresh;
        c.RowFresh = true;
    }
    for (; c.Line < row; ++c.Line) AppendLineEnd(c);
    SettlePending(c.Pend);
    if (col > 1) CursorForward(c, col - 1);
}

// Whether a fixed form read is carried out as one: an ESC[u within a line
// is left to the colour parser, whose warning says that the display file
// cannot restore the cursor.
static bool CarriedOut(const Converter& c, const Fixed& f) {
    return f.Kind != FixedKind::None && (f.Kind != FixedKind::Restore || c.Scan.EscAtLineStart);
}

// Carries out a fixed form, once read.
static void FixedSeq(Converter& c, const Fixed& f) {
    switch (f.Kind) {
    case FixedKind::None: break;
    case FixedKind::Clear:  // the cursor goes home: rows count from the top again, on a new page
        AppendToken(c, "@CLS@");
        c.Line = 1;
        c.RowFresh = true;
        c.PageDrawn = false;
        c.PictureEnd = NoPicture;
        break;
    case FixedKind::Save: c.Scan.State = ScanState::SaveCursor; break;  // a join when the line ends right after it
    case FixedKind::Restore: break;                                     // at the start of a line: dropped
    case FixedKind::Forward: CursorForward(c, f.A); break;
    case FixedKind::Back: CursorBack(c, f.A); break;
    case FixedKind::Row:
    case FixedKind::RowColumn: RowPosition(c, {f.A, f.B}); break;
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

static void StartColor(Converter& c) {
    ColorParser& p = c.Parser;
    p = {};
    NextNumber(p, ParamState::Start);
    p.First = true;
    p.Bold = c.Bold;
    p.BoldFromInput = true;
    p.Keep = 0xFF;
    p.Set = 0;
}

static void Reset(ColorParser& p) {
    p.Keep = 0;
    p.Set = DefaultColor;
    p.Bold = false;
    p.BoldFromInput = false;
    p.BrightFromBold = false;
}

static void Commit(Converter& c) {
    c.Color = (c.Color & c.Parser.Keep) | c.Parser.Set;
    c.Bold = c.Parser.Bold;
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
    WarnByte(c, InvalidParam, c.Parser.FirstByte);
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
        WarnByte(c, InvalidSeq, b);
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
    // 30-37 and 39 bring bright only when 1 set it, not when 90-97 or 38
    // did: the colour it came with goes.
    const unsigned bright = p.Bold ? BrightBit : 0;
    if (n == 0) {
        Reset(p);
    } else if (n == 1) {
        SetBits(p, BrightBit, BrightBit);
        p.Bold = true;
        p.BoldFromInput = false;
        p.BrightFromBold = false;
    } else if (n == 5) {
        SetBits(p, BlinkBit, BlinkBit);
    } else if (n >= 30 && n <= 37) {
        SetBits(p, 0x0F, bright | ANSItoWC[n - 30]);
        p.BrightFromBold = p.BoldFromInput;
    } else if (n == 39) {
        SetBits(p, 0x0F, bright | DefaultColor);
        p.BrightFromBold = p.BoldFromInput;
    } else if (n >= 40 && n <= 47) {
        SetBits(p, 0x70, ANSItoWC[n - 40] << 4);
    } else if (n == 49) {
        SetBits(p, 0x70, 0);
    } else if (n >= 90 && n <= 97) {
        SetBits(p, 0x0F, BrightBit | ANSItoWC[n - 90]);
        p.BrightFromBold = false;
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
        p.BrightFromBold = false;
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
            p.FirstByte = b;
        }
        if (p.Num < 100000) p.Num = 10 * p.Num + (b - '0');
        p.Digits = true;
        return false;
    }
    switch (p.St) {
    case ParamState::Start:
        if (p.First && b == 'm') {  // ESC[m: the omitted parameter 0
            Reset(p);
            return Terminator(c, b);
        }
        p.FirstByte = b;
        return BadParameter(c, b);
    case ParamState::Number: return EndParameter(c, b);
    default: return EndArgument(c, b);
    }
}

// ---- The sequence as it arrives ----

// An art editor's own 24-bit colour, ESC[1;R;G;Bt for the foreground and
// ESC[0;R;G;Bt for the background: of the n bytes h after the bracket,
// exactly four parameters of digits, the first 0 or 1, each colour 0-255.
static bool EditorColour(const unsigned char* h, unsigned n) {
    unsigned params = 0, value = 0;
    bool digits = false;
    for (unsigned i = 0; i <= n; ++i) {
        if (i < n && IsDigit(h[i])) {
            value = std::min(10 * value + (h[i] - '0'), 1000u);
            digits = true;
            continue;
        }
        if ((i < n && h[i] != ';') || !digits || value > (params == 0 ? 1u : 255u)) return false;
        ++params;
        value = 0;
        digits = false;
    }
    return params == 4;
}

// The sequence of the n bytes h after its bracket has ended at its final
// byte F: one the display file cannot carry, it warned about (an art
// editor's 24-bit colour is one only --render follows); a move notes where
// the output ends after it.
void SeqEnded(Converter& c, unsigned char F, const unsigned char* h, unsigned n) {
    if (F == FinalColor) return;
    // Once both hints are given, which of them a t sequence gives makes no
    // difference, and it is not read again.
    if (F == FinalEditorColour && !(c.RenderColors && c.Unfollowed) && EditorColour(h, n)) {
        c.RenderColors = true;
        return;
    }
    if (c.WarnedInSeq) c.Unfollowed = true;
    if (IsMoveFinal(F)) c.MovedAt = c.Pend.Handed + c.Pend.Out.Size;
}

// An m sequence that warned, of the n bytes h after its bracket, from the
// colour color: whether --render, which reads every parameter it knows,
// would draw with another colour than the display file does. That shows
// what follows in color still, as a warned sequence writes no colour code,
// and from the next code on the colour the sequence left.
void AskRender(Converter& c, const unsigned char* h, unsigned n, unsigned color, bool bold) {
    if (c.RenderColors) return;
    const unsigned drawn = DrawnColor(h, n, {color, bold});
    c.RenderColors = drawn != color || drawn != c.Color;
}

Fixed WholeSeq(Converter& c, const unsigned char* h, unsigned n, unsigned char F) {
    const Fixed f = ReadFixed(h, n, F);
    if (CarriedOut(c, f)) {
        FixedSeq(c, f);
    } else {
        const unsigned color = c.Color;
        const bool bold = c.Bold;
        StartColor(c);
        for (unsigned i = 0; i < n; ++i) ColorByte(c, h[i]);  // none of them is final
        ColorByte(c, F);
        if (F == FinalColor && c.WarnedInSeq) AskRender(c, h, n, color, bold);
    }
    SeqEnded(c, F, h, n);
    return f;
}

void StartSeq(Converter& c) {
    c.Scan.State = ScanState::SeqHead;
    c.Scan.HeadLen = 0;
    c.WarnedInSeq = false;
}

// The held bytes go to the colour parser, which reads on from there.
static void ReleaseHead(Converter& c) {
    c.Scan.ColorBefore = c.Color;
    c.Scan.BoldBefore = c.Bold;
    std::memcpy(c.Scan.SeqKept, c.Scan.Head, c.Scan.HeadLen);
    c.Scan.SeqKeptLen = c.Scan.HeadLen;
    StartColor(c);
    for (unsigned i = 0; i < c.Scan.HeadLen; ++i) ColorByte(c, c.Scan.Head[i]);  // none of them is final
    c.Scan.HeadLen = 0;
    c.Scan.State = ScanState::SeqColor;
}

void SeqByte(Converter& c, unsigned char b) {
    if (c.Scan.State == ScanState::SeqHead) {
        if (IsFinal(b)) {
            c.Scan.State = ScanState::Text;
            WholeSeq(c, c.Scan.Head, c.Scan.HeadLen, b);
            return;
        }
        if (c.Scan.HeadLen < MaxHead) {
            c.Scan.Head[c.Scan.HeadLen++] = b;
            return;
        }
        ReleaseHead(c);  // longer than any fixed form
    }
    if (ColorByte(c, b)) {
        c.Scan.State = ScanState::Text;
        if (b == FinalColor && c.WarnedInSeq && c.Scan.SeqKeptLen <= MaxSeqKept)
            AskRender(c, c.Scan.SeqKept, c.Scan.SeqKeptLen, c.Scan.ColorBefore, c.Scan.BoldBefore);
        SeqEnded(c, b, c.Scan.SeqKept, c.Scan.SeqKeptLen <= MaxSeqKept ? c.Scan.SeqKeptLen : 0);
    } else if (c.Scan.SeqKeptLen <= MaxSeqKept) {  // one past: too long to ask about
        if (c.Scan.SeqKeptLen < MaxSeqKept) c.Scan.SeqKept[c.Scan.SeqKeptLen] = b;
        ++c.Scan.SeqKeptLen;
    }
}

// The byte after ESC[s: a line feed joins the line with the next; anything
// else leaves the s to the colour parser, which warns about it.
bool SaveCursorByte(Converter& c, unsigned char b) {
    if (b == LF) {
        c.Scan.State = ScanState::Text;
        c.EOL = false;
        EndOfLine(c);
        return true;
    }
    EndSeq(c);
    return false;
}

void EndSeq(Converter& c) {
    if (c.Scan.State == ScanState::SaveCursor) {
        StartColor(c);
        ColorByte(c, FinalSave);
        SeqEnded(c, FinalSave, nullptr, 0);
    } else if (c.Scan.State == ScanState::SeqHead) {
        ReleaseHead(c);
    }
    c.Scan.State = ScanState::Text;
    c.Scan.Esc.St = EscState::Ground;
}

}  // namespace tint

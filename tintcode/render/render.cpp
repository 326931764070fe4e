// The interpreter of --render: escape syntax read as a terminal reads it
// (the escape reader, under TerminalRules), a sequence's bounded list of
// parameters read whole before its final byte acts, drawing on the grid as
// a PC terminal does: it wraps at once after the last column, a line feed
// on the last row scrolls, and a positioning past the last row grows the
// grid, as an editor's canvas.
// With --late-wrap it wraps as a VT-style terminal does: writing the last
// column leaves a wrap pending, which the next character takes.
#include "render.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "display.h"
#include "macros.h"
#include "palette.h"
#include "renderout.h"
#include "sauce.h"
#include "shown.h"
#include "textfile.h"
#include "warnings.h"

namespace tint {

ConvertOptions SizeFor(const ConvertOptions& opts, const Sauce& record) {
    ConvertOptions size = opts;
    size.Columns = 80;
    size.Rows = 25;
    // Only a character screen (plain text, ANSI, ANSI animation) has a width
    // and a line count in its record.
    const bool screen = record.Present && record.DataType == 1 && record.FileType <= 2;
    if (screen && record.TInfo1 > 0 && record.TInfo1 <= MaxColumns) size.Columns = record.TInfo1;
    if (screen && record.TInfo2 > size.Rows) size.Rows = std::min(record.TInfo2, MaxRows);
    size.Ice = screen && (record.Flags & 1) != 0;
    if (opts.Columns > 0) size.Columns = std::min(opts.Columns, MaxColumns);
    if (opts.Rows > 0) size.Rows = std::min(opts.Rows, MaxRows);
    size.Ice = size.Ice || opts.Ice;
    return size;
}

// The memo for the iCE colour in force, emptied when this rendering first
// uses it.
static void UseMemo(Renderer& r) {
    if (r.MemoEmptied[r.Ice]) return;
    EmptyMemos(MemoFor(r.Memos, r.Ice));
    r.MemoEmptied[r.Ice] = true;
}

void StartRender(Renderer& r, const ConvertOptions& opts) {
    const ConvertOptions size = SizeFor(opts, Sauce{});
    r.Memos = ProcessMemos();
    r.MemoEmptied[0] = r.MemoEmptied[1] = false;
    StartGrid(r.G, size.Columns, size.Rows, DefaultColor);
    r.Row = r.Col = r.SavedRow = r.SavedCol = 0;
    r.Wrap = true;
    r.Ice = size.Ice;
    UseMemo(r);
    r.Glyphs = size.Glyphs;
    r.Late = size.LateWrap;
    r.Pending = false;
    r.TokensWarned = false;
    r.Pen = ResetPen;
    r.State = DrawState::Ground;
    r.Seq = {};
    r.Seq.Esc.St = EscState::Ground;
    r.Intro = 0;
    r.Utf8 = size.Utf8;
    r.Fresh = true;
    r.Dec = {};
    r.Probe = {};
    r.Probe.Not = size.Utf8;  // nothing to look at
    r.Probe.CrEnds = true;
    r.Edge = {};
    r.Pictures = {};
    StartWriter(r.W, size.Rows);
    r.Out.Size = 0;
    r.Msgs.Size = 0;
    // A text block: taken, it goes out as it is, not through the writer's buffer.
    r.OutHighWater = TextBlockSize;
    r.MsgHighWater = MsgHighWaterMark;
    r.ReferenceOnly = false;
}

static void SeqWarning(Renderer& r, unsigned char b) { PutByteWarning(r.Msgs, InvalidSeq, b); }
static void ParamWarning(Renderer& r, const Param& p) { PutByteWarning(r.Msgs, InvalidParam, p.FirstByte); }

// ---- The cursor ----

// Row 0 leaves, written. The row that comes in at the bottom is one the
// page's clear never painted: it is blank in 07, whatever colour is in
// force, as an art viewer's canvas grows.
static void ScrollUp(Renderer& r) {
    if (r.Pictures.PicturePending && r.Pictures.PictureRow == 0) CheckPicture(r);  // its row leaves
    if (r.Pictures.PicturePending) --r.Pictures.PictureRow;
    WriteTopRow(r);
    Scroll(r.G, DefaultColor);
    if (r.W.Painted > 0) --r.W.Painted;
}

static void LineFeed(Renderer& r) {
    r.Col = 0;
    r.Pending = false;
    if (r.Row + 1 < r.G.Rows) {
        ++r.Row;
        return;
    }
    ScrollUp(r);
}

// Past the last column: at once to the next row, or, wrapping late, a wrap
// pending; or stay on the last.
static void AfterLastColumn(Renderer& r) {
    if (r.Wrap && !r.Late) {
        LineFeed(r);
    } else {
        r.Col = r.G.Cols - 1;
        r.Pending = r.Wrap;
    }
}

// A screen read as bytes: the text drawn is looked at for UTF-8.
static void Probe(Renderer& r, const unsigned char* p, const unsigned char* end) {
    if (!r.Probe.Not)
        ProbeUtf8(r.Probe, reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(end), FastPaths(r));
}

static void Glyph(Renderer& r, unsigned char b) {
    Probe(r, &b, &b + 1);
    if (r.Pending && r.Wrap) LineFeed(r);
    r.Pending = false;
    RowCh(r.G, r.Row)[r.Col] = b;
    RowAttr(r.G, r.Row)[r.Col] = DrawnAttr(r);
    Touch(r.G, r.Row);
    r.Edge.Drew = true;
    r.Edge.AtEdge = r.Col + 1 == r.G.Cols;
    if (++r.Col == r.G.Cols) AfterLastColumn(r);
}

inline constexpr std::uint64_t Ones = 0x0101010101010101ULL;

// How text is looked at: a byte at a time, as the reference does, or
// eight bytes at once.
enum class Scan : bool { ByteByByte, Words };

// k cells from ch and attr, k at most 8, with eight that may be read and
// stored from each: the bytes from p in the drawn colour (drawn8 holds it
// in each byte), the cells past them kept.
static void EightCells(std::uint64_t drawn8, unsigned char* ch, unsigned char* attr, const unsigned char* p,
                       std::size_t k) {
    const std::uint64_t mask = k == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * k)) - 1;
    std::uint64_t in, c8, a8;
    std::memcpy(&in, p, 8);
    std::memcpy(&c8, ch, 8);
    std::memcpy(&a8, attr, 8);
    c8 = (c8 & ~mask) | (in & mask);
    a8 = (a8 & ~mask) | (drawn8 & mask);
    std::memcpy(ch, &c8, 8);
    std::memcpy(attr, &a8, 8);
}

// A run of bytes 0x20-0xFF, a row's part at a time.
// The bytes up to end may be read, n of them and more; with Scan::Words a
// short run is stored eight cells at once.
static void DrawRun(Renderer& r, const unsigned char* p, std::size_t n, const unsigned char* end, Scan scan) {
    if (r.Pending) {
        if (r.Wrap) LineFeed(r);
        r.Pending = false;
    }
    bool edge = false;
    const unsigned char drawn = DrawnAttr(r);
    while (n > 0) {
        const std::size_t k = std::min<std::size_t>(n, r.G.Cols - r.Col);
        unsigned char* ch = RowCh(r.G, r.Row) + r.Col;
        unsigned char* attr = RowAttr(r.G, r.Row) + r.Col;
        if (scan == Scan::Words && k <= 8 && r.G.Cols - r.Col >= 8 && end - p >= 8) {
            EightCells(drawn * Ones, ch, attr, p, k);
        } else if (k <= 16) {
            for (std::size_t i = 0; i < k; ++i) ch[i] = p[i], attr[i] = drawn;
        } else {
            std::memcpy(ch, p, k);
            std::memset(attr, drawn, k);
        }
        Touch(r.G, r.Row);
        r.Edge.Drew = true;
        p += k;
        n -= k;
        r.Col += static_cast<unsigned>(k);
        edge = r.Col == r.G.Cols;
        if (!edge) break;
        if (!r.Wrap && n > 0) {  // the rest overwrites the last column
            RowCh(r.G, r.Row)[r.G.Cols - 1] = p[n - 1];
            n = 0;
        }
        AfterLastColumn(r);
        if (r.Pending && n > 0) LineFeed(r);  // wrapping late: the next character is here
    }
    r.Edge.AtEdge = edge;
}

// Most runs between two sequences are short and end before the row's last
// column, with no wrap pending: those are eight or sixteen cells at once,
// here, in the caller's loop.
[[gnu::always_inline]] inline void DrawText(Renderer& r, const unsigned char* p, std::size_t n,
                                            const unsigned char* end, Scan scan) {
    const auto avail = static_cast<std::size_t>(end - p);
    Probe(r, p, p + n);
    const std::size_t span = n > 8 ? 16 : 8;
    if (scan == Scan::Words && n <= 16 && avail >= span && !r.Pending && r.G.Cols - r.Col >= span &&
        r.G.Cols - r.Col > n) {
        const unsigned i = RingIndex(r.G, r.Row);
        const std::size_t at = static_cast<std::size_t>(i) * r.G.Cols + r.Col;
        const std::uint64_t drawn8 = DrawnAttr(r) * Ones;
        EightCells(drawn8, r.G.Ch.data() + at, r.G.Attr.data() + at, p, std::min<std::size_t>(n, 8));
        if (n > 8) EightCells(drawn8, r.G.Ch.data() + at + 8, r.G.Attr.data() + at + 8, p + 8, n - 8);
        Touch(r.G, r.Row);
        r.Edge.Drew = true;
        r.Col += static_cast<unsigned>(n);
        r.Edge.AtEdge = false;
        return;
    }
    DrawRun(r, p, n, end, scan);
}

static void MoveTo(Renderer& r, unsigned row, unsigned col) {
    r.Pending = false;
    row = std::min(row, MaxRows - 1);
    if (row >= r.G.Rows) AddRows(r.G, row + 1, DefaultColor);  // blank in 07, as rows that scroll in
    r.Row = row;
    r.Col = std::min(col, r.G.Cols - 1);
}

static void AddMacro(Renderer& r, std::string_view token) {
    CheckPicture(r);  // what was drawn on the last picture's cell, before a token comes
    // With a wrap pending it goes where the character after it goes: the
    // start of the next row, which scrolls in now if there is none, as it
    // does on the board when the token's text comes.
    if (r.Pending && r.Wrap && r.Row + 1 == r.G.Rows) {
        if (r.G.Rows == 1) {
            LineFeed(r);
        } else {
            ScrollUp(r);
            --r.Row;
        }
    }
    const bool next = r.Pending && r.Wrap;
    const unsigned row = next ? r.Row + 1 : r.Row, col = next ? 0 : r.Col;
    r.Pictures.PictureRow = row;
    r.Pictures.PictureCol = col;
    if (AddToken(r.G, {row, col}, token, DrawnAttr(r))) return;
    if (!r.TokensWarned) RenderWarn(r, "too many macro tokens on one screen");
    r.TokensWarned = true;
}

// Ctrl-B or Ctrl-C among characters (WatchPictureByte): here a character
// other than a space in the cell before it, or another of them in the same
// cell, nothing drawn between (sequences that do not move the cursor
// aside). Returns whether the cell it goes on is still to be looked at.
static bool PictureByte(Renderer& r) {
    // With a wrap pending it goes to the start of the next row: nothing is before it.
    const bool beside =
        !(r.Pending && r.Wrap) &&
        ((r.Pictures.PicturePending && r.Pictures.PictureRow == r.Row && r.Pictures.PictureCol == r.Col) ||
         (r.Col > 0 && IsPrintable(RowCh(r.G, r.Row)[r.Col - 1])));
    return WatchPictureByte(r.Pictures.Watch, DrewOnPage(r.Edge), beside);
}

// ... or with such a character drawn on its cell after it: looked at once
// the next token comes, its row leaves the grid, or the grid is written.
void CheckPicture(Renderer& r) {
    if (!r.Pictures.PicturePending) return;
    r.Pictures.PicturePending = false;
    WatchAfterPicture(r.Pictures.Watch, r.Pictures.PictureRow < r.G.Rows &&
                                            IsPrintable(RowCh(r.G, r.Pictures.PictureRow)[r.Pictures.PictureCol]));
}

// A macro byte where art draws a picture: where a cursor move or
// positioning left the cursor, or right of a drawing character, which makes
// a picture when another follows.
static void WatchMacroByte(Renderer& r) {
    WatchMacroByte(r.Pictures.Watch, AtMove(r.Pictures, {r.Row, r.Col}),
                   r.Col > 0 && IsDrawing(RowCh(r.G, r.Row)[r.Col - 1]));
}

static void PairCode(Renderer& r, unsigned char code) {
    r.State = DrawState::Ground;
    WatchByteAfter(r.Pictures.Watch, IsDrawing(code));
    if (const std::string_view token = PairToken(r.Msgs, r.Intro, code); !token.empty()) AddMacro(r, token);
    // A character of UTF-8 is one code: the rest of it goes too.
    if (r.Utf8 && code >= 0x80 && SwallowRest(r.Dec, code)) r.State = DrawState::Utf8;
}

// ---- A screen read as UTF-8 ----

// A byte that is no part of a valid character is drawn as it is.
static void InvalidByte(Renderer& r, unsigned char b) {
    PutHexWarning(r.Msgs, InvalidUtf8, b);
    Glyph(r, b);
}

static void Utf8Lead(Renderer& r, unsigned char b, bool first) {
    if (!StartCharacter(r.Dec, b, first)) {
        InvalidByte(r, b);
        return;
    }
    r.State = DrawState::Utf8;
}

// What came of a character cut short is invalid.
static void FlushSeen(Renderer& r) {
    r.State = DrawState::Ground;
    for (unsigned i = 0; i < r.Dec.SeenLen; ++i) InvalidByte(r, r.Dec.Seen[i]);
    r.Dec.SeenLen = 0;
}

// A whole character: its byte, or "?" when it has none that shows.
static void Character(Renderer& r, char32_t u) {
    if (u == ByteOrderMark && r.Dec.FirstChar) return;  // as if it were not there
    const int b = DisplayByte(u);
    if (b < 0) {
        PutCharWarning(r.Msgs, NoCp437, u);
        Glyph(r, '?');
    } else {
        Glyph(r, static_cast<unsigned char>(b));
    }
}

// A byte after the lead; false when it cut the character short and is to
// be read again.
static bool Utf8Byte(Renderer& r, unsigned char b) {
    if (!TakeContinuation(r.Dec, b)) {
        FlushSeen(r);
        return false;
    }
    if (r.Dec.Need == 0) {
        r.State = DrawState::Ground;
        r.Dec.SeenLen = 0;
        if (!r.Dec.Swallow) Character(r, r.Dec.Code);
    }
    return true;
}

// A control byte below 0x20 as it acts in text.
static void Control(Renderer& r, unsigned char b) {
    ProbeBreak(r.Probe);  // no text: it ends a character
    switch (b) {
    case 0x00: Glyph(r, ' '); break;  // as 0x00 it could end a reader's line
    case 0x02:
    case 0x03:
    case CtrlS:
    case CtrlU:
        if (r.Glyphs) {  // a picture: its CP437 glyph in its cell
            Glyph(r, b);
            break;
        }
        WatchMacroByte(r);
        if (b == CtrlS || b == CtrlU) {
            r.Intro = b;
            r.State = DrawState::Pair;
            break;
        }
        {
            const bool watch = PictureByte(r);
            AddMacro(r, SingleMacro(b));
            r.Pictures.PicturePending = watch;
        }
        if (r.Pictures.Watch.AfterDrawing) r.State = DrawState::GlyphNext;
        break;
    case 0x07: AddMacro(r, SingleMacro(b)); break;
    case 0x08:
        if (r.Col > 0) --r.Col;
        r.Pictures.MoveNoted = false;
        r.Pending = false;
        break;
    case 0x09:
        r.Col = std::min((r.Col / 8 + 1) * 8, r.G.Cols - 1);
        r.Pending = false;
        break;
    case LF:
        LineFeed(r);
        r.Pictures.MoveNoted = false;
        break;
    case CR:
        r.Col = 0;
        r.Pictures.MoveNoted = false;
        r.Pending = false;
        break;
    case ESC:
        r.State = DrawState::Escape;
        StartEscape(r.Seq.Esc);
        break;
    default: Glyph(r, b); break;  // drawn as its glyph
    }
}

// A control byte inside a sequence (CAN, which ends it, aside): NUL is
// ignored; the rest act as in text, and the sequence goes on, except that
// ESC begins a new one and Ctrl-S and Ctrl-U their pair.
static void ControlInSeq(Renderer& r, unsigned char b) {
    if (b != 0x00) Control(r, b);
}

// ---- Sequences ----

// ESC [: nothing of the sequence read yet.
static void StartCsi(Renderer& r) {
    r.Seq.Marker = 0;
    r.Seq.Started = r.Seq.Inter = r.Seq.Bad = false;
    r.Seq.NumParams = 0;
}

static void ParamByte(Renderer& r, unsigned char b) { ParamByte(r.Seq.Params, r.Seq.NumParams, b); }

// The parameter as a count or a place: omitted or 0 counts as 1.
static unsigned Count(const Renderer& r, unsigned i) {
    return i < r.Seq.NumParams && i < MaxParams && r.Seq.Params[i].Val > 0 ? r.Seq.Params[i].Val : 1;
}
static unsigned Value(const Renderer& r, unsigned i) {
    return i < r.Seq.NumParams && i < MaxParams ? r.Seq.Params[i].Val : 0;
}

static bool Byte255(const Param& p) { return p.Digits && p.Val <= 255; }

// SGR: the colour state after the sequence, a warning for each parameter
// not carried out.
static void SetColor(Renderer& r) {
    const std::uint32_t bad =
        SetColors(r.Pen, r.Seq.Assigned, r.Seq.Params, r.Seq.NumParams, r.Ice ? IceColor::On : IceColor::Off);
    for (std::uint32_t b = bad; b != 0; b &= b - 1) ParamWarning(r, r.Seq.Params[__builtin_ctz(b)]);
}

// SM and RM with a private marker (h sets, l resets): ?7 (DECAWM) and =7,
// the form the DOS console drivers take, turn wrapping at the last column
// on and off; ?33 turns iCE colour on and off, blink being a bright
// background while it is on. Every other mode is not followed.
static void SetModes(Renderer& r, bool on) {
    const unsigned n = std::min(r.Seq.NumParams, MaxParams);
    for (unsigned i = 0; i < n; ++i) {
        if (r.Seq.Params[i].Val == 7 && (r.Seq.Marker == '?' || r.Seq.Marker == '=')) r.Wrap = on;
        if (r.Seq.Params[i].Val == 33 && r.Seq.Marker == '?') {
            r.Ice = on;
            UseMemo(r);
        }
    }
}

// ED: 0 from the cursor to the end, 1 from the start to the cursor, 2 the
// clear, which writes the grid and begins the next page with @CLS@; 3
// (the terminal's scrollback) and the rest change nothing on the page.
static void EraseDisplay(Renderer& r, unsigned how) {
    const unsigned cols = r.G.Cols;
    switch (how) {
    case 0:
        Erase(r.G, r.Row, r.Col, cols, DrawnAttr(r));
        for (unsigned row = r.Row + 1; row < r.G.Rows; ++row) Erase(r.G, row, 0, cols, DrawnAttr(r));
        break;
    case 1:
        for (unsigned row = 0; row < r.Row; ++row) Erase(r.G, row, 0, cols, DrawnAttr(r));
        Erase(r.G, r.Row, 0, r.Col + 1, DrawnAttr(r));
        break;
    case 2:
        r.Pending = false;
        StartFlush(r, Flush::Clear);
        break;
    default: break;
    }
}

// EL: 0 from the cursor to the row's end, 1 from its start, 2 the row.
static void EraseLine(Renderer& r, unsigned how) {
    switch (how) {
    case 0: Erase(r.G, r.Row, r.Col, r.G.Cols, DrawnAttr(r)); break;
    case 1: Erase(r.G, r.Row, 0, r.Col + 1, DrawnAttr(r)); break;
    case 2: Erase(r.G, r.Row, 0, r.G.Cols, DrawnAttr(r)); break;
    default: break;
    }
}

// Outside a colour sequence no parameter has sub-parameters: one that has
// them is skipped whole with the parameter warning, and counts as omitted.
static void DropSubParameters(Renderer& r) {
    const unsigned n = std::min(r.Seq.NumParams, MaxParams);
    unsigned kept = 0;
    for (unsigned i = 0; i < n; ++i) {
        if (r.Seq.Params[i].Sub) continue;
        r.Seq.Params[kept] = r.Seq.Params[i];
        if (i + 1 < n && r.Seq.Params[i + 1].Sub) {
            ParamWarning(r, r.Seq.Params[i]);
            r.Seq.Params[kept].Val = 0;
            r.Seq.Params[kept].Digits = false;
        }
        ++kept;
    }
    if (kept < n) r.Seq.NumParams = kept;
}

// ESC[s and ESC 7 save the place, ESC[u and ESC 8 bring it back, kept
// inside a grid that may have scrolled since.
static void SavePlace(Renderer& r) {
    r.SavedRow = r.Row;
    r.SavedCol = r.Col;
}
static void RestorePlace(Renderer& r) {
    r.Row = std::min(r.SavedRow, r.G.Rows - 1);
    r.Col = r.SavedCol;
    r.Pending = false;
}

// Where a cursor move or positioning left the cursor.
static void NoteMove(Renderer& r) { NoteMove(r.Pictures, {r.Row, r.Col}); }

// The sequence's final byte F: what was read of it is carried out.
static void Dispatch(Renderer& r, unsigned char F) {
    if (r.Seq.Bad || r.Seq.Inter) {
        SeqWarning(r, F);
        return;
    }
    if (r.Seq.Marker != 0) {
        if (F == 'h' || F == 'l') {
            SetModes(r, F == 'h');
        } else {
            SeqWarning(r, F);
        }
        return;
    }
    if (F != 'm') DropSubParameters(r);
    const unsigned n = Count(r, 0);
    if ((F >= 'A' && F <= 'H') || F == 'd' || F == 'f') r.Pending = false;  // every move and positioning
    if (F == 'A' || F == 'F' || F == 'H' || F == 'f' || F == 'd') EdgeBreakMoved(r.Edge);
    // The moves stop at the grid's edges: only a line feed scrolls, and
    // only a positioning past the last row grows the grid.
    switch (F) {
    case 'A': r.Row -= std::min(n, r.Row); break;                           // CUU
    case 'B': r.Row = std::min(r.Row + n, r.G.Rows - 1); break;             // CUD
    case 'C': r.Col = std::min(r.Col + n, r.G.Cols - 1); break;             // CUF
    case 'D': r.Col -= std::min(n, r.Col); break;                           // CUB
    case 'E': r.Row = std::min(r.Row + n, r.G.Rows - 1), r.Col = 0; break;  // CNL
    case 'F': r.Row -= std::min(n, r.Row), r.Col = 0; break;                // CPL
    case 'G': r.Col = std::min(n, r.G.Cols) - 1; break;                     // CHA: the column, the row kept
    case 'd': MoveTo(r, n - 1, r.Col); break;                               // VPA: the row, the column kept
    case 'H':                                                               // CUP
    case 'f': MoveTo(r, n - 1, Count(r, 1) - 1); break;                     // HVP, the same
    case 's': SavePlace(r); break;                                          // SCOSC
    case 'u': RestorePlace(r); break;                                       // SCORC
    case 'J': EraseDisplay(r, Value(r, 0)); break;                          // ED
    case 'K': EraseLine(r, Value(r, 0)); break;                             // EL
    case 'X': Erase(r.G, r.Row, r.Col, std::min(r.Col + n, r.G.Cols), DrawnAttr(r)); break;  // ECH: the cursor stays
    case 'm': SetColor(r); break;                                                            // SGR
    case 'h':  // SM and RM of the ANSI modes: none is followed
    case 'l': break;
    case 't':  // an art editor's 24-bit colour: 1 for the foreground, 0 for the background
        if (r.Seq.NumParams == 4 && Value(r, 0) <= 1) {
            const Param* p = r.Seq.Params;
            if (Byte255(p[0]) && Byte255(p[1]) && Byte255(p[2]) && Byte255(p[3])) {
                const ColorLayer layer = p[0].Val == 1 ? ColorLayer::Foreground : ColorLayer::Background;
                SetRgb(r.Pen, r.Seq.Assigned, layer, {p[1].Val, p[2].Val, p[3].Val},
                       r.Ice ? IceColor::On : IceColor::Off);
            }
            break;
        }
        SeqWarning(r, F);
        break;
    default: SeqWarning(r, F); break;
    }
    // The moves the default conversion notes too, so that both give the
    // hint about macro bytes in the same places.
    if (F == 'A' || F == 'B' || F == 'C' || F == 'D' || F == 'H' || F == 'f') NoteMove(r);
}

// A byte of an ESC [ sequence before its final byte, as the escape reader
// found it: a private marker only as the first byte after the bracket,
// parameters only before any intermediate byte.
static void CsiByte(Renderer& r, EscEvent e, unsigned char b) {
    const bool first = !r.Seq.Started;
    r.Seq.Started = true;
    if (e == EscEvent::Inter) {
        r.Seq.Inter = true;
    } else if (e != EscEvent::Param || r.Seq.Inter) {
        r.Seq.Bad = true;
    } else if (IsPrivateMarker(b)) {
        if (first) {
            r.Seq.Marker = b;
        } else {
            r.Seq.Bad = true;
        }
    } else {
        ParamByte(r, b);
    }
}

// The byte after an ESC that opens no sequence or string: ESC 7 and ESC 8
// save and restore the place; after a control byte the ESC goes, and the
// control byte acts.
static void EscEnded(Renderer& r, unsigned char b) {
    if (b < 0x20) {
        Control(r, b);
    } else if (b == '7') {
        SavePlace(r);
    } else if (b == '8') {
        RestorePlace(r);
    } else {
        SeqWarning(r, b);
    }
}

// A byte in the Escape state, as the escape reader finds it.
static void EscapeByte(Renderer& r, unsigned char b) {
    const EscState was = r.Seq.Esc.St;
    const EscEvent e = ReadEscape<TerminalRules>(r.Seq.Esc, b);
    switch (e) {
    case EscEvent::CsiBegan: StartCsi(r); break;
    case EscEvent::StringBegan: SeqWarning(r, b); break;
    case EscEvent::InterBegan:
    case EscEvent::StringByte:
    case EscEvent::Ignored: break;
    case EscEvent::EscEnded:
        r.State = DrawState::Ground;
        EscEnded(r, b);
        break;
    case EscEvent::Param:
    case EscEvent::Other: CsiByte(r, e, b); break;
    case EscEvent::Inter:
        if (was == EscState::Csi) CsiByte(r, e, b);
        break;
    case EscEvent::Final:
        r.State = DrawState::Ground;
        if (was == EscState::Csi) Dispatch(r, b);  // else a character set chosen, or the like: dropped
        break;
    case EscEvent::Control: ControlInSeq(r, b); break;
    case EscEvent::StringEnded: r.State = DrawState::Ground; break;
    case EscEvent::Cut:  // CAN, or a line feed in a string: that acts
        r.State = DrawState::Ground;
        if (b == LF) LineFeed(r);
        break;
    case EscEvent::Reread: EscapeByte(r, b); break;  // that ESC ends the string and begins what follows
    }
}

// One byte in any state but Ground, or a control byte in Ground.
static void DrawByte(Renderer& r, unsigned char b) {
    switch (r.State) {
    case DrawState::Ground:
        if (b < 0x20) {
            Control(r, b);
        } else if (b >= 0x80 && r.Utf8) {
            Utf8Lead(r, b, false);
        } else {
            Glyph(r, b);
        }
        break;
    case DrawState::Escape: EscapeByte(r, b); break;
    case DrawState::Pair:
        if (b == CR) {
            r.State = DrawState::PairCR;
        } else {
            PairCode(r, b);
        }
        break;
    case DrawState::PairCR:
        if (b == LF) {
            PairCode(r, LF);
        } else {
            PairCode(r, CR);
            DrawByte(r, b);
        }
        break;
    case DrawState::GlyphNext:
        WatchByteAfter(r.Pictures.Watch, IsDrawing(b));
        r.State = DrawState::Ground;
        DrawByte(r, b);
        break;
    case DrawState::Utf8:
        if (!Utf8Byte(r, b)) DrawByte(r, b);
        break;
    }
}

static bool Waiting(const Renderer& r) {
    // Ready is at most one byte short of what Out holds: that is checked first.
    return (r.Out.Size >= r.OutHighWater && Ready(r) >= r.OutHighWater) || r.Msgs.Size >= r.MsgHighWater;
}

// The top bit of each byte of eight below 0x20 (a byte above the lowest
// one flagged may be flagged wrongly); with Ascii, and of each byte
// 0x80-0xFF.
template <bool Ascii>
static std::uint64_t TextStops(std::uint64_t w) {
    std::uint64_t stops = (w - 0x2020202020202020ULL) & ~w & 0x8080808080808080ULL;
    if constexpr (Ascii) stops |= w & 0x8080808080808080ULL;
    return stops;
}

// The end of a run of bytes 0x20-0xFF from p, at most most bytes on;
// with Ascii, of bytes 0x20-0x7F; with Scan::Words eight bytes at a time.
template <bool Ascii>
static const unsigned char* TextEnd(const unsigned char* p, const unsigned char* end, std::size_t most, Scan scan) {
    const unsigned char* const stop = end - p > static_cast<std::ptrdiff_t>(most) ? p + most : end;
    while (scan == Scan::Words && stop - p >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        if (const std::uint64_t stops = TextStops<Ascii>(w)) return p + (__builtin_ctzll(stops) >> 3);
        p += 8;
    }
    while (p < stop && *p >= 0x20 && (!Ascii || *p < 0x80)) ++p;
    return p;
}

// The end of a run of parameter bytes (0x30-0x3B) from p.
static const unsigned char* ParamEnd(const unsigned char* p, const unsigned char* end) {
    while (end - p >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        // A parameter byte is 0x00-0x0B once its high nibble 3 is cleared:
        // adding 0x74 to the low seven bits sets the top bit of each byte
        // above that, and no carry crosses into the next byte.
        const std::uint64_t t = w ^ (0x30 * Ones);
        if (const std::uint64_t other = (((t & (0x7F * Ones)) + 0x74 * Ones) | t) & (0x80 * Ones))
            return p + (__builtin_ctzll(other) >> 3);
        p += 8;
    }
    while (p < end && *p >= 0x30 && *p <= 0x3B) ++p;
    return p;
}

// A remembered sequence carried out on the renderer (DrawLane carries
// them out on its locals).
static void ApplyMemo(Renderer& r, const DrawMemo& m) {
    if (m.Forward == 0) {
        r.Pen = PenAfter(m, r.Pen);
    } else {
        r.Col = ColumnAfter(m, r.Col, r.G.Cols);
        NoteMove(r);
        r.Pending = false;
    }
}

// ---- The drawing loop ----

#ifdef TINT_SSE2_SCAN
// Sixteen bytes of each attribute; and, from KeepFirst + 16 - n, sixteen
// bytes of which the first n are all ones.
struct BroadcastTable {
    alignas(16) unsigned char Bytes[256][16];
};
static constexpr BroadcastTable Broadcast = [] {
    BroadcastTable t{};
    for (unsigned a = 0; a < 256; ++a)
        for (unsigned i = 0; i < 16; ++i) t.Bytes[a][i] = static_cast<unsigned char>(a);
    return t;
}();
alignas(16) static constexpr unsigned char KeepFirst[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
#endif

// Its locals: the cursor's row and cell, the colour, and what it has done
// that the renderer is told of when it stops or calls out. The stores to
// the cells cannot change them.
struct Lane {
    unsigned char* Row;  // the row's first cell
    unsigned char* At;   // the cursor's cell
    unsigned char* RowEnd;
    std::ptrdiff_t ToAttr;  // from a cell's byte to its colour, the same in every row
    std::uint16_t Pen;      // with the iCE bit, which nothing here changes
#ifdef TINT_SSE2_SCAN
    __m128i Drawn;  // the attribute it draws with, in each byte
#else
    std::uint64_t Drawn;
#endif
    unsigned Drew;          // cells drawn
    unsigned char* EdgeAt;  // the cursor's cell after a character in the last column: it is there while it stays
    unsigned char* MoveAt;  // where the last cursor forward on this row left the cursor, or null
};

[[gnu::always_inline]] inline void SetDrawn(Lane& l) {
    const unsigned char drawn = DrawnOf.Attr[l.Pen];
#ifdef TINT_SSE2_SCAN
    l.Drawn = _mm_load_si128(reinterpret_cast<const __m128i*>(Broadcast.Bytes[drawn]));
#else
    l.Drawn = drawn * Ones;
#endif
}

[[gnu::always_inline]] inline Lane StartLane(Renderer& r) {
    Lane l;
    l.Row = RowCh(r.G, r.Row);
    l.At = l.Row + r.Col;
    l.RowEnd = l.Row + r.G.Cols;
    l.ToAttr = RowAttr(r.G, r.Row) - l.Row;
    l.Pen = static_cast<std::uint16_t>(r.Pen | (r.Ice ? IcePen : 0));
    SetDrawn(l);
    l.Drew = 0;
    l.EdgeAt = r.Edge.AtEdge ? l.At : nullptr;
    l.MoveAt = nullptr;
    return l;
}

[[gnu::always_inline]] inline void StoreLane(Renderer& r, Lane& l) {
    r.Col = static_cast<unsigned>(l.At - l.Row);
    r.Pen = static_cast<std::uint16_t>(l.Pen & ~IcePen);
    if (l.Drew != 0) {
        Touch(r.G, r.Row);
        r.Edge.Drew = true;
        l.Drew = 0;
    }
    r.Edge.AtEdge = l.EdgeAt == l.At;
    if (l.MoveAt != nullptr) NoteMove(r.Pictures, {r.Row, static_cast<unsigned>(l.MoveAt - l.Row)});
    l.MoveAt = nullptr;
}

// The bytes of text from p before the first that stops it (below 0x20;
// with Ascii, and 0x80-0xFF), sixteen when none of sixteen does.
template <bool Ascii>
[[gnu::always_inline]] inline unsigned TextAhead(const unsigned char* p) {
#ifdef TINT_SSE2_SCAN
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed, bytes 0x80-0xFF are below 0x20 too; moved down by 0x80, only 0x00-0x1F are below 0xA0.
    const __m128i stops = Ascii ? _mm_cmplt_epi8(v, _mm_set1_epi8(0x20))
                                : _mm_cmplt_epi8(_mm_xor_si128(v, _mm_set1_epi8(static_cast<char>(0x80))),
                                                 _mm_set1_epi8(static_cast<char>(0xA0)));
    return static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(_mm_movemask_epi8(stops)) | 0x10000u));
#else
    std::uint64_t w0, w1;
    std::memcpy(&w0, p, 8);
    std::memcpy(&w1, p + 8, 8);
    // The top bit of each byte gathered in the top byte, as a movemask does;
    // a word's lowest stop is exact, and no stop is flagged in a word without one.
    const auto gather = [](std::uint64_t stops) {
        return static_cast<unsigned>(((stops >> 7) * 0x0102040810204080ULL) >> 56);
    };
    const unsigned mask = gather(TextStops<Ascii>(w0)) | gather(TextStops<Ascii>(w1)) << 8 | 0x10000u;
    return static_cast<unsigned>(__builtin_ctz(mask));
#endif
}

// n cells (at most 16) from the cursor: the bytes from p in the drawn
// colour, sixteen of each plane read and stored back whole (GridSlack),
// the cells past n as they were.
[[gnu::always_inline]] inline void PutCells(const Lane& l, const unsigned char* p, unsigned n) {
#ifdef TINT_SSE2_SCAN
    const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(KeepFirst + 16 - n));
    const auto blend = [keep](unsigned char* to, __m128i in) {
        const __m128i was = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                         _mm_or_si128(_mm_and_si128(keep, in), _mm_andnot_si128(keep, was)));
    };
    blend(l.At, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    blend(l.At + l.ToAttr, l.Drawn);
#else
    EightCells(l.Drawn, l.At, l.At + l.ToAttr, p, std::min(n, 8u));
    EightCells(l.Drawn, l.At + 8, l.At + l.ToAttr + 8, p + 8, n > 8 ? n - 8 : 0);
#endif
}

// A sequence the memo holds at p, carried out on the locals, with no
// branch on what it is: a colour sequence sets its fields, a cursor
// forward moves (its Assigned and Set are 0, a colour's Forward is 0).
// Returns where it ends, or null when the memo holds none.
[[gnu::always_inline]] inline const unsigned char* MemoStep(Lane& l, DrawMemo* memo, const unsigned char* p) {
    std::size_t length = 0;
    const DrawMemo* const m = FindMemo(memo, p, &length);
    if (m == nullptr) return nullptr;
    l.Pen = PenAfter(*m, l.Pen);
    SetDrawn(l);
    unsigned char* const to = std::min(l.At + m->Forward, l.RowEnd - 1);
    l.MoveAt = m->Forward != 0 ? to : l.MoveAt;  // a colour sequence (Forward 0) leaves it as it was
    l.At = to;
    return p + length;
}

[[gnu::noinline]] static bool WholeCsi(Renderer& r, const unsigned char*& p, const unsigned char* end);

// What a step of DrawLane may read from where it begins: sixteen bytes of
// text, and after fifteen of them the eighteen of an ESC [ and a memo's key.
inline constexpr std::ptrdiff_t LaneView = 15 + 18;

// A carriage return or line feed: right after a character in the last
// column (the cursor at a wrap's edge) it is counted for the late-wrap
// hint, and the cursor is no longer where a move left it.
[[gnu::always_inline]] inline void LaneLineEnd(Renderer& r, Lane& l) {
    if (l.EdgeAt == l.At) EdgeBreak(r.Edge);
    l.EdgeAt = nullptr;
    l.MoveAt = nullptr;
    r.Pictures.MoveNoted = false;
}

// A line feed, or text that wraps: the next row, which may scroll one out.
// False when output is now waiting.
[[gnu::always_inline]] inline bool LaneNextRow(Renderer& r, Lane& l) {
    StoreLane(r, l);
    LineFeed(r);
    l.Row = l.At = RowCh(r.G, r.Row);
    l.RowEnd = l.Row + r.G.Cols;
    return !Waiting(r);
}

// Text, carriage returns, line feeds and ESC [ sequences, one after
// another from p while p is before safe, LaneView bytes from each step in
// view. Each step takes the text before the next byte below
// 0x20 (at most sixteen bytes, stored whole) and that byte; the choice is
// a length, not a branch. A sequence the memo holds is carried out on the
// locals; another by WholeCsi on the renderer, the locals stored before
// and taken up again after, so that the loop goes on through it. Only a
// line feed or text that wraps may write (a row scrolled out), only a
// sequence read whole may warn or clear the screen, and the output and
// the messages are looked at after them. Text that reaches the row's end where it does
// not wrap at once is drawn by DrawText, and ends the run. With a wrap
// pending it leaves what stands at p to RenderBlock's steps. Returns
// where it stopped. With Ascii, text is bytes 0x20-0x7F.
template <bool Ascii>
[[gnu::noinline]] static const unsigned char* DrawLane(Renderer& r, const unsigned char* p, const unsigned char* safe,
                                                       const unsigned char* end) {
    if (r.Pending) return p;
    // The screen's text is looked at for UTF-8 in the bytes taken here as
    // they stand, once: what else the lane takes (line ends, remembered
    // sequences) is ASCII, which ends a character as a control byte does.
    const unsigned char* start = p;
    DrawMemo* memo = MemoFor(r.Memos, r.Ice);
    Lane l = StartLane(r);
    while (p < safe) {
        unsigned n = TextAhead<Ascii>(p);
        const auto room = static_cast<unsigned>(l.RowEnd - l.At);
        const bool rowEnd = n >= room;
        if (rowEnd) n = room;
        if (rowEnd && (!r.Wrap || r.Late)) {  // to the row's end, where the cursor stays
            l.EdgeAt = nullptr;
            StoreLane(r, l);
            Probe(r, start, p);
            DrawText(r, p, n, end, Scan::Words);
            return p + n;
        }
        PutCells(l, p, n);
        l.At += n;
        p += n;
        l.Drew += n;
        if (rowEnd) {         // it wraps at once
            l.EdgeAt = l.At;  // the row's end: StoreLane sees the cursor at the edge
            const bool more = LaneNextRow(r, l);
            l.EdgeAt = l.At;
            if (!more) break;
            continue;
        }
        if (n == 16) continue;
        std::uint16_t two;
        std::memcpy(&two, p, 2);
        if (two == (ESC | CsiOpener << 8)) {
            if (const unsigned char* const after = MemoStep(l, memo, p)) {
                p = after;
                continue;
            }
            // One the memo does not hold: read whole and carried out on the
            // renderer, as RenderBlock's steps would, and the lane taken up
            // again after it, unless it cleared the screen or warned enough.
            // Right after a character in the last column the steps see
            // whether it moves the cursor.
            if (l.EdgeAt == l.At) break;
            StoreLane(r, l);
            Probe(r, start, p);
            ProbeBreak(r.Probe);
            const unsigned char* q = p;
            if (!WholeCsi(r, q, end)) return p;
            start = p = q;
            if (r.W.Flushing != Flush::None || Waiting(r)) return p;
            memo = MemoFor(r.Memos, r.Ice);
            l = StartLane(r);
        } else if (*p == CR) {
            ++p;
            LaneLineEnd(r, l);
            l.At = l.Row;
        } else if (*p == LF) {
            ++p;
            LaneLineEnd(r, l);
            if (!LaneNextRow(r, l)) break;
        } else {
            break;
        }
    }
    StoreLane(r, l);
    Probe(r, start, p);
    return p;
}

// ESC [ and a whole sequence of parameter bytes and its final byte in view,
// read at once; false, with nothing done, when it is not all there or
// holds other bytes.
static bool WholeCsi(Renderer& r, const unsigned char*& p, const unsigned char* end) {
    const unsigned char* const h0 = p + 2;
    const unsigned char* q = h0;
    if (q < end && IsPrivateMarker(*q)) ++q;
    q = ParamEnd(q, end);
    if (q >= end || !IsFinal(*q)) return false;
    p = q + 1;
    const auto size = static_cast<std::size_t>(q - h0) + 1;
    DrawMemo* memo = nullptr;
    std::uint64_t key = 0, key2 = 0;
    // Only colour sequences (an art editor's t among them) and cursor
    // forwards are kept: for the others there is never a match.
    if (size <= 16 && end - h0 >= 16 && *h0 < 0x3C) {
        std::memcpy(&key, h0, 8);
        if (size <= 8) {
            key &= ~std::uint64_t{0} >> (64 - 8 * size);
        } else {
            std::memcpy(&key2, h0 + 8, 8);
            key2 &= ~std::uint64_t{0} >> (64 - 8 * (size - 8));
        }
        memo = MemoFor(r.Memos, r.Ice) + MemoSet(key, key2);
        if (const DrawMemo* const m = InSet(memo, key, key2)) {
            ApplyMemo(r, *m);
            return true;
        }
    }
    StartCsi(r);
    const unsigned char* h = h0;
    if (IsPrivateMarker(*h)) r.Seq.Marker = *h++;
    r.Seq.Started = true;
    // The count in a local, which the stores to the parameters cannot change.
    unsigned begun = r.Seq.NumParams;
    for (; h < q; ++h) ParamByte(r.Seq.Params, begun, *h);
    r.Seq.NumParams = begun;
    const std::size_t warned = r.Msgs.Size;
    r.Seq.Assigned = 0;
    Dispatch(r, *q);
    if (memo != nullptr && (*q == 'm' || *q == 'C' || *q == 't') && r.Msgs.Size == warned) {
        const auto forward = static_cast<std::uint16_t>(*q == 'C' ? Count(r, 0) : 0);
        Remember(memo, {key, key2, r.Seq.Assigned, static_cast<std::uint16_t>(r.Pen & r.Seq.Assigned), forward});
    }
    return true;
}

std::size_t RenderBlock(Renderer& r, std::string_view in) {
    const auto* const begin = reinterpret_cast<const unsigned char*>(in.data());
    const unsigned char* p = begin;
    const unsigned char* const end = begin + in.size();
    if (r.W.Flushing == Flush::Clear && !FlushStep(r)) return 0;
    const bool fast = FastPaths(r), utf8 = r.Utf8;
    const Scan scan = fast ? Scan::Words : Scan::ByteByByte;
    const bool fresh = r.Fresh;  // the first byte is the screen's first
    while (p < end && !Waiting(r)) {
        if (r.State == DrawState::Ground && fast) {
            const unsigned char* const from = p;
            // LaneView bytes from each step may be read; the last few go
            // through the steps below.
            const unsigned char* const safe = end - p > LaneView ? end - LaneView : p;
            p = utf8 ? DrawLane<true>(r, p, safe, end) : DrawLane<false>(r, p, safe, end);
            if (r.W.Flushing == Flush::Clear) {  // a sequence in it cleared the screen
                if (!FlushStep(r)) break;
                continue;
            }
            // What stopped it goes through the steps below at once, unless
            // text that reached the row's end scrolled enough out.
            if (p != from && (p == end || Waiting(r))) continue;
        }
        if (r.State == DrawState::Ground) {
            if (*p >= 0x20) {
                if (utf8 && *p >= 0x80) {
                    Utf8Lead(r, *p, fresh && p == begin);
                    ++p;
                    continue;
                }
                // Out may fill as rows scroll out: at most a row's worth at a time.
                const unsigned char* q = utf8 ? TextEnd<true>(p, end, r.G.Cols - r.Col, scan)
                                              : TextEnd<false>(p, end, r.G.Cols - r.Col, scan);
                DrawText(r, p, static_cast<std::size_t>(q - p), end, scan);
                p = q;
                continue;
            }
            if (*p == ESC) ProbeBreak(r.Probe);  // WholeCsi reads it past Control
            if (fast && *p == ESC && !r.Edge.AtEdge && end - p > 2 && p[1] == CsiOpener && WholeCsi(r, p, end)) {
                if (r.W.Flushing == Flush::Clear && !FlushStep(r)) break;
                continue;
            }
        }
        // What comes straight after a character in the last column: a
        // sequence that leaves the cursor where it was (a colour, an erase)
        // does not count as coming between.
        if (r.Edge.AtEdge && r.State == DrawState::Ground && *p != ESC) {
            if (*p == CR || *p == LF) EdgeBreak(r.Edge);
            r.Edge.AtEdge = false;
        } else if (r.Edge.AtEdge) {
            const unsigned row = r.Row, col = r.Col;
            const bool pending = r.Pending;
            DrawByte(r, *p++);
            if (r.Row != row || r.Col != col || r.Pending != pending) r.Edge.AtEdge = false;
            if (r.W.Flushing == Flush::Clear && !FlushStep(r)) break;
            continue;
        }
        DrawByte(r, *p++);
        if (r.W.Flushing == Flush::Clear && !FlushStep(r)) break;
    }
    if (p != begin) r.Fresh = false;
    return static_cast<std::size_t>(p - begin);
}

bool EndRender(Renderer& r) {
    if (r.W.Flushing == Flush::Clear && !FlushStep(r)) return false;
    if (r.W.Flushing == Flush::None) {
        // What the last bytes left open.
        if (r.State == DrawState::Pair) PairCode(r, 0);  // the code byte past the end reads as NUL
        if (r.State == DrawState::PairCR) PairCode(r, CR);
        if (r.State == DrawState::Utf8) FlushSeen(r);
        r.State = DrawState::Ground;
        StartFlush(r, Flush::End);
    }
    if (r.W.Flushing == Flush::Done) return true;
    if (!FlushStep(r)) return false;
    // The hints, after every warning.
    if (r.Pictures.Watch.MayBeGlyphs) PutHint(r.Msgs, GlyphsHint);
    if (!r.Late && WrapsLate(r.Edge)) PutHint(r.Msgs, LateWrapHint);
    if (LooksUtf8(r.Probe)) PutHint(r.Msgs, LooksUtf8Hint);
    return true;
}

Conversion RenderText(std::string_view text, const ConvertOptions& opts) {
    Renderer r;
    StartRender(r, opts);
    Conversion got;
    auto take = [&got](std::string_view display, std::string_view warnings) {
        got.Display += display;
        AppendLines(got.Warnings, warnings);
    };
    while (!text.empty()) {
        text.remove_prefix(RenderBlock(r, text));
        TakeRendered(r, take);
    }
    while (!EndRender(r)) TakeRendered(r, take);
    TakeRendered(r, take);
    return got;
}

}  // namespace tint

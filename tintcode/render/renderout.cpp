// The writer of --render: what the grid shows, as a display file. Each
// cell's colour code stands before it only where the colour on the board's
// screen would change; trailing blanks are left out; a filled row of a grid
// 80 columns wide or wider has no line break, as the board's terminal, as
// wide as the grid, has wrapped already. Text that would read as a colour
// code gets a colour code that changes nothing in its middle. A row below those the page's clear painted comes in on
// the board's screen by scrolling: its blank is 07, as on an art viewer's canvas, and the line break that begins it is
// written in a colour of black background, so that a terminal fills it so whether or not it erases in the colour in
// force.
#include <algorithm>
#include <cstring>
#include <string>

#include "display.h"
#include "render.h"
#include "renderout.h"
#include "textfile.h"
#include "warnings.h"

namespace tint {

// The most one cell takes: its colour code, one to split text before it,
// and its byte.
inline constexpr std::size_t MaxCellOutput = 2 * ColorCodeSize + 1;

// The narrowest terminal a display file is shown on. A row that fills a
// grid this wide or wider moves the cursor to the next row by itself on a
// terminal as wide as the grid, so it needs no line break; a narrower
// grid's rows (a 45-column file description) are shown on a terminal of
// this width, where a full row does not wrap.
inline constexpr unsigned WrapColumns = 80;

// Whether a row written to the column end fills the terminal's row.
static bool Fills(const Renderer& r, unsigned end) { return end == r.G.Cols && r.G.Cols >= WrapColumns; }

void StartWriter(GridWriter& w, unsigned rows) {
    w.Written = w.Blank = DefaultColor;
    w.CodeLikeLen = 0;
    w.Filled = false;
    w.PageRows = w.Painted = rows;
    w.Flushing = Flush::None;
    w.FlushRow = w.FlushEnd = w.FlushReached = 0;
}

void RenderWarn(Renderer& r, std::string_view text, std::string_view about) { PutWarning(r.Msgs, text, about); }

// The writer's state in locals while cells are written, the room made.
struct Emitter {
    char* D;  // where the next byte goes
    unsigned char Written, CodeLikeLen;
};

static Emitter Begin(const Renderer& r) { return {r.Out.Data + r.Out.Size, r.W.Written, r.W.CodeLikeLen}; }
static void Finish(Renderer& r, const Emitter& e) {
    r.Out.Size = static_cast<std::size_t>(e.D - r.Out.Data);
    r.W.Written = e.Written;
    r.W.CodeLikeLen = e.CodeLikeLen;
}

// Text "@XY" was just written, and what comes next begins with an at sign:
// the colour code of the written colour goes between X and Y.
static void Split(Emitter& e) {
    const char y = e.D[-1];
    FormatColorCode(e.Written, e.D - 1);
    e.D[ColorCodeSize - 1] = y;
    e.D += ColorCodeSize;
}

// One byte of text, or of a macro token, which a reader reads as text.
static void EmitText(Emitter& e, unsigned char b) {
    if (e.CodeLikeLen == 0 && b != '@') {
        *e.D++ = static_cast<char>(b);
        return;
    }
    switch (e.CodeLikeLen) {
    case 0: e.CodeLikeLen = 1; break;
    case 1:
    case 2: e.CodeLikeLen = HexValue(b) >= 0 ? e.CodeLikeLen + 1 : b == '@' ? 1 : 0; break;
    default:
        if (b == '@') Split(e);
        e.CodeLikeLen = b == '@' ? 1 : 0;
        break;
    }
    *e.D++ = static_cast<char>(b);
}

static void Code(Emitter& e, unsigned char attr) {
    if (e.CodeLikeLen == 3) Split(e);
    FormatColorCode(attr, e.D);
    e.D += ColorCodeSize;
    e.Written = attr;
    e.CodeLikeLen = 0;
}

// One byte of text written on its own, outside a row's cells.
static void PutTextByte(Renderer& r, unsigned char b) {
    Emitter e = Begin(r);
    EmitText(e, b);
    Finish(r, e);
}

static void PutCode(Renderer& r, unsigned char attr) {
    Emitter e = Begin(r);
    Code(e, attr);
    Finish(r, e);
}

// The blank of a row: the page's, or 07 below the rows its clear painted.
static unsigned char BlankOf(const Renderer& r, unsigned row) { return row < r.W.Painted ? r.W.Blank : DefaultColor; }

// n spaces in a blank.
struct Spaces {
    unsigned Count;
    unsigned char Blank;
};
static void BlankSpaces(Renderer& r, Spaces s) {
    const unsigned n = s.Count;
    const unsigned char blank = s.Blank;
    if (n == 0) return;
    Reserve(r.Out, MaxCellOutput + n);
    if (((r.W.Written ^ blank) & 0xF0) != 0) PutCode(r, blank);
    for (unsigned i = 0; i < n; ++i) PutTextByte(r, ' ');
}

static bool IsBlank(unsigned char blank, unsigned char ch, unsigned char attr) {
    return ch == ' ' && ((attr ^ blank) & 0xF0) == 0;
}

// The top bit of each byte of x that is 0, the others clear.
inline constexpr std::uint64_t Ones = 0x0101010101010101ULL;
static std::uint64_t ZeroBytes(std::uint64_t x) {
    const std::uint64_t low7 = 0x7F * Ones;
    return ~(((x & low7) + low7) | x | low7);
}

// The row runs to its last cell that is not blank or has a token.
static unsigned ContentEnd(Renderer& r, unsigned row) {
    const unsigned char* ch = RowCh(r.G, row);
    const unsigned char* attr = RowAttr(r.G, row);
    const unsigned char rowBlank = BlankOf(r, row);
    unsigned end = r.G.Cols;
    bool found = false;  // the cell before end is not blank
    // Eight cells at a time while all are blank, sixteen with SSE2, where
    // the last that is not blank is found at once.
#ifdef TINT_SSE2_SCAN
    while (FastPaths(r) && end >= 16) {
        const __m128i c16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ch + end - 16));
        const __m128i a16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(attr + end - 16));
        const __m128i bg = _mm_and_si128(a16, _mm_set1_epi8(static_cast<char>(0xF0)));
        const __m128i blank16 = _mm_and_si128(_mm_cmpeq_epi8(c16, _mm_set1_epi8(' ')),
                                              _mm_cmpeq_epi8(bg, _mm_set1_epi8(static_cast<char>(rowBlank & 0xF0))));
        if (const auto shown = ~static_cast<unsigned>(_mm_movemask_epi8(blank16)) & 0xFFFFu) {
            end -= static_cast<unsigned>(__builtin_clz(shown)) - 16;  // past the highest cell shown
            found = true;
            break;
        }
        end -= 16;
    }
#endif
    const std::uint64_t spaces = 0x2020202020202020ULL;
    const std::uint64_t blank = (rowBlank & 0xF0) * 0x0101010101010101ULL;
    while (!found && FastPaths(r) && end >= 8) {
        std::uint64_t c8, a8;
        std::memcpy(&c8, ch + end - 8, 8);
        std::memcpy(&a8, attr + end - 8, 8);
        if (c8 != spaces || (a8 & 0xF0F0F0F0F0F0F0F0ULL) != blank) break;
        end -= 8;
    }
    while (!found && end > 0 && IsBlank(rowBlank, ch[end - 1], attr[end - 1])) --end;
    for (std::uint16_t t = RowTokens(r.G, row); t != NoToken; t = r.G.Tokens[t].Next)
        if (r.G.Tokens[t].Col >= end) end = r.G.Tokens[t].Col + 1u;
    return end;
}

// The cells of the row being written: its bytes and their colours, the
// row's width, and the end of the cells' plane, which no load may pass.
struct RowCells {
    const unsigned char* Ch;
    const unsigned char* Attr;
    unsigned Cols;
    const unsigned char* Limit;
};

// Cells From..Stop-1 of a row.
struct CellRange {
    unsigned From, Stop;
};

// Whether a cell needs a colour code when the written colour is w: its
// colour is another, unless it is a space on the same background.
static bool NeedsCode(unsigned char b, unsigned char a, unsigned char w) {
    return a != w && (b != ' ' || ((a ^ w) & 0xF0) != 0);
}

// The top bit of each byte of x that is not 0, the others clear.
static std::uint64_t NonZeroBytes(std::uint64_t x) { return ZeroBytes(x) ^ (0x80 * Ones); }

// The first cell from c on, before stop, that needs a colour code in the
// written colour w (one in another colour, or a space on another
// background), or is an at sign; stop when there is none. cols is the
// row's width: eight cells are looked at together while they are all in
// the row.
static unsigned NextCode(const RowCells& row, CellRange cells, unsigned char w) {
    const unsigned char* const ch = row.Ch;
    const unsigned char* const attr = row.Attr;
    const unsigned stop = cells.Stop, cols = row.Cols;
    unsigned i = cells.From;
#ifdef TINT_SSE2_SCAN
    while (i < stop && i + 16 <= cols) {  // sixteen at a time, as the words below
        const __m128i c16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ch + i));
        const __m128i a16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(attr + i));
        const __m128i shown = _mm_or_si128(_mm_xor_si128(_mm_cmpeq_epi8(c16, _mm_set1_epi8(' ')), _mm_set1_epi8(-1)),
                                           _mm_set1_epi8(static_cast<char>(0xF0)));
        const __m128i diff = _mm_and_si128(_mm_xor_si128(a16, _mm_set1_epi8(static_cast<char>(w))), shown);
        const int same = _mm_movemask_epi8(_mm_cmpeq_epi8(diff, _mm_setzero_si128()));
        if (const int other = (same ^ 0xFFFF) | _mm_movemask_epi8(_mm_cmpeq_epi8(c16, _mm_set1_epi8('@')))) {
            i += static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(other)));
            return std::min(i, stop);
        }
        i += 16;
    }
#endif
    while (i < stop && i + 8 <= cols) {
        std::uint64_t c8, a8;
        std::memcpy(&c8, ch + i, 8);
        std::memcpy(&a8, attr + i, 8);
        // 0xF0 in each byte of a space, whose foreground does not show; 0xFF in the others.
        const std::uint64_t shown = ~((ZeroBytes(c8 ^ (' ' * Ones)) >> 7) * 0x0F);
        if (const std::uint64_t other = NonZeroBytes((a8 ^ (w * Ones)) & shown) | ZeroBytes(c8 ^ ('@' * Ones))) {
            i += static_cast<unsigned>(__builtin_ctzll(other)) >> 3;
            return std::min(i, stop);
        }
        i += 8;
    }
    while (i < stop && ch[i] != '@' && !NeedsCode(ch[i], attr[i], w)) ++i;
    return std::min(i, stop);
}

// Cells from..to-1 of a row as they are, eight at a time while they are
// in the row, sixteen with SSE2 (the bytes stored past to are
// overwritten next, or left past the end of the output).
static char* CopyCells(char* d, const unsigned char* ch, unsigned from, unsigned to, unsigned cols) {
#ifdef TINT_SSE2_SCAN
    while (from < to && from + 16 <= cols) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_loadu_si128(reinterpret_cast<const __m128i*>(ch + from)));
        const unsigned k = std::min(16u, to - from);
        d += k;
        from += k;
    }
#endif
    while (from < to && from + 8 <= cols) {
        std::memcpy(d, ch + from, 8);
        const unsigned k = std::min(8u, to - from);
        d += k;
        from += k;
    }
    while (from < to) *d++ = static_cast<char>(ch[from++]);
    return d;
}

#ifdef TINT_SSE2_SCAN
// n cells (at most 16) from ch, the output room made: sixteen stored at
// once, those past n overwritten next.
static char* Stretch(char* d, const unsigned char* ch, unsigned n) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_loadu_si128(reinterpret_cast<const __m128i*>(ch)));
    return d + n;
}

// Runs, sixteen cells a step while they are all in the row, with the
// cells that need a colour code found for all sixteen at once. What the
// written colour is before a cell follows from the cell before it: its
// background always (a cell in another background gets a code), and all
// of it after a cell that is not a space (which is written in its own
// colour). So a space needs a code where its background is not the one
// before it, a cell after a cell that is not a space where its colour is
// not that one's; only a cell after a space (and the first, whose cell
// before may be a token's) is checked against the written colour itself.
// A block after another reads the cells before its own from the row.
// Returns where it stopped: at an at sign, at stop, or where fewer than
// sixteen cells are left in the row, or fewer than 32 before limit, the
// end of the cells' plane (a stretch that begins in a block is read
// sixteen cells at once).
static unsigned Blocks(char*& d, unsigned char& w, const RowCells& row, CellRange cells) {
    const unsigned char* const ch = row.Ch;
    const unsigned char* const attr = row.Attr;
    const unsigned char* const limit = row.Limit;
    const unsigned stop = cells.Stop, cols = row.Cols;
    unsigned c = cells.From;
    // The last column a block may begin at.
    const std::ptrdiff_t last = std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(cols) - 16, limit - ch - 32);
    const unsigned first = c;
    while (c < stop && static_cast<std::ptrdiff_t>(c) <= last) {
        const __m128i c16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ch + c));
        const __m128i a16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(attr + c));
        const __m128i space = _mm_cmpeq_epi8(c16, _mm_set1_epi8(' '));
        const auto spaces = static_cast<unsigned>(_mm_movemask_epi8(space));
        // Against the cell before: only the background for a space. The
        // first block's first cell has none here: it is always checked.
        __m128i before = _mm_slli_si128(a16, 1);
        unsigned check = ((spaces << 1) & ~spaces) | 1u;  // after a space, and the first
        if (c != first) {
            before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(attr + c - 1));
            const __m128i c16Before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ch + c - 1));
            check = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(c16Before, _mm_set1_epi8(' ')))) & ~spaces;
        }
        const __m128i shown =
            _mm_or_si128(_mm_xor_si128(space, _mm_set1_epi8(-1)), _mm_set1_epi8(static_cast<char>(0xF0)));
        const __m128i diff = _mm_and_si128(_mm_xor_si128(a16, before), shown);
        const auto need = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(diff, _mm_setzero_si128()))) ^ 0xFFFFu;
        const auto at = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(c16, _mm_set1_epi8('@'))));
        // The block's cells up to the first at sign, or stop.
        unsigned n = std::min(16u, stop - c);
        const unsigned atFirst = at != 0 ? static_cast<unsigned>(__builtin_ctz(at)) : 16u;
        const bool atSign = atFirst < n;
        if (atSign) n = atFirst;
        unsigned events = (need | check) & (n == 16 ? 0xFFFFu : (1u << n) - 1);
        unsigned done = 0;  // the cells of the block copied or begun with their code
        while (events != 0) {
            const auto j = static_cast<unsigned>(__builtin_ctz(events));
            events &= events - 1;
            if ((check >> j & 1) != 0 && !NeedsCode(ch[c + j], attr[c + j], w)) continue;
            d = Stretch(d, ch + c + done, j - done);
            done = j;
            w = attr[c + j];
            FormatColorCode(w, d);
            d += ColorCodeSize;
        }
        d = Stretch(d, ch + c + done, n - done);
        c += n;
        if (atSign) return c;
    }
    return c;
}
#endif

// The cells from c on, before stop, while none is an at sign (nothing in
// them can then read as a colour code but the codes themselves): each
// stretch that needs no colour code copied as it is, then the cell that
// needs one after its code. Returns where it stopped: at stop or at an at
// sign.
static unsigned Runs(Emitter& e, const RowCells& row, CellRange cells) {
    const unsigned char* const ch = row.Ch;
    const unsigned char* const attr = row.Attr;
    const unsigned stop = cells.Stop, cols = row.Cols;
    unsigned c = cells.From;
    char* d = e.D;
    unsigned char w = e.Written;
#ifdef TINT_SSE2_SCAN
    c = Blocks(d, w, row, {c, stop});
#endif
    while (c < stop && ch[c] != '@') {
        const unsigned next = NextCode(row, {c, stop}, w);
        d = CopyCells(d, ch, c, next, cols);
        c = next;
        if (c == stop || ch[c] == '@') break;
        do {  // codes often come cell after cell: those go without a scan
            w = attr[c];
            FormatColorCode(w, d);
            d += ColorCodeSize;
            *d++ = static_cast<char>(ch[c++]);
        } while (c < stop && ch[c] != '@' && NeedsCode(ch[c], attr[c], w));
    }
    e.D = d;
    e.Written = w;
    return c;
}

// Writes the cells of a row up to end, its tokens before their cells;
// returns the column the board's cursor reaches.
static unsigned WriteCells(Renderer& r, unsigned row, unsigned end) {
    const Token* tokens = r.G.Tokens;
    // The row's tokens by column, those of one cell in the order they came.
    unsigned n = 0;
    std::size_t room = end * MaxCellOutput + 16;  // CopyCells may store up to 15 bytes past what it writes
    for (std::uint16_t t = RowTokens(r.G, row); t != NoToken; t = tokens[t].Next) {
        unsigned k = n++;
        for (; k > 0 && tokens[r.W.Order[k - 1]].Col > tokens[t].Col; --k) r.W.Order[k] = r.W.Order[k - 1];
        r.W.Order[k] = t;
        room += tokens[t].Len + MaxCellOutput;
    }
    Reserve(r.Out, room);
    const unsigned char* ch = RowCh(r.G, row);
    const unsigned char* attr = RowAttr(r.G, row);
    const RowCells cells{ch, attr, r.G.Cols, r.G.Ch.data() + r.G.Ch.size()};
    Emitter e = Begin(r);
    unsigned k = 0;
    for (unsigned c = 0; c < end;) {
        if (k < n && tokens[r.W.Order[k]].Col == c) {
            for (; k < n && tokens[r.W.Order[k]].Col == c; ++k) {
                const Token& t = tokens[r.W.Order[k]];
                if (t.Attr != e.Written) Code(e, t.Attr);
                for (unsigned i = 0; i < t.Len; ++i) EmitText(e, static_cast<unsigned char>(t.Text[i]));
            }
            if (c + 1 == end && IsBlank(BlankOf(r, row), ch[c], attr[c])) {  // only its token made it part of the row
                Finish(r, e);
                return c;
            }
        }
        const unsigned stop = k < n ? tokens[r.W.Order[k]].Col : end;
        if (e.CodeLikeLen == 0 && FastPaths(r)) c = Runs(e, cells, {c, stop});
        if (c == stop) continue;
        const unsigned char b = ch[c], a = attr[c];
        if (NeedsCode(b, a, e.Written)) Code(e, a);
        EmitText(e, b);
        ++c;
    }
    Finish(r, e);
    return end;
}

// The line break after a row, unless it filled the terminal's; an empty
// row after a filled one gets a space first, so that a terminal that
// wraps late cannot take its line break for the filled row's.
static void EndRow(Renderer& r, unsigned row, unsigned end) {
    if (Fills(r, end)) {
        r.W.Filled = true;
        return;
    }
    if (end == 0 && r.W.Filled) BlankSpaces(r, {1, BlankOf(r, row)});
    Reserve(r.Out, ColorCodeSize + LineEndSize);
    if (row + 1 >= r.W.Painted && (r.W.Written & 0xF0) != 0) PutCode(r, DefaultColor);  // the next row scrolls in
    Put(r.Out, LineEnd);
    r.W.CodeLikeLen = 0;
    r.W.Filled = false;
}

// Where the cells of a row end. A row that scrolls in on the board's screen
// when the filled row before it wraps is filled in the colour in force
// there by some terminals, and in the default by others: where those
// differ, every cell is written.
static unsigned WrittenEnd(Renderer& r, unsigned row) {
    if (r.W.Filled && row >= r.W.Painted && (r.W.Written & 0xF0) != 0) return r.G.Cols;
    return ContentEnd(r, row);
}

void WriteTopRow(Renderer& r) {
    const unsigned end = WrittenEnd(r, 0);
    EndRow(r, 0, end > 0 ? WriteCells(r, 0, end) : 0);
    FreeTokens(r.G, 0);
}

void StartFlush(Renderer& r, Flush why) {
    CheckPicture(r);
    r.W.Flushing = why;
    r.W.FlushRow = 0;
    r.W.FlushEnd = 0;
    r.W.FlushReached = 0;
    // Rows that came in past the page are written, blank or not, as an art
    // viewer shows the canvas grown by them.
    if (r.W.Painted < r.G.Rows) {
        r.W.FlushEnd = r.G.Rows;
        return;
    }
    for (int row = std::min(r.G.Touched, static_cast<int>(r.G.Rows) - 1); row >= 0; --row) {
        if (ContentEnd(r, static_cast<unsigned>(row)) > 0) {
            r.W.FlushEnd = static_cast<unsigned>(row) + 1;
            break;
        }
    }
}

// The cursor's last place, from where the writing stopped: the column
// the last row written reached, or the start of the grid when it was blank.
static void EndAtCursor(Renderer& r) {
    unsigned row = 0, col = 0;
    const unsigned reached = r.W.FlushReached;
    if (r.W.FlushEnd > 0) {
        const bool filled = Fills(r, reached);  // the board's cursor is on the next row
        row = filled ? r.W.FlushEnd : r.W.FlushEnd - 1;
        col = filled ? 0 : reached;
    }
    if (r.Pending && r.Row + 1 == r.W.FlushEnd && reached == r.G.Cols) {
        // A wrap pending after the last column written: the next character
        // goes to the next row on the board's terminal too.
    } else if (r.Row < row || (r.Row == row && r.Col < col)) {
        const std::string place =
            "the cursor's last place (row " + std::to_string(r.Row + 1) + ", column " + std::to_string(r.Col + 1);
        RenderWarn(r, place, ") cannot be carried");
    } else {
        // Line breaks down to the cursor's row, then spaces to its column.
        if (r.W.FlushEnd > 0 && r.Row >= r.W.FlushEnd) EndRow(r, r.W.FlushEnd - 1, reached);
        for (unsigned rr = r.W.FlushEnd; rr < r.Row; ++rr) EndRow(r, rr, 0);
        BlankSpaces(r, {r.Row == row ? r.Col - col : r.Col, BlankOf(r, r.Row)});
    }
    Reserve(r.Out, ColorCodeSize + 1);
    if (DrawnAttr(r) != r.W.Written) PutCode(r, DrawnAttr(r));
}

bool FlushStep(Renderer& r) {
    while (r.W.FlushRow < r.W.FlushEnd) {
        if (Ready(r) >= r.OutHighWater) return false;
        const unsigned row = r.W.FlushRow++;
        const unsigned end = WrittenEnd(r, row);
        r.W.FlushReached = end > 0 ? WriteCells(r, row, end) : 0;
        if (r.W.FlushRow < r.W.FlushEnd) EndRow(r, row, r.W.FlushReached);
        FreeTokens(r.G, row);
    }
    if (r.W.Flushing == Flush::Clear) {
        Reserve(r.Out, 2 * ColorCodeSize + 8);
        if (DrawnAttr(r) != r.W.Written) PutCode(r, DrawnAttr(r));
        for (const char b : std::string_view("@CLS@")) PutTextByte(r, static_cast<unsigned char>(b));
        Clear(r.G, r.W.PageRows, {DrawnAttr(r), r.W.Blank, r.W.Painted < r.W.PageRows});
        r.W.Blank = DrawnAttr(r);
        r.W.Painted = r.W.PageRows;
        r.W.Filled = false;
        NewPage(r.Edge);
        r.Row = r.Col = 0;
        r.W.Flushing = Flush::None;
    } else if (r.W.Flushing == Flush::End) {
        EndAtCursor(r);
        r.W.Flushing = Flush::Done;
    }
    return true;
}

}  // namespace tint

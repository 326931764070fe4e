// The page form of display files. A byte goes through one table: what it
// is (a glyph, a space, an at sign, a line end, a tab, a bell, a carriage
// return) and, for what shows, the bytes of its glyph in the page. A run of
// cells in one colour is one span; a space goes into whatever span is open
// when that span's background is its own, as it shows only its background.
// Rows are laid out as the display format's terminal lays them out: a
// cell written to the last column ends the row at once, so a line feed
// after a full row leaves an empty row, and a tab stops at the last column.
#include "html.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "blockscan.h"
#include "cp437.h"
#include "display.h"
#include "shown.h"
#include "tokens.h"
#include "unseen.h"
#include "values.h"

namespace tint {

namespace {

enum class Kind : unsigned char { Glyph, Space, At, Lf, Cr, Tab, Bell };

// Sixteen bytes, aligned, so that a whole entry is copied in one move.
struct alignas(16) PageByte {
    char Bytes[14];  // the glyph as UTF-8 or a reference; whole entries are copied
    unsigned char Size;
    Kind What;
};

constexpr void Append(PageByte& p, std::string_view s) {
    for (const char c : s) p.Bytes[p.Size++] = c;
}

constexpr void AppendUtf8(PageByte& p, char32_t u) {
    const Utf8Char c = EncodeUtf8(u);
    for (unsigned char i = 0; i < static_cast<unsigned char>(c.Bytes[Utf8SizeAt]); ++i) p.Bytes[p.Size++] = c.Bytes[i];
}

// Glyphs that monospaced fonts other than DejaVu Sans Mono often lack:
// each stands in a box one cell wide, so a glyph from a fallback font
// cannot move the rest of its row.
constexpr bool Boxed(unsigned b) {
    return (b > 0 && b < 0x20) || b == 0x7F || b == 0x9E || b == 0xA9 || b == 0xF4 || b == 0xF5;
}

constexpr std::array<PageByte, 256> PageBytes = [] {
    std::array<PageByte, 256> t{};
    for (unsigned b = 0; b < 256; ++b) {
        PageByte& p = t[b];
        p.What = Kind::Glyph;
        switch (b) {
        case 0x00:
        case ' ': Append(p, " "), p.What = Kind::Space; continue;
        case 0xFF: AppendUtf8(p, 0xA0), p.What = Kind::Space; continue;
        case '@': p.What = Kind::At; continue;
        case '\n': p.What = Kind::Lf; continue;
        case '\r': p.What = Kind::Cr; continue;
        case '\t': p.What = Kind::Tab; continue;
        case 0x07: p.What = Kind::Bell; continue;
        case '&': Append(p, "&amp;"); continue;
        case '<': Append(p, "&lt;"); continue;
        case '>': Append(p, "&gt;"); continue;
        case '"': Append(p, "&quot;"); continue;
        case '\'': Append(p, "&#39;"); continue;
        default: break;
        }
        if (Boxed(b)) Append(p, "<i>");
        AppendUtf8(p, Cp437ToUnicode[b]);
        if (Boxed(b)) Append(p, "</i>");
    }
    return t;
}();

// The opening of a span for each attribute, and for each in iCE colours,
// in two forms: whole, and without its closing quote and bracket (for a
// token's span, which has more to say): a class for the foreground (f0 to
// fF, the attribute's low digit), one for the background (b0 to b7, or to
// bF in iCE colours) and k for blink.
struct alignas(32) SpanTag {
    char Bytes[31];      // whole entries are copied
    unsigned char Size;  // of the whole tag; two less without its end
};

constexpr std::array<SpanTag, 512> SpanTags = [] {
    std::array<SpanTag, 512> t{};
    for (unsigned a = 0; a < 512; ++a) {
        SpanTag& s = t[a];
        const bool ice = a > 0xFF;
        const unsigned bg = ice ? a >> 4 & 0xF : a >> 4 & 7;
        for (const char c : std::string_view("<span class=\"f")) s.Bytes[s.Size++] = c;
        s.Bytes[s.Size++] = HexChars[a & 0xF];
        s.Bytes[s.Size++] = ' ';
        s.Bytes[s.Size++] = 'b';
        s.Bytes[s.Size++] = HexChars[bg];
        if (!ice && (a & BlinkBit) != 0) s.Bytes[s.Size++] = ' ', s.Bytes[s.Size++] = 'k';
        s.Bytes[s.Size++] = '"';
        s.Bytes[s.Size++] = '>';
    }
    return t;
}();

constexpr bool IsCapital(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool IsHex(char c) { return HexValue(static_cast<unsigned char>(c)) >= 0; }

#ifdef TINT_REFERENCE_ONLY
constexpr bool HasHtmlFastRoute = false;
#else
constexpr bool HasHtmlFastRoute = true;
#endif

// What is held waits for the end of the longest token and of a colour
// code whose at sign is its closing one.
static_assert(sizeof HtmlWriter::Held >= TokenLimit + 2 + ColorCodeSize - 1);

// Line feeds before a screen's first cell wait to be written with it, so
// that a screen with no cell makes no <pre>; so many at most, so that what
// OpenPre writes at once stays within a block's slack. The one that makes
// them so many opens the <pre>.
constexpr unsigned HeldRows = 64;

unsigned BgOf(const HtmlWriter& w, unsigned attr) { return w.Ice ? attr >> 4 : attr >> 4 & 7; }

// The background of what is written now, as the page shows it; before the
// next cell (NoSpan) one that is no colour's.
constexpr unsigned SpanBg(unsigned span, bool ice) { return span >> 4 & ((ice ? 0xF : 0x7) | 0x10); }
unsigned SpanBg(const HtmlWriter& w) { return SpanBg(w.SpanColor, w.Ice); }

// Whether a <span> is open: what is written now has a colour of its own.
constexpr bool SpanOpen(unsigned span) { return (span & 0xFF) != DefaultColor; }

char* PutStr(char* Dst, std::string_view s) {
    return static_cast<char*>(std::memcpy(Dst, s.data(), s.size())) + s.size();
}

char* OpenPre(HtmlWriter& w, char* Dst) {
    Dst = PutStr(Dst, "<pre>\n");  // the parser drops this line break, and only this one
    std::memset(Dst, '\n', w.PendingRows);
    Dst += w.PendingRows;
    w.PendingRows = 0;
    w.PreOpen = true;
    return Dst;
}

char* CloseSpan(HtmlWriter& w, char* Dst) {
    if (SpanOpen(w.SpanColor)) Dst = PutStr(Dst, "</span>");
    w.SpanColor = NoSpan;
    return Dst;
}

// Makes what is written now the colour attr: a span of its own, or none
// for 07.
char* OpenRun(HtmlWriter& w, char* Dst, unsigned attr) {
    Dst = CloseSpan(w, Dst);
    if (!w.PreOpen) Dst = OpenPre(w, Dst);
    if (attr != DefaultColor) {
        const SpanTag& s = SpanTags[w.Ice ? attr | 0x100 : attr];
        std::memcpy(Dst, s.Bytes, sizeof s.Bytes);
        Dst += s.Size;
    }
    w.SpanColor = attr;
    return Dst;
}

// The colour a run of spaces is written in: on black, the page's own.
unsigned SpaceColor(const HtmlWriter& w) { return BgOf(w, w.Color) == 0 ? DefaultColor : w.Color; }

char* EndScreen(HtmlWriter& w, char* Dst) {
    Dst = CloseSpan(w, Dst);
    if (w.PreOpen) Dst = PutStr(Dst, "</pre>\n");
    w.PreOpen = false;
    w.PendingRows = 0;
    w.Col = 0;
    return Dst;
}

// The row is full: the next cell is the first of the next row.
char* WrapRow(HtmlWriter& w, char* Dst) {
    Dst = CloseSpan(w, Dst);
    *Dst++ = '\n';
    w.Col = 0;
    return Dst;
}

// A cell is written: the row wraps at once at its last column.
char* NextCell(HtmlWriter& w, char* Dst) { return ++w.Col == w.Columns ? WrapRow(w, Dst) : Dst; }

// A token's text, a cell a byte: each row's part of it a span of its own.
char* PutToken(HtmlWriter& w, char* Dst, std::string_view text, const MacroToken& token) {
    const SpanTag& s = SpanTags[w.Ice ? w.Color | 0x100 : w.Color];
    while (!text.empty()) {
        Dst = CloseSpan(w, Dst);
        if (!w.PreOpen) Dst = OpenPre(w, Dst);
        const std::string_view part = text.substr(0, w.Columns - w.Col);
        Dst = PutStr(Dst, std::string_view(s.Bytes, s.Size - 2u));
        Dst = PutStr(Dst, " token\" title=\"");
        Dst = PutStr(Dst, token.Meaning);
        Dst = PutStr(Dst, "\">");
        Dst = PutStr(Dst, part);
        Dst = PutStr(Dst, "</span>");
        w.Col += static_cast<unsigned>(part.size());
        if (w.Col == w.Columns) Dst = WrapRow(w, Dst);
        text.remove_prefix(part.size());
    }
    return Dst;
}

// A value in place of its token, in the colour in force, a cell a
// character (a reference is one), wrapping as the row's text does.
// Kept out of line, as ValueOf: Settle stays small enough to sit in the
// page's loop.
[[gnu::noinline]] char* PutValue(HtmlWriter& w, char* Dst, const HtmlValue& v) {
    std::string_view text = v.Text;
    while (!text.empty()) {
        if (w.SpanColor != w.Color) Dst = OpenRun(w, Dst, w.Color);
        std::size_t n = 1;
        if (text[0] == '&') {
            n = text.find(';') + 1;
        } else {
            while (n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) ++n;
        }
        Dst = PutStr(Dst, text.substr(0, n));
        Dst = NextCell(w, Dst);
        text.remove_prefix(n);
    }
    return Dst;
}

[[gnu::noinline]] const HtmlValue* ValueOf(const HtmlWriter& w, std::string_view name) {
    if (w.Values == nullptr) return nullptr;
    for (const HtmlValue& v : *w.Values)
        if (v.Name == name) return &v;
    return nullptr;
}

char* HtmlByte(HtmlWriter& w, char* Dst, unsigned char b);

// A byte read as text, with nothing held.
inline char* HtmlTextByte(HtmlWriter& w, char* Dst, unsigned char b) {
    const PageByte& p = PageBytes[b];
    switch (p.What) {
    case Kind::Glyph:
        if (w.SpanColor != w.Color) Dst = OpenRun(w, Dst, w.Color);
        std::memcpy(Dst, p.Bytes, sizeof p.Bytes);
        return NextCell(w, Dst + p.Size);
    case Kind::Space:
        if (SpanBg(w) != BgOf(w, w.Color)) Dst = OpenRun(w, Dst, SpaceColor(w));
        std::memcpy(Dst, p.Bytes, sizeof p.Bytes);
        return NextCell(w, Dst + p.Size);
    case Kind::At:
        w.Held[0] = '@';
        w.HeldLen = 1;
        return Dst;
    case Kind::Lf:
        w.Col = 0;
        if (!w.PreOpen) {
            if (++w.PendingRows == HeldRows) Dst = OpenPre(w, Dst);
            return Dst;
        }
        Dst = CloseSpan(w, Dst);
        *Dst++ = '\n';
        return Dst;
    case Kind::Tab: {
        // to the next multiple of 8, or the last column, where it stays
        const unsigned n = std::min(8 - w.Col % 8, w.Columns - 1 - w.Col);
        if (n == 0) return Dst;
        if (SpanBg(w) != BgOf(w, w.Color)) Dst = OpenRun(w, Dst, SpaceColor(w));
        std::memset(Dst, ' ', n);
        w.Col += n;
        return Dst + n;
    }
    case Kind::Cr:
    case Kind::Bell: return Dst;
    }
    return Dst;
}

// Decides what the held bytes are, as far as they show it; with final set
// no byte follows them. A colour code comes first, as the expansion reads
// it; a token counts only when its closing at sign opens no colour code.
char* Settle(HtmlWriter& w, char* Dst, bool final) {
    const char* h = w.Held;
    const unsigned n = w.HeldLen;
    const bool code = (n < 2 || IsHex(h[1])) && (n < 3 || IsHex(h[2])) && (n < 4 || h[3] == '@');
    if (code && n == ColorCodeSize) {
        w.Color = static_cast<unsigned>(HexValue(static_cast<unsigned char>(h[1])) << 4 |
                                        HexValue(static_cast<unsigned char>(h[2])));
        w.HeldLen = 0;
        return Dst;
    }
    if (code && !final) return Dst;
    unsigned caps = 1;
    while (caps < n && IsCapital(h[caps])) ++caps;
    --caps;                                                         // capitals after the at sign
    if (caps + 1 == n && caps <= TokenLimit && !final) return Dst;  // still a name
    if (caps >= TokenShortest && caps <= TokenLimit && n > caps + 1 && h[caps + 1] == '@') {
        const std::string_view text(h, caps + 2);
        const HtmlValue* value = ValueOf(w, text.substr(1, caps));
        const MacroToken* token = FindToken(text);
        const char* a = h + caps + 1;  // the closing at sign
        const unsigned after = n - (caps + 2);
        const bool codeAfter = (after < 1 || IsHex(a[1])) && (after < 2 || IsHex(a[2])) && (after < 3 || a[3] == '@');
        if ((value != nullptr || token != nullptr) && codeAfter && after < 3 && !final) return Dst;
        // With a colour code after it the at sign is the code's.
        if ((value != nullptr || token != nullptr) && !(codeAfter && after == 3)) {
            Dst = value != nullptr  ? PutValue(w, Dst, *value)
                  : text == "@CLS@" ? EndScreen(w, Dst)
                                    : PutToken(w, Dst, text, *token);
            char rest[sizeof w.Held];
            std::memcpy(rest, a + 1, after);
            w.HeldLen = 0;
            for (unsigned i = 0; i < after; ++i) Dst = HtmlByte(w, Dst, static_cast<unsigned char>(rest[i]));
            return Dst;
        }
    }
    // No code and no token: the at sign is text, and the bytes after it are
    // read again.
    char rest[sizeof w.Held];
    std::memcpy(rest, h + 1, n - 1);
    w.HeldLen = 0;
    if (w.SpanColor != w.Color) Dst = OpenRun(w, Dst, w.Color);
    *Dst++ = '@';
    Dst = NextCell(w, Dst);
    for (unsigned i = 0; i + 1 < n; ++i) Dst = HtmlByte(w, Dst, static_cast<unsigned char>(rest[i]));
    return Dst;
}

char* HtmlByte(HtmlWriter& w, char* Dst, unsigned char b) {
    if (w.HeldLen == 0) return HtmlTextByte(w, Dst, b);
    if (b == '\r') return Dst;  // dropped inside a code or token too
    w.Held[w.HeldLen++] = static_cast<char>(b);
    return Settle(w, Dst, false);
}

// The fast route. It takes a block of 64 bytes at a time: every byte of it
// put into the page form of a cell first (Translate, whatever the byte),
// then the runs of cells between the block's stops (PageStops: at signs,
// the bytes below 0x20, and the glyphs put in a box, whose form is long)
// copied out of that whole, with the span switched where HtmlTextByte
// would switch it: within a run, before the first space only when its
// background is not the colour's, and then before the first glyph only
// when its colour is not the colour in force. A switch is written whether
// it is made or not, and kept by its length, so that it costs no branch.
// A row that fills in a run ends there, as WrapRow ends it. A colour code
// (and one straight after it), a carriage return, a line feed and a stop
// that is a cell are taken where they stop a run; any other stop, and what
// is not wholly in view, goes back to the reference.
struct PageEnds {
    const char* Src;
    char* Dst;
};
#ifdef TINT_REFERENCE_ONLY
PageEnds HtmlFast(HtmlWriter&, const char* Src, const char*, char* Dst) { return {Src, Dst}; }
#else
// The page form of the bytes that no stop ends a run at: each is a cell of
// at most eight bytes, its entry copied whole in one move. A stop's is
// empty: the stops are taken one by one.
struct alignas(8) ShortPageByte {
    char Bytes[8];
};
struct ShortPageBytes {
    ShortPageByte Of[256];
    unsigned char Size[256];
};
constexpr ShortPageBytes RunBytes = [] {
    ShortPageBytes t{};
    for (unsigned b = 0; b < 256; ++b) {
        if ((PageStops::Word(b) & 0x80) != 0) continue;
        for (unsigned i = 0; i < PageBytes[b].Size; ++i) t.Of[b].Bytes[i] = PageBytes[b].Bytes[i];
        t.Size[b] = PageBytes[b].Size;
    }
    return t;
}();
// The stops are the bytes that are no cell, or a cell of more than eight
// bytes, or a space the fast route does not know (NUL), and no others.
static_assert([] {
    for (unsigned b = 0; b < 256; ++b) {
        const PageByte& p = PageBytes[b];
        const bool cell = p.What == Kind::Glyph || p.What == Kind::Space;
        const bool stop = (PageStops::Word(b) & 0x80) != 0, space = (PageSpaces::Word(b) & 0x80) != 0;
        if (stop != (!cell || p.Size > sizeof(ShortPageByte) || (p.What == Kind::Space && !space))) return false;
        if (space && (stop || p.What != Kind::Space)) return false;
    }
    return true;
}());

// A block in its page form: the bytes of each byte's cell one after the
// other, and where each byte's begin; with room behind for whole entries
// and for the copies of 32 bytes that take runs out of it.
struct PageBlock {
    char Page[BlockSize * sizeof(ShortPageByte) + 64];
    std::uint16_t At[BlockSize + 1];
    std::uint64_t Spaces;  // the block's PageSpaces
};

void Translate(PageBlock& b, const char* Src) {
    unsigned at = 0;  // b.At[0] is 0 always
#pragma GCC unroll 64
    for (std::ptrdiff_t i = 0; i < BlockSize - 1; ++i) {
        const auto c = static_cast<unsigned char>(Src[i]);
        const unsigned next = at + RunBytes.Size[c];
        std::memcpy(b.Page + at, &RunBytes.Of[c], sizeof(ShortPageByte));
        b.At[i + 1] = static_cast<std::uint16_t>(next);
        at = next;
    }
}

// The bytes from 32 on of a copy of n. Out of line: runs so long are rare.
[[gnu::noinline]] void CopyRest(const char* Src, std::size_t n, char* Dst) {
    for (std::size_t i = 32; i < n; i += 16) Copy16(Src + i, Dst + i);
}

char* CopyPage(const PageBlock& b, unsigned from, unsigned to, char* Dst) {
    const char* const Src = b.Page + b.At[from];
    const unsigned n = b.At[to] - b.At[from];
    Copy16(Src, Dst);
    Copy16(Src + 16, Dst + 16);
    if (n > 32) [[unlikely]]
        CopyRest(Src, n, Dst);
    return Dst + n;
}

// A byte as a colour code's high and low digit: its part of the
// attribute, or all bits set for a byte that is no digit.
struct CodeDigits {
    int High[256], Low[256];
};
constexpr CodeDigits Digits = [] {
    CodeDigits t{};
    for (unsigned c = 0; c < 256; ++c) {
        const int v = HexValue(static_cast<unsigned char>(c));
        t.High[c] = v < 0 ? -1 : v << 4;
        t.Low[c] = v;
    }
    return t;
}();

// The attribute of a colour code at at, wholly in view, or -1 for none.
int CodeAt(const char* at) {
    std::uint32_t frame;
    std::memcpy(&frame, at, sizeof frame);
    const std::int64_t off = (frame ^ CodeFramedBy) & CodeFrame;  // none but in the frame of a code
    return Digits.High[static_cast<unsigned char>(at[1])] | Digits.Low[static_cast<unsigned char>(at[2])] |
           static_cast<int>(-off >> 63);
}

// What the fast route keeps in registers of the writer's state: the
// cells left in the row for its column.
struct PageState {
    unsigned Color, SpanColor, Room;
    unsigned Columns;
};

// A switch of span for each attribute, and for each in iCE colours: the
// closing of a span, then the opening of the attribute's (none for 07).
// From its start when a span is open, from Open when none is.
struct alignas(32) SpanSwitch {
    char Bytes[31];
    unsigned char Size;  // of the opening alone
};
constexpr unsigned Open = 7;
// One entry more, so that a copy from the last but its closing stays in the
// table.
constexpr std::array<SpanSwitch, 513> SpanSwitches = [] {
    std::array<SpanSwitch, 513> t{};
    for (unsigned a = 0; a < 512; ++a) {
        const std::string_view close = "</span>";
        for (unsigned i = 0; i < Open; ++i) t[a].Bytes[i] = close[i];
        for (unsigned i = 0; i < SpanTags[a].Size; ++i) t[a].Bytes[Open + i] = SpanTags[a].Bytes[i];
        t[a].Size = (a & 0xFF) == DefaultColor ? 0 : SpanTags[a].Size;
    }
    return t;
}();

// The span of attr in place of the one written now when change is set:
// written either way, and kept only then.
template <bool Ice>
[[gnu::always_inline]] inline char* SwitchSpan(PageState& s, unsigned attr, bool change, char* Dst) {
    const SpanSwitch& t = SpanSwitches[attr | (Ice ? 0x100 : 0)];
    const auto keep = -static_cast<unsigned>(change);
    const unsigned skip = (static_cast<unsigned>(SpanOpen(s.SpanColor)) - 1) & Open;  // Open when none is open
    Copy16(t.Bytes + skip, Dst);
    Copy16(t.Bytes + skip + 16, Dst + 16);
    Dst += (Open - skip + t.Size) & keep;
    s.SpanColor ^= (s.SpanColor ^ attr) & keep;
    return Dst;
}

// A row ends: its span closes, and the next cell opens one again.
char* EndRow(PageState& s, char* Dst) {
    std::memcpy(Dst, "</span>", 8);
    Dst += std::size_t{Open} * static_cast<unsigned>(SpanOpen(s.SpanColor));
    *Dst++ = '\n';
    s.SpanColor = NoSpan;
    s.Room = s.Columns;
    return Dst;
}

// A stop that is a cell, as HtmlTextByte writes it.
template <bool Ice>
char* OneCell(PageState& s, unsigned char c, char* Dst) {
    const PageByte& p = PageBytes[c];
    if (p.What == Kind::Space) {
        const unsigned bg = s.Color >> 4 & (Ice ? 0xF : 0x7);
        Dst = SwitchSpan<Ice>(s, bg == 0 ? DefaultColor : s.Color, SpanBg(s.SpanColor, Ice) != bg, Dst);
    } else {
        Dst = SwitchSpan<Ice>(s, s.Color, s.SpanColor != s.Color, Dst);
    }
    std::memcpy(Dst, &p, sizeof p);
    Dst += p.Size;
    return --s.Room == 0 ? EndRow(s, Dst) : Dst;
}

// What a run of cells leaves: where the page goes on, and the span
// written now.
struct AfterCells {
    char* Dst;
    unsigned SpanColor;
};

// A run of cells from from to to that begins with spaces: they go in a
// span of their background (the colour's own, or none on black), and the
// span may change again before the first glyph after them.
template <bool Ice>
[[gnu::noinline]] AfterCells SpacesFirst(const PageBlock& b, unsigned from, unsigned to, PageState s, char* Dst) {
    const unsigned lead = static_cast<unsigned>(__builtin_ctzll(~(b.Spaces >> from) | std::uint64_t{1} << 63));
    const unsigned glyph = from + std::min(lead, to - from);
    const unsigned bg = s.Color >> 4 & (Ice ? 0xF : 0x7);
    Dst = SwitchSpan<Ice>(s, bg == 0 ? DefaultColor : s.Color, SpanBg(s.SpanColor, Ice) != bg, Dst);
    Dst = CopyPage(b, from, glyph, Dst);
    Dst = SwitchSpan<Ice>(s, s.Color, (glyph < to) & (s.SpanColor != s.Color), Dst);
    return {CopyPage(b, glyph, to, Dst), s.SpanColor};
}

// The cells from to to of the block (one at least), all within the row.
// When the first is a glyph, the span can change before it alone.
template <bool Ice>
[[gnu::always_inline]] inline char* Cells(const PageBlock& b, unsigned from, unsigned to, PageState& s, char* Dst) {
    if ((b.Spaces >> from & 1) != 0) [[unlikely]] {
        const AfterCells a = SpacesFirst<Ice>(b, from, to, s, Dst);
        s.SpanColor = a.SpanColor;
        return a.Dst;
    }
    Dst = SwitchSpan<Ice>(s, s.Color, s.SpanColor != s.Color, Dst);
    s.SpanColor = s.Color;  // as it was, or made so
    return CopyPage(b, from, to, Dst);
}

// Precondition: nothing held, the screen's <pre> written (HtmlTextByte
// reads each byte as text then).
template <bool Ice>
[[gnu::noinline]] PageEnds HtmlFast(PageState& state, const char* Src, const char* end, char* Dst) {
    PageState s = state;  // a copy no store through Dst can reach
    PageBlock b;
    b.At[0] = 0;
    // A colour code at the block's last stop but one ends at most 66 bytes
    // in; the block's last byte is a stop, which ends the block's loop
    // (but for a code that reaches past it) and is the next block's first.
    constexpr unsigned Last = BlockSize - 1;
    while (end - Src >= BlockSize + 16) {
        Translate(b, Src);
        std::uint64_t stops = BlockStops<PageStops>(Src) | std::uint64_t{1} << Last;
        b.Spaces = BlockStops<PageSpaces>(Src);
        unsigned i = 0;
        while (stops != 0) {
            auto k = static_cast<unsigned>(__builtin_ctzll(stops));
            while (k >= s.Room) [[unlikely]] {
                    const unsigned part = s.Room;  // one at least
                    Dst = EndRow(s, Cells<Ice>(b, i, i + part, s, Dst));
                    i += part, k -= part, stops >>= part;
                }
            if (k != 0) Dst = Cells<Ice>(b, i, i + k, s, Dst);
            s.Room -= k;
            i += k, stops >>= k;
            if (i == Last) break;
            const char* const at = Src + i;
            if (const int attr = CodeAt(at); attr >= 0) {
                // A code straight after it is taken with it, with no branch.
                const int next = CodeAt(at + ColorCodeSize);
                const auto none = static_cast<unsigned>(next >> 31);  // all ones when there is none
                s.Color =
                    static_cast<unsigned>(next) ^ ((static_cast<unsigned>(next) ^ static_cast<unsigned>(attr)) & none);
                const unsigned n = 2 * ColorCodeSize - (ColorCodeSize & none);
                i += n, stops >>= n;
            } else if (*at == '\r' || *at == '\n') {
                // a carriage return is dropped; the line feed after it, as a rule, taken with it
                const unsigned n = *at == '\r' && at[1] == '\n' ? 2 : 1;
                if (at[n - 1] == '\n') Dst = EndRow(s, Dst);
                i += n, stops >>= n;
            } else if (const Kind what = PageBytes[static_cast<unsigned char>(*at)].What;
                       what == Kind::Glyph || what == Kind::Space) {
                Dst = OneCell<Ice>(s, static_cast<unsigned char>(*at), Dst);
                ++i, stops >>= 1;
            } else {
                state = s;
                return {at, Dst};
            }
        }
        Src += i;
    }
    state = s;
    return {Src, Dst};
}

PageEnds HtmlFast(HtmlWriter& w, const char* Src, const char* end, char* Dst) {
    PageState s{w.Color, w.SpanColor, w.Columns - w.Col, w.Columns};
    const PageEnds e = w.Ice ? HtmlFast<true>(s, Src, end, Dst) : HtmlFast<false>(s, Src, end, Dst);
    w.Color = s.Color, w.SpanColor = s.SpanColor, w.Col = w.Columns - s.Room;
    return e;
}
#endif

// Room for what one byte may give: a span closed and one opened, a glyph,
// the span closed again and the row ended; what a token adds, a part of it
// a row (at one column, every byte), and the rows held before a screen.
constexpr std::size_t PerByte = 56;
constexpr std::size_t MeaningMost = [] {
    std::size_t most = 0;
    for (const MacroToken& t : MacroTokens) most = std::max(most, t.Meaning.size());
    return most;
}();
constexpr std::size_t TokenPart = sizeof SpanTag::Bytes + 16 + MeaningMost + 2 + 1 + 8 + 1;
constexpr std::size_t Slack = 256 + HeldRows + (TokenLimit + 2) * TokenPart;

}  // namespace

std::vector<HtmlValue> PageValues(const TokenValues& values) {
    std::vector<HtmlValue> page;
    for (const TokenValue& v : values.List) {
        const std::string shown = ShownValue(v.Value, Encoding::Utf8);
        std::size_t cells = 0;
        for (const char c : shown) cells += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
        std::string text = HtmlText(shown);
        // each cell may close its row and open a span on the next
        const std::size_t room = text.size() + cells * (sizeof SpanTag::Bytes + 16);
        page.push_back({v.Name, std::move(text), room});
    }
    return page;
}

void StartPage(ByteBuf& out, std::string_view title, bool ice) {
    static constexpr std::string_view Head =
        "<!DOCTYPE html>\n"
        "<html lang=\"en\">\n"
        "<head>\n"
        "<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width\">\n"
        "<title>";
    // Every screen is a grid of 10 by 19 pixels a cell: DejaVu Sans Mono
    // advances 10 pixels at 16.61 pixels, and its block glyphs are 19 high
    // there. Every size is whole pixels, so rows start on whole pixels.
    static constexpr std::string_view Style =
        "</title>\n"
        "<style>\n"
        "body{margin:16px;background:#222;color:#ddd;font:16px/20px sans-serif}\n"
        "h1{font-size:20px;line-height:24px;margin:0 0 16px}\n"
        "h2{font-size:16px;line-height:20px;margin:24px 0 8px}\n"
        "pre{margin:0 0 16px;padding:0;width:max-content;background:#000;color:#AAA;"
        "font:16.61px/19px \"DejaVu Sans Mono\",monospace;white-space:pre;"
        "font-kerning:none;font-variant-ligatures:none;letter-spacing:0;tab-size:8}\n"
        "pre i{display:inline-block;width:10px;font-style:normal;overflow:visible}\n"
        ".f0{color:#000}.f1{color:#00A}.f2{color:#0A0}.f3{color:#0AA}"
        ".f4{color:#A00}.f5{color:#A0A}.f6{color:#A50}.f7{color:#AAA}\n"
        ".f8{color:#555}.f9{color:#55F}.fA{color:#5F5}.fB{color:#5FF}"
        ".fC{color:#F55}.fD{color:#F5F}.fE{color:#FF5}.fF{color:#FFF}\n"
        ".b0{background:#000}.b1{background:#00A}.b2{background:#0A0}.b3{background:#0AA}"
        ".b4{background:#A00}.b5{background:#A0A}.b6{background:#A50}.b7{background:#AAA}\n";
    static constexpr std::string_view IceStyle =
        ".b8{background:#555}.b9{background:#55F}.bA{background:#5F5}.bB{background:#5FF}"
        ".bC{background:#F55}.bD{background:#F5F}.bE{background:#FF5}.bF{background:#FFF}\n";
    // Blink is the text's colour coming and going; the background stays.
    static constexpr std::string_view BlinkStyle =
        ".k{animation:k 1s step-end infinite}\n"
        "@keyframes k{50%{color:transparent}}\n"
        "@media (prefers-reduced-motion:reduce){.k{animation:none}}\n";
    static constexpr std::string_view Body =
        ".token{cursor:help}\n"
        "</style>\n"
        "</head>\n"
        "<body>\n"
        "<h1>";
    const std::string t = HtmlText(title);
    Reserve(out, Head.size() + 2 * t.size() + Style.size() + IceStyle.size() + BlinkStyle.size() + Body.size() + 8);
    Put(out, Head.data(), Head.size());
    Put(out, t.data(), t.size());
    Put(out, Style.data(), Style.size());
    const std::string_view extra = ice ? IceStyle : BlinkStyle;
    Put(out, extra.data(), extra.size());
    Put(out, Body.data(), Body.size());
    Put(out, t.data(), t.size());
    Put(out, "</h1>\n");
}

void EndPage(ByteBuf& out) {
    Reserve(out, 16);
    Put(out, "</body>\n</html>\n");
}

void StartSection(HtmlWriter& w, SectionAnchor id, std::string_view name, bool ice, unsigned columns, ByteBuf& out) {
    w.Ice = ice;
    w.Columns = std::max(columns, 1u);
    w.Color = DefaultColor;
    w.SpanColor = NoSpan;
    w.PreOpen = false;
    w.PendingRows = w.Col = w.HeldLen = 0;
    w.ReferenceOnly = false;
    const std::string i = HtmlText(id.Text), n = HtmlText(name);
    Reserve(out, i.size() + n.size() + 32);
    Put(out, "<section id=\"");
    Put(out, i.data(), i.size());
    Put(out, "\">\n<h2>");
    Put(out, n.data(), n.size());
    Put(out, "</h2>\n");
}

// The page form of in, with room for room bytes more than its bytes may
// take. The fast route takes what it may; every other byte goes to
// HtmlByte, which alone is the whole behaviour: the reference.
[[gnu::always_inline]] static inline void HtmlPiece(HtmlWriter& w, std::string_view in, ByteBuf& out,
                                                    std::size_t room) {
    Reserve(out, in.size() * PerByte + Slack + room);
    const char* Src = in.data();
    const char* const end = Src + in.size();
    char* Dst = out.Data + out.Size;
    while (Src < end) {
        if (HasHtmlFastRoute && !w.ReferenceOnly && w.HeldLen == 0 && w.PreOpen) {
            const PageEnds e = HtmlFast(w, Src, end, Dst);
            Src = e.Src, Dst = e.Dst;
            if (Src == end) break;
        }
        Dst = HtmlByte(w, Dst, static_cast<unsigned char>(*Src++));
    }
    out.Size = static_cast<std::size_t>(Dst - out.Data);
}

// How many tokens in may complete, at the most: each takes two at signs of
// its own, and one or two may have begun before it.
static std::size_t TokensIn(std::string_view in) {
    return static_cast<std::size_t>(std::count(in.begin(), in.end(), '@')) / 2 + 2;
}

void HtmlBlock(HtmlWriter& w, std::string_view in, ByteBuf& out) {
    // A value may be long: room for each that the block may fill.
    HtmlPiece(w, in, out, w.ValueRoom == 0 ? 0 : TokensIn(in) * w.ValueRoom);
}

void EndSection(HtmlWriter& w, ByteBuf& out) {
    Reserve(out, Slack + sizeof w.Held * PerByte + w.ValueRoom);
    char* Dst = out.Data + out.Size;
    while (w.HeldLen > 0) Dst = Settle(w, Dst, true);
    Dst = EndScreen(w, Dst);
    Dst = PutStr(Dst, "</section>\n");
    out.Size = static_cast<std::size_t>(Dst - out.Data);
}

std::string HtmlText(std::string_view text) {
    std::string s;
    s.reserve(text.size() + 16);
    while (!text.empty()) {
        const auto b = static_cast<unsigned char>(text[0]);
        std::size_t n = b < 0x80                 ? 1
                        : b >= 0xC2 && b < 0xE0  ? 2
                        : b >= 0xE0 && b < 0xF0  ? 3
                        : b >= 0xF0 && b <= 0xF4 ? 4
                                                 : 0;
        bool whole = n > 0 && n <= text.size();
        for (std::size_t i = 1; whole && i < n; ++i) whole = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
        if (whole && n == 3) {  // no overlong form, no surrogate
            const auto c = static_cast<unsigned char>(text[1]);
            whole = !(b == 0xE0 && c < 0xA0) && !(b == 0xED && c >= 0xA0);
        }
        if (whole && n == 4) {
            const auto c = static_cast<unsigned char>(text[1]);
            whole = !(b == 0xF0 && c < 0x90) && !(b == 0xF4 && c >= 0x90);
        }
        if (!whole) {
            s += "\xEF\xBF\xBD";  // U+FFFD
            text.remove_prefix(1);
            continue;
        }
        if (n == 1) {
            switch (b) {
            case '&': s += "&amp;"; break;
            case '<': s += "&lt;"; break;
            case '>': s += "&gt;"; break;
            case '"': s += "&quot;"; break;
            case '\'': s += "&#39;"; break;
            default: s += b < 0x20 || b == 0x7F ? '?' : static_cast<char>(b); break;
            }
        } else if (IsC1(text, n) || IsUnseen(Utf8Value(text, n))) {
            s += '?';  // a C1 control, or one that draws nothing or changes how the name reads
        } else {
            s.append(text.substr(0, n));
        }
        text.remove_prefix(n);
    }
    return s;
}

std::string SectionId(std::string_view name) {
    std::string id;
    bool gap = false;
    for (const char c : name) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
            c == '-') {
            if (gap && !id.empty()) id += '-';
            gap = false;
            id += c;
        } else {
            gap = true;
        }
    }
    return id.empty() ? std::string("file") : id;
}

std::string_view TokenMeaning(std::string_view token) {
    const MacroToken* t = FindToken(token);
    return t != nullptr ? t->Meaning : std::string_view{};
}
}  // namespace tint

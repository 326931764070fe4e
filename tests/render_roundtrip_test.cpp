// --render against an independent terminal: a random screen drawn by
// libvterm looks, cell for cell, as its display file does when shown on
// libvterm the way tintview shows it. libvterm is a VT and wraps late, where
// a PC terminal wraps at once, so the terminal is given a line break after
// each write to the last column; it does not home at a clear, so it is
// given the home there too. Macro tokens take no cell: the terminal gets
// nothing for them. With --late-wrap the terminal wraps as libvterm does
// and gets the screen as it is; the screens then never move the cursor to
// where it stands while a wrap is pending, which libvterm takes as no move.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "display.h"
#include "expand.h"
#include "render.h"
#include "vterm_grid.h"

namespace {

constexpr int Rows = 25;

struct Screen {
    std::string Bytes;  // the screen file
    std::string Vt;     // the same screen for libvterm
    int Row = 0, Col = 0;
    bool Late = false;     // the screen wraps late
    bool Pending = false;  // ... and a wrap is pending
};

// Text: no capitals beyond the hexadecimal digits, so no text reads as a
// macro token, but at signs and digits often, to make text that reads as a
// colour code.
char RandomTextByte(std::mt19937& rng) {
    static const std::string plain = [] {
        std::string s = "@@@@0123456789ABCDEFabcdef";
        for (int c = 0x20; c < 0x7F; ++c)
            if (c < 'G' || c > 'Z') s += static_cast<char>(c);
        for (int c = 0x80; c <= 0xFF; ++c) s += static_cast<char>(c);
        return s;
    }();
    return plain[rng() % plain.size()];
}

void Both(Screen& sc, const std::string& s) {
    sc.Bytes += s;
    sc.Vt += s;
}

void Text(Screen& sc, char b) {
    Both(sc, std::string(1, b));
    if (sc.Late) {
        if (sc.Pending) ++sc.Row, sc.Col = 0;
        sc.Pending = sc.Col == GridCols - 1;
        if (!sc.Pending) ++sc.Col;
    } else if (++sc.Col == GridCols) {  // wraps at once
        sc.Vt += "\r\n";
        sc.Col = 0;
        ++sc.Row;
    }
}

// The cursor goes to row, col: false, with nothing written, for a move to
// where it stands while a wrap is pending.
bool MoveTo(Screen& sc, int row, int col) {
    if (sc.Pending && row == sc.Row && col == sc.Col) return false;
    sc.Row = row;
    sc.Col = col;
    sc.Pending = false;
    return true;
}

// Where no more text may go without a scroll.
bool AtTheEnd(const Screen& sc) { return sc.Row == Rows - 1 && (sc.Late ? sc.Pending : sc.Col == GridCols - 1); }

std::string Sgr(std::mt19937& rng) {
    static const char* const params[] = {"0",  "1",  "22", "5",  "25", "7",  "27", "31", "32", "34",  "37",
                                         "39", "90", "93", "96", "41", "42", "44", "46", "49", "100", "103"};
    std::string s = "\x1b[";
    for (unsigned n = 1 + rng() % 3; n > 0; --n)
        s += std::string(params[rng() % std::size(params)]) + (n > 1 ? ";" : "m");
    return rng() % 8 == 0 ? "\x1b[m" : s;
}

std::string Num(int n) { return std::to_string(n); }

// With glyphs, the macro bytes Ctrl-B, Ctrl-C, Ctrl-S and Ctrl-U are
// pictures, each drawn into its cell; Ctrl-G still takes none.
Screen MakeScreen(std::mt19937& rng, bool late, bool glyphs) {
    Screen sc;
    sc.Late = late;
    for (unsigned steps = 1 + rng() % 120; steps > 0; --steps) {
        const unsigned kind = rng() % 16;
        switch (kind) {
        case 0:
        case 1:
        case 2:
            // Late-wrapping screens often fill a row to its end.
            for (unsigned n = late && rng() % 2 ? GridCols - sc.Col : 1 + rng() % 30; n > 0 && !AtTheEnd(sc); --n)
                Text(sc, RandomTextByte(rng));
            break;
        case 3:
        case 4: Both(sc, Sgr(rng)); break;
        case 5: {  // a move in any direction, counts of 0 included
            const int n = static_cast<int>(rng() % 30);
            const int m = std::max(n, 1);
            const char dir = "ABCD"[rng() % 4];
            int row = sc.Row, col = sc.Col;
            if (dir == 'A') row = std::max(0, sc.Row - m);
            if (dir == 'B') row = std::min(Rows - 1, sc.Row + m);
            if (dir == 'C') col = std::min(GridCols - 1, sc.Col + m);
            if (dir == 'D') col = std::max(0, sc.Col - m);
            if (MoveTo(sc, row, col)) Both(sc, "\x1b[" + (n == 1 && rng() % 2 ? "" : Num(n)) + dir);
            break;
        }
        case 6:
        case 7: {  // positioning, up or down
            const int row = static_cast<int>(rng() % Rows), col = static_cast<int>(rng() % GridCols);
            if (MoveTo(sc, row, col)) Both(sc, "\x1b[" + Num(row + 1) + ";" + Num(col + 1) + (rng() % 2 ? "H" : "f"));
            break;
        }
        case 8:
            if (rng() % 2) {
                const int col = static_cast<int>(rng() % GridCols);
                if (MoveTo(sc, sc.Row, col)) Both(sc, "\x1b[" + Num(col + 1) + "G");
            } else {
                const int row = static_cast<int>(rng() % Rows);
                if (MoveTo(sc, row, sc.Col)) Both(sc, "\x1b[" + Num(row + 1) + "d");
            }
            break;
        case 9: {  // erases
            const unsigned what = rng() % 6;
            if (what < 3) Both(sc, "\x1b[" + Num(static_cast<int>(what)) + "K");
            if (what == 3) Both(sc, "\x1b[" + Num(static_cast<int>(rng() % 2)) + "J");
            if (what == 4) Both(sc, "\x1b[" + Num(1 + static_cast<int>(rng() % 10)) + "X");
            if (what == 5 && rng() % 4 == 0) {
                sc.Bytes += "\x1b[2J";
                sc.Vt += "\x1b[2J\x1b[H";
                sc.Row = sc.Col = 0;
                sc.Pending = false;
            }
            break;
        }
        case 10:
        case 11:
            if (sc.Row < Rows - 1) {
                sc.Bytes += rng() % 2 ? "\r\n" : "\n";
                sc.Vt += "\r\n";
                ++sc.Row;
                sc.Col = 0;
                sc.Pending = false;
            }
            break;
        case 12:
            if (MoveTo(sc, sc.Row, 0)) Both(sc, "\r");
            break;
        case 13:
            if (rng() % 2) {
                if (MoveTo(sc, sc.Row, std::max(0, sc.Col - 1))) Both(sc, "\b");
            } else {
                if (MoveTo(sc, sc.Row, std::min(GridCols - 1, (sc.Col / 8 + 1) * 8))) Both(sc, "\t");
            }
            break;
        default: {  // a macro token: no cell
            // On the last row, a token with a wrap pending scrolls the next
            // row in, as its text would; the terminal gets no text for it.
            if (sc.Pending && sc.Row == Rows - 1) break;
            static const char* const macros[] = {"\x02", "\x03", "\x07", "\x15\x0e"};
            const char* const m = macros[rng() % std::size(macros)];
            if (!glyphs || *m == '\x07') {
                sc.Bytes += m;
                break;
            }
            if (!(sc.Row == Rows - 1 && sc.Col == GridCols - 1)) Text(sc, "\x02\x03\x13\x15"[rng() % 4]);
            break;
        }
        }
    }
    return sc;
}

// The display file as the terminal is given it, expanded.
std::string ForTerminal(const std::string& display) {
    const std::string s = TokensTakeNoCell(display);
    tint::ByteBuf out;
    tint::ExpandText(s, out);
    return std::string(tint::View(out));
}

std::string Look(const Cell& c) {
    return "fg " + std::to_string(c.Fg) + (c.Bright ? " bright" : "") + ", bg " + std::to_string(c.Bg) +
           (c.Blink ? " blink" : "");
}

// Seeded screens drawn (late: wrapping late; glyphs: with --glyphs) look
// as they do on the terminal.
void RoundTrips(unsigned seeds, bool late, bool glyphs) {
    tint::ConvertOptions size;
    size.Columns = GridCols;
    size.Rows = Rows;
    size.LateWrap = late;
    size.Glyphs = glyphs;
    for (unsigned seed = 1; seed <= seeds; ++seed) {
        std::mt19937 rng(seed);
        const Screen sc = MakeScreen(rng, late, glyphs);
        const tint::Conversion conv = tint::RenderText(sc.Bytes, size);
        const Grid want = Render(sc.Vt, Rows, false, glyphs);
        const Grid got = Render(ForTerminal(conv.Display), Rows, false, glyphs);
        const std::vector<int> rows = DifferingRows(want, got, 1);
        if (rows.empty()) continue;
        const auto& w = want[static_cast<std::size_t>(rows[0])];
        const auto& g = got[static_cast<std::size_t>(rows[0])];
        std::size_t col = 0;
        while (col + 1 < w.size() && SameLook(w[col], g[col])) ++col;
        ADD_FAILURE() << (late ? "late wrap, " : "") << "seed " << seed << ", row " << rows[0] << ", column " << col
                      << "\n screen: " << RowText(want, rows[0]) << "\n shown:  " << RowText(got, rows[0])
                      << "\n cell: " << Look(w[col]) << " against " << Look(g[col]);
        break;
    }
}

}  // namespace

TEST(RenderRoundTrip, SeededScreensLookTheSameAsOnATerminal) { RoundTrips(1000, false, false); }

// libvterm wraps late, as the screens made for it do.
TEST(RenderRoundTrip, LateWrappingScreensLookTheSameAsOnAVtTerminal) { RoundTrips(1000, true, false); }

// Pictures drawn with the macro bytes, kept by --glyphs.
TEST(RenderRoundTrip, SeededScreensWithGlyphsLookTheSame) { RoundTrips(500, false, true); }

// Both at once.
TEST(RenderRoundTrip, LateWrappingScreensWithGlyphsLookTheSame) { RoundTrips(300, true, true); }

namespace {

// Screens that go past the page: line feeds on its last row scroll, and a
// positioning below it grows the grid. An art viewer shows them on a
// canvas that grows by blank rows, here a terminal tall enough that
// nothing scrolls, whose rows below the page are blank in 07: the page's
// clear paints the page's rows alone. The screen is given to it with the
// cursor placed after every move and wrap.
constexpr int Tall = 100;

std::string PaintPage() {
    std::string s;
    for (int r = 1; r <= Rows; ++r) s += "\x1b[" + Num(r) + "H\x1b[2K";
    return s + "\x1b[H";
}

struct Canvas {
    std::string Bytes, Vt;
    int Cols = GridCols;
    int Top = 0, GridRows = Rows;  // the canvas row of the grid's first, and the grid's height
    int Row = 0, Col = 0;          // the cursor, in the grid
};

void Place(Canvas& cv) { cv.Vt += "\x1b[" + Num(cv.Top + cv.Row + 1) + ";" + Num(cv.Col + 1) + "H"; }

// A line feed, or the wrap after the last column: on the grid's last row
// the grid scrolls, and the canvas goes on one row further down.
void Down(Canvas& cv) {
    cv.Col = 0;
    if (cv.Row + 1 < cv.GridRows) {
        ++cv.Row;
    } else {
        ++cv.Top;
    }
    Place(cv);
}

Canvas MakeTallScreen(std::mt19937& rng, int cols) {
    Canvas cv;
    cv.Cols = cols;
    auto both = [&cv](const std::string& s) { cv.Bytes += s, cv.Vt += s; };
    if (rng() % 2) {  // a page cleared in a colour first
        const std::string sgr = "\x1b[" + Num(41 + static_cast<int>(rng() % 7)) + "m";
        cv.Bytes += sgr + "\x1b[2J";
        cv.Vt += sgr + PaintPage();
    }
    while (cv.Top + cv.GridRows < Tall - 4) {
        switch (rng() % 10) {
        case 0:
        case 1:  // text, often to the row's end: a full row when it starts at its first column
            for (int n = rng() % 2 ? cv.Cols - cv.Col : 1 + static_cast<int>(rng() % 20); n > 0; --n) {
                both(std::string(1, RandomTextByte(rng)));
                if (++cv.Col == cv.Cols) Down(cv);
            }
            break;
        case 2:
        case 3: both(Sgr(rng)); break;
        case 4:
        case 5:
            cv.Bytes += rng() % 2 ? "\r\n" : "\n";
            Down(cv);
            break;
        case 6: {
            const int n = 1 + static_cast<int>(rng() % 20);
            cv.Bytes += "\x1b[" + Num(n) + "C";
            cv.Col = std::min(cv.Col + n, cv.Cols - 1);
            Place(cv);
            break;
        }
        case 7: both("\x1b[K"); break;
        case 8: {  // a positioning, at times below the last row
            cv.Row = static_cast<int>(rng() % static_cast<unsigned>(cv.GridRows + 3));
            cv.GridRows = std::max(cv.GridRows, cv.Row + 1);
            cv.Col = static_cast<int>(rng() % static_cast<unsigned>(cv.Cols));
            cv.Bytes += "\x1b[" + Num(cv.Row + 1) + ";" + Num(cv.Col + 1) + "H";
            Place(cv);
            break;
        }
        default: {
            const int n = 1 + static_cast<int>(rng() % 5);
            cv.Bytes += "\x1b[" + Num(n) + "A";
            cv.Row = std::max(0, cv.Row - n);
            Place(cv);
            break;
        }
        }
    }
    return cv;
}

std::string Replaced(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// Seeded tall screens at a width: the display file on a PC terminal as tall
// as the canvas looks as the canvas does, and on one of the page's height,
// which scrolls as the board's does, as the canvas's last rows.
void TallRoundTrips(unsigned seeds, int cols) {
    for (unsigned seed = 1; seed <= seeds; ++seed) {
        std::mt19937 rng(seed);
        const Canvas cv = MakeTallScreen(rng, cols);
        const tint::ConvertOptions size{.Columns = static_cast<unsigned>(cols), .Rows = Rows};
        const tint::Conversion conv = tint::RenderText(cv.Bytes, size);
        const Grid want = RenderWide(cv.Vt, Tall, cols, false);
        const std::string shown = ForTerminal(conv.Display);
        int cursor = 0;
        const Grid tall = RenderWide(Replaced(shown, "\x1b[2J\x1b[H", PaintPage()), Tall, cols, true, &cursor);
        const Grid page = RenderWide(shown, Rows, cols, true);
        // The grid's rows, and one more where its last row is written to its
        // end, as the row after a filled one in a colour is: the board's
        // terminal wraps after it.
        const int rows = std::max({Rows, cv.Top + cv.GridRows, cursor + 1});
        const Grid last(want.begin() + (rows - Rows), want.begin() + rows);
        for (const auto& [what, w, g] :
             {std::tuple{"the canvas", &want, &tall}, std::tuple{"the page", &last, &page}}) {
            const std::vector<int> differ = DifferingRows(*w, *g, 1);
            if (differ.empty()) continue;
            ADD_FAILURE() << cols << " columns, seed " << seed << ", " << what << ", row " << differ[0]
                          << "\n screen: " << RowText(*w, differ[0]) << "\n shown:  " << RowText(*g, differ[0]);
            return;
        }
    }
}

}  // namespace

TEST(RenderRoundTrip, ScreensPastThePageLookAsOnACanvasAt80Columns) { TallRoundTrips(300, 80); }

// A grid wider than 80 columns: a full row gets no line break, as at 80,
// on a terminal as wide as the grid.
TEST(RenderRoundTrip, ScreensPastThePageLookAsOnACanvasAt160Columns) { TallRoundTrips(300, 160); }

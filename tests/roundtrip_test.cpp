// The promise to a sysop: a screen converted with tintcode and shown again
// (here by tintview) looks as the screen itself does on a terminal, cell for
// cell, for everything the display format carries.
#include <gtest/gtest.h>

#include <random>

#include "run.h"
#include "vterm_grid.h"

namespace {

struct Screen {
    std::string Bytes;
    std::string Plain;  // the same with its control strings left out
    int Rows = 1;       // terminal rows it draws on
    void Add(const std::string& s) {
        Bytes += s;
        Plain += s;
    }
};

// Text: every printable byte but the at sign, for which the format has no
// escape.
char TextByte(std::mt19937& rng) {
    static const std::string plain = [] {
        std::string s;
        for (int c = 0x20; c < 0x7F; ++c)
            if (c != '@') s += static_cast<char>(c);
        for (int c = 0x80; c <= 0xFF; ++c) s += static_cast<char>(c);
        return s;
    }();
    return plain[rng() % plain.size()];
}

// What the colour sequences so far have switched on, where the display
// format and a terminal part ways, so the generator keeps clear of it:
// - bold, then a palette or 24-bit foreground: the format takes the new
//   colour whole, its bright bit included; a terminal keeps bold, which
//   brightens the first eight;
// - a palette or 24-bit foreground, then bold: the format sets the bright
//   bit; a terminal shows such a colour in bold, not brighter.
struct SgrState {
    bool Bold = false;
    bool PaletteFg = false;
};

std::string Sgr(std::mt19937& rng, SgrState& st) {
    if (rng() % 10 == 0) {  // the reset with its parameter left out
        st = {};
        return "\x1b[m";
    }
    std::string s = "\x1b[";
    auto n = [&rng](unsigned k) { return std::to_string(rng() % k); };
    // libvterm reads at most 16 numbers in a sequence: keep under that.
    unsigned numbers = 0;
    for (unsigned count = 1 + rng() % 4; count > 0; --count) {
        const unsigned kind = rng() % 10;
        numbers += kind >= 7 ? 6 : 1;
        switch (numbers > 16 ? 4 : kind) {
        case 0: s += "0", st = {}; break;
        case 1: s += st.PaletteFg ? "5" : "1", st.Bold = !st.PaletteFg; break;
        case 2: s += "5"; break;
        case 3: s += "3" + n(8), st.PaletteFg = false; break;
        case 4: s += "4" + n(8); break;
        case 5: s += "9" + n(8), st.PaletteFg = false; break;
        case 6: s += "10" + n(8); break;
        case 7:
        case 8:
            if (st.Bold) s += "0;", st = {};
            s += rng() % 3 ? "38;5;" + n(256) : "38;2;" + n(256) + ";" + n(256) + ";" + n(256);
            st.PaletteFg = true;
            break;
        default: s += rng() % 3 ? "48;5;" + n(256) : "48;2;" + n(256) + ";" + n(256) + ";" + n(256); break;
        }
        s += count > 1 ? ";" : "m";
    }
    return s;
}

// A control string, which a terminal shows nothing of: a hyperlink, a
// title, a palette change, the other four kinds, with either terminator.
std::string ControlString(std::mt19937& rng) {
    static const char* const strings[] = {
        "\x1b]8;;http://example.org/\a",
        "\x1b]0;a title\x1b\\",
        "\x1b]4;1;rgb:aa/00/00\x1b\\",
        "\x1bPq#1;2\x1b\\",
        "\x1bXsos\x1b\\",
        "\x1b^pm\x1b\\",
        "\x1b_apc\a\x02\x13\x1b\\",
    };
    return strings[rng() % std::size(strings)];
}

// A screen made of text and CP437 glyphs, line ends, colour sequences of
// 16 and 256 colours, cursor forward over cells not yet drawn, cursor back
// across colour changes and over again, control strings (some cut short by
// their line's end), positioning onto a later row (with and without a
// column), and a save cursor ending a line that the next line restores.
// With glyphs, a quarter of the text is Ctrl-B, Ctrl-C, Ctrl-S and Ctrl-U
// drawn as pictures.
Screen MakeScreen(std::mt19937& rng, bool glyphs = false) {
    auto text = [&rng, glyphs] {
        if (glyphs && rng() % 4 == 0) return std::string(1, "\x02\x03\x13\x15"[rng() % 4]);
        return std::string(1, TextByte(rng));
    };
    Screen sc;
    int row = 1, col = 0;
    const unsigned lines = 1 + rng() % 30;
    bool restore = false;
    SgrState sgr;
    for (unsigned i = 0; i < lines; ++i) {
        if (restore) sc.Add("\x1b[u");
        restore = false;
        for (unsigned steps = rng() % 12; steps > 0 && col < 79; --steps) {
            switch (rng() % 9) {
            case 0:
            case 1:
                for (unsigned n = 1 + rng() % 8; n > 0 && col < 79; --n, ++col) sc.Add(text());
                break;
            case 2:
            case 3: sc.Add(Sgr(rng, sgr)); break;
            case 4: {
                const int n = 1 + static_cast<int>(rng() % static_cast<unsigned>(std::min(20, 79 - col)));
                sc.Add(n == 1 && rng() % 2 ? std::string("\x1b[C") : "\x1b[" + std::to_string(n) + "C");
                col += n;
                break;
            }
            case 5:
                if (row < 95) {  // a row below, given alone
                    row += 1 + static_cast<int>(rng() % 3);
                    sc.Add("\x1b[" + std::to_string(row) + "H");
                    col = 0;
                }
                break;
            case 6:
                // Back over what this line holds, then at least as many
                // characters again, which a terminal draws over the old.
                if (col > 0) {
                    const int n = 1 + static_cast<int>(rng() % static_cast<unsigned>(std::min(col, 12)));
                    sc.Add(n == 1 && rng() % 2 ? std::string("\x1b[D") : "\x1b[" + std::to_string(n) + "D");
                    if (rng() % 2) sc.Add(Sgr(rng, sgr));
                    col -= n;
                    for (int k = n + static_cast<int>(rng() % 3); k > 0 && col < 79; --k, ++col) sc.Add(text());
                }
                break;
            case 7: sc.Bytes += ControlString(rng); break;
            default:
                if (row < 95) {  // a row below with a column
                    row += 1 + static_cast<int>(rng() % 3);
                    col = static_cast<int>(rng() % 40);
                    sc.Add("\x1b[" + std::to_string(row) + ";" + std::to_string(col + 1) + (rng() % 2 ? "H" : "f"));
                }
                break;
            }
        }
        if (rng() % 8 == 0) sc.Bytes += "\x1b]0;cut short by the line's end";
        if (i + 1 < lines && rng() % 5 == 0) {
            sc.Add("\x1b[s\r\n");
            restore = true;
        } else {
            sc.Add("\r\n");
            ++row;
            col = 0;
        }
        if (row >= 95) break;
    }
    sc.Rows = row + 2;
    return sc;
}

// What the sysop sees of the display file: tintview's output without its
// closing name line.
std::string Shown(const std::string& viewed) {
    const std::string closing = "\r\nTINTVIEW v1.0\r\n";
    EXPECT_GE(viewed.size(), closing.size());
    EXPECT_EQ(viewed.substr(viewed.size() - closing.size()), closing);
    return viewed.substr(0, viewed.size() - closing.size());
}

// Seeded screens converted (with --glyphs where glyphs is set) and shown
// again look as the screens themselves do.
void SeededScreensLookTheSame(unsigned seeds, bool glyphs) {
    TempDir dir;
    for (unsigned seed = 1; seed <= seeds; ++seed) {
        std::mt19937 rng(seed);
        const Screen sc = MakeScreen(rng, glyphs);
        WriteFile(dir / "R.SCR", sc.Bytes);
        ASSERT_EQ(RunProgram(TINTCODE_PATH,
                             glyphs ? std::vector<std::string>{"-g", "r"} : std::vector<std::string>{"r"}, dir.Path)
                      .Status,
                  0)
            << seed;
        const RunResult view = RunProgram(TINTVIEW_PATH, {"r"}, dir.Path);
        ASSERT_EQ(view.Status, 0) << seed;

        const Grid want = Render(sc.Plain, sc.Rows, false, glyphs);
        const Grid got = Render(Shown(view.Out), sc.Rows, false, glyphs);
        const std::vector<int> rows = DifferingRows(want, got, 1);
        if (!rows.empty()) {
            const auto& w = want[static_cast<std::size_t>(rows[0])];
            const auto& g = got[static_cast<std::size_t>(rows[0])];
            std::size_t col = 0;
            while (col + 1 < w.size() && SameLook(w[col], g[col])) ++col;
            auto look = [](const Cell& c) {
                return "fg " + std::to_string(c.Fg) + (c.Bright ? " bright" : "") + ", bg " + std::to_string(c.Bg) +
                       (c.Blink ? " blink" : "");
            };
            ADD_FAILURE() << "seed " << seed << ", row " << rows[0] << ", column " << col
                          << "\n screen: " << RowText(want, rows[0]) << "\n shown:  " << RowText(got, rows[0])
                          << "\n cell: " << look(w[col]) << " against " << look(g[col]);
        }
    }
}

}  // namespace

TEST(RoundTrip, SeededScreensLookTheSameAfterConversion) { SeededScreensLookTheSame(300, false); }

// Pictures drawn with the macro bytes, kept by --glyphs.
TEST(RoundTrip, SeededScreensWithGlyphsLookTheSame) { SeededScreensLookTheSame(200, true); }

TEST(RoundTrip, ColoursAreReadBackExactly) {
    // The renderer itself: explicit and default colours compare equal, and
    // each SGR field lands where it belongs.
    const Grid g = Render("a\x1b[1;5;33;44mb\x1b[0;37;40mc\x1b[7C\x1b[45m d", 2);
    const Cell& a = g[0][0];
    const Cell& b = g[0][1];
    const Cell& c = g[0][2];
    EXPECT_TRUE(a.Glyph == U'a' && a.Fg == 7 && a.Bg == 0 && !a.Bright && !a.Blink);
    EXPECT_TRUE(b.Glyph == U'b' && b.Fg == 3 && b.Bg == 4 && b.Bright && b.Blink);
    EXPECT_TRUE(SameLook(a, Cell{U'a', 7, false, 0, false}));
    EXPECT_TRUE(SameLook(c, Cell{U'c', 7, false, 0, false}));
    EXPECT_TRUE(SameLook(g[0][5], Cell{}));                   // never drawn
    EXPECT_FALSE(SameLook(g[0][10], Cell{}));                 // a space on magenta
    EXPECT_EQ(Render("\xDB\xB0", 1)[0][0].Glyph, U'\u2588');  // CP437 full block
    EXPECT_EQ(Render("\x9B", 1)[0][0].Glyph, U'\u00A2');      // a glyph, not a C1 control
}

TEST(RoundTrip, EveryColourCodeShowsItsAttribute) {
    // Line hi holds the sixteen codes @<hi><lo>@, each before an x; on the
    // terminal each x shows the colours its code's digits name.
    const char digits[] = "0123456789ABCDEF";
    std::string file;
    for (int hi = 0; hi < 16; ++hi) {
        for (int lo = 0; lo < 16; ++lo) file += std::string{'@', digits[hi], digits[lo], '@', 'x'};
        file += "\r\n";
    }
    TempDir dir;
    WriteFile(dir / "C.BBS", file);
    const RunResult view = RunProgram(TINTVIEW_PATH, {"c"}, dir.Path);
    ASSERT_EQ(view.Status, 0);
    const Grid g = Render(Shown(view.Out), 18);
    // A digit's colour (its low three bits) in the order black, blue,
    // green, cyan, red, magenta, brown, white, as ANSI colour numbers.
    enum { Black, Red, Green, Brown, Blue, Magenta, Cyan, White };
    const int ansi[8] = {Black, Blue, Green, Cyan, Red, Magenta, Brown, White};
    for (int hi = 0; hi < 16; ++hi) {
        for (int lo = 0; lo < 16; ++lo) {
            const Cell& c = g[static_cast<std::size_t>(hi)][static_cast<std::size_t>(lo)];
            EXPECT_EQ(c.Glyph, U'x');
            EXPECT_EQ(c.Fg, ansi[lo % 8]) << digits[hi] << digits[lo];
            EXPECT_EQ(c.Bright, lo >= 8) << digits[hi] << digits[lo];
            EXPECT_EQ(c.Bg, ansi[hi % 8]) << digits[hi] << digits[lo];
            EXPECT_EQ(c.Blink, hi >= 8) << digits[hi] << digits[lo];
        }
    }
}

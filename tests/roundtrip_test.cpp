// The promise to a sysop: a screen converted with tintcode and shown again
// (here by tintview) looks as the screen itself does on a terminal, cell for
// cell, for everything the display format carries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "display.h"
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
char RandomTextByte(std::mt19937& rng) {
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
        return std::string(1, RandomTextByte(rng));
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

namespace {

// A screen of everything a display file can come to hold: text with at
// signs, capitals and hexadecimal digits that read as colour codes and
// macro tokens, the macro control bytes, colour and cursor sequences, a
// clear, ESC before other bytes, sequences cut off, and lines longer than
// a line piece.
std::string SoupScreen(std::mt19937& rng) {
    static const char* const pieces[] = {
        "@",
        "@@",
        "@1F@",
        "@4e@",
        "@07@",
        "@USER@",
        "@CLS@",
        "@1",
        "F@",
        "@C",
        "LS@",
        "\x1b[2J",
        "\x1b[s",
        "\x1b[u",
        "\x1b[K",
        "\x1b[3A",
        "\x1b[5C",
        "\x1b[2D",
        "\x1b[12;7H",
        "\x1b[m",
        "\x1b[1;5;33;44m",
        "\x1b[38;5;123m",
        "\x1b[0m",
        "\x1b[=7h",
        "\x1b[?25l",
        "\x1bM",
        "\x1b",
        "\x1b[",
        "\x1b[9",
        "\t",
        "\r\n",
    };
    static const std::string text = [] {
        std::string t = "0123456789ABCDEFabcdefGHIJKLMNOPQRSTUVWXYZ @";
        for (int c = 1; c <= 0xFF; ++c)
            if (c != 0x1A && c != 0x1B) t += static_cast<char>(c);
        return t;
    }();
    std::string sc;
    const unsigned size = rng() % 8 == 0 ? 3000 : 1 + rng() % 600;
    while (sc.size() < size) {
        if (rng() % 3 == 0) {
            sc += pieces[rng() % std::size(pieces)];
        } else {
            for (unsigned n = 1 + rng() % 12; n > 0; --n) sc += text[rng() % text.size()];
        }
    }
    return sc;
}

// The display file as it comes back: every colour code with a lower-case
// digit in capitals. tintcode copies such a code from a screen's text, or
// makes one of text between two tokens (@NOSTOP@Ae@BDATE@); the view takes
// it for the colour it names, as a board does, and its colour sequence
// comes back as the code tintcode writes, in capitals.
std::string CodesInCapitals(std::string display) {
    for (std::size_t i = 0; i + 3 < display.size(); ++i) {
        if (tint::ColorCodeValue(std::string_view(display).substr(i, tint::ColorCodeSize)) < 0) continue;
        for (std::size_t k = i + 1; k < i + 3; ++k)
            if (display[k] >= 'a' && display[k] <= 'f') display[k] = static_cast<char>(display[k] - 'a' + 'A');
        i += tint::ColorCodeSize - 1;  // the closing at sign is the code's
    }
    return display;
}

// A way a screen is converted, and how its display file comes back: a
// file written with --glyphs comes back with it; one drawn with --render
// through the default conversion, which writes what the view shows as it
// stands; one read as UTF-8 holds the macro bytes only as the pictures its
// characters were, so it comes back with --glyphs.
struct Mode {
    std::vector<std::string> Forward;
    std::string Back;
};
const Mode Modes[] = {
    {{}, ""},           {{"--glyphs"}, "--glyphs"},        {{"--utf8"}, "--glyphs"},
    {{"--render"}, ""}, {{"--render", "--late-wrap"}, ""}, {{"--render", "--glyphs"}, "--glyphs"},
};

std::string ModeName(const Mode& m) {
    std::string s = "tintcode";
    for (const std::string& o : m.Forward) s += " " + o;
    return s + ", back with tintcode " + m.Back;
}

// Each screen converted in mode m, its display file through tintview
// --screen and tintcode again: the display file comes back byte for byte.
void ComesBack(const std::vector<std::string>& screens, const Mode& m) {
    TempDir dir;
    std::vector<std::string> args = {
        "-c",
        "v=$0 c=$1 back=$2; shift 2\n"
        "for f; do \"$v\" -s \"$f\" | \"$c\" -q $back - \"B$f\" > /dev/null || echo \"$f failed\"; done",
        TINTVIEW_PATH, TINTCODE_PATH, m.Back};
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const std::string name = std::to_string(i);
        WriteFile(dir / (name + ".SCR"), screens[i]);
        std::vector<std::string> forward = m.Forward;
        forward.insert(forward.end(), {"-q", name + ".SCR", name + ".BBS"});
        const RunResult r = RunProgram(TINTCODE_PATH, forward, dir.Path);
        ASSERT_EQ(r.Status, 0) << ModeName(m) << ", screen " << i << ": " << r.Out;
        args.push_back(name + ".BBS");
    }
    const RunResult back = RunProgram("/bin/sh", args, dir.Path);
    ASSERT_EQ(back.Status, 0) << back.Err;
    EXPECT_EQ(back.Out, "") << ModeName(m);
    int wrong = 0;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const std::string name = std::to_string(i) + ".BBS";
        const std::string was = CodesInCapitals(ReadFile(dir / name)), is = ReadFile(dir / ("B" + name));
        if (was == is) continue;
        const auto at =
            static_cast<std::size_t>(std::mismatch(was.begin(), was.end(), is.begin(), is.end()).first - was.begin());
        const std::size_t from = at < 20 ? 0 : at - 20;
        if (++wrong <= 3)
            ADD_FAILURE() << ModeName(m) << ", screen " << i << ": differs at byte " << at << " of " << was.size()
                          << "\n was: " << testing::PrintToString(was.substr(from, 40))
                          << "\n is:  " << testing::PrintToString(is.substr(from, 40));
    }
    EXPECT_EQ(wrong, 0) << ModeName(m) << ": of " << screens.size();
}

}  // namespace

// The edit cycle: tintview --screen into an editor, saved unchanged and
// converted again, gives back the display file.
TEST(EditCycle, RandomDisplayFilesComeBack) {
    std::vector<std::string> screens;
    for (unsigned seed = 1; seed <= 150; ++seed) {
        std::mt19937 rng(seed);
        screens.push_back(seed % 3 == 0 ? MakeScreen(rng, seed % 2 == 0).Bytes : SoupScreen(rng));
    }
    for (const Mode& m : Modes) ComesBack(screens, m);
}

TEST(EditCycle, DisplayFilesOfTheCorpusComeBack) {
    // TINT_SCREENS_DIR in the environment, else the folder the build was told of
    const char* env = std::getenv("TINT_SCREENS_DIR");
    const std::filesystem::path corpus = env != nullptr && *env != '\0' ? env : TINT_SCREENS_DIR;
    if (!std::filesystem::is_directory(corpus))
        GTEST_SKIP() << "no folder of real screens at " << corpus
                     << ": skipped; to run it, name one: TINT_SCREENS_DIR=DIR ctest --test-dir build -L roundtrip";
    std::vector<std::filesystem::path> names;
    for (const auto& e : std::filesystem::directory_iterator(corpus))
        if (e.is_regular_file() && e.path().extension() != ".md") names.push_back(e.path());
    std::sort(names.begin(), names.end());
    std::vector<std::string> screens;
    for (const auto& n : names) screens.push_back(ReadFile(n));
    for (const Mode& m : Modes) ComesBack(screens, m);
}

// A colour code in lower case comes back in capitals: the same colour.
TEST(EditCycle, LowerCaseCodesComeBackInCapitals) {
    TempDir dir;
    WriteFile(dir / "L.BBS", "@1f@x @e4@y@NOSTOP@Ae@BDATE@\r\n");
    const RunResult r =
        RunProgram("/bin/sh", {"-c", "\"$0\" -s l | \"$1\" -q - back", TINTVIEW_PATH, TINTCODE_PATH}, dir.Path);
    ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
    EXPECT_EQ(ReadFile(dir / "BACK.BBS"), "@1F@x @E4@y@NOSTOP@AE@BDATE@\r\n");
}

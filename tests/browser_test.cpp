// tintview --html in a real browser: headless Chromium lays the page out,
// a script injected into a copy of the page reads every cell back (glyph,
// place, computed colours), and the cells must be those tintview's ANSI
// output shows in libvterm. A screenshot shows the block characters join
// without seams. Skipped where there is no chromium.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include "run.h"
#include "vterm_grid.h"

namespace fs = std::filesystem;

namespace {

// The chromium on PATH, or empty.
std::string FindChromium() {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        for (const char* name : {"chromium", "chromium-browser"})
            if (const fs::path p = fs::path(dir.empty() ? "." : dir) / name; access(p.c_str(), X_OK) == 0) return p;
    return {};
}

#define NEED_CHROMIUM()                                                               \
    const std::string Chromium = FindChromium();                                      \
    if (Chromium.empty())                                                             \
    GTEST_SKIP() << "no chromium on PATH (Debian: chromium, fonts-dejavu-core): the " \
                    "browser tests are skipped"

// Headless, offline, with a profile of its own that the folder takes away.
RunResult RunChromium(const std::string& chromium, const TempDir& dir, std::vector<std::string> what) {
    std::vector<std::string> args = {"--headless",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--force-device-scale-factor=1",
                                     "--hide-scrollbars",
                                     "--window-size=1024,768",
                                     "--user-data-dir=" + (dir / "profile").string()};
    if (geteuid() == 0) args.emplace_back("--no-sandbox");  // chromium's sandbox refuses root
    args.insert(args.end(), what.begin(), what.end());
    return RunProgram(chromium, args, dir.Path);
}

RunResult Tintview(const std::vector<std::string>& args, const fs::path& dir) {
    return RunProgram(TINTVIEW_PATH, args, dir);
}

// Reads every cell of every screen back as laid out: per <pre>, its
// section's number and its place, then per character its code point, its
// place in the <pre>, its width, its colour and background as computed,
// and whether it blinks. Animations are stopped at their start, where the
// text shows its own colour.
constexpr std::string_view Readout = R"js(<script>
(function () {
  document.getAnimations().forEach(function (a) { a.pause(); a.currentTime = 0; });
  var out = [];
  var sections = Array.prototype.slice.call(document.querySelectorAll('section'));
  var pres = document.querySelectorAll('pre');
  function rgb(s) { return s.replace(/ /g, ''); }
  for (var k = 0; k < pres.length; k++) {
    var pre = pres[k], box = pre.getBoundingClientRect();
    out.push('P ' + sections.indexOf(pre.closest('section')) + ' ' + box.left + ' ' + box.top);
    var walk = document.createTreeWalker(pre, NodeFilter.SHOW_TEXT), n, r = document.createRange();
    while ((n = walk.nextNode())) {
      var el = n.parentElement, cs = getComputedStyle(el), bgEl = el;
      while (bgEl !== pre && getComputedStyle(bgEl).backgroundColor === 'rgba(0, 0, 0, 0)') bgEl = bgEl.parentElement;
      var bg = rgb(getComputedStyle(bgEl).backgroundColor), blink = 0;
      for (var a = el; a !== pre; a = a.parentElement) if (getComputedStyle(a).animationName !== 'none') blink = 1;
      for (var i = 0; i < n.data.length;) {
        var cp = n.data.codePointAt(i), len = cp > 0xFFFF ? 2 : 1;
        if (cp !== 10) {
          r.setStart(n, i); r.setEnd(n, i + len);
          var b = r.getBoundingClientRect();
          out.push('C ' + cp + ' ' + (b.left - box.left) + ' ' + (b.top - box.top) + ' ' + b.width + ' ' +
                   rgb(cs.color) + ' ' + bg + ' ' + blink);
        }
        i += len;
      }
    }
  }
  document.body.innerHTML = '<pre id="readout">' + out.join('\n') + '</pre>';
})();
</script>
)js";

struct PageCell {
    char32_t Glyph;
    double Left, Top, Width;
    std::string Fg, Bg;
    bool Blink;
};

struct PageScreen {
    int Section;
    double Left, Top;
    std::vector<PageCell> Cells;
};

// The page as chromium laid it out, read back by the injected script.
std::vector<PageScreen> ReadBack(const std::string& chromium, const std::string& page, std::string& trouble,
                                 const std::vector<std::string>& options = {}) {
    TempDir dir;
    std::string copy = page;
    const std::size_t body = copy.rfind("</body>");
    if (body == std::string::npos) {
        trouble = "the page has no </body>";
        return {};
    }
    copy.insert(body, Readout);
    WriteFile(dir / "page.html", copy);
    std::vector<std::string> what = options;
    what.emplace_back("--dump-dom");
    what.push_back("file://" + (dir / "page.html").string());
    const RunResult r = RunChromium(chromium, dir, what);
    const std::size_t start = r.Out.find("<pre id=\"readout\">");
    const std::size_t end = r.Out.find("</pre>", start);
    if (r.Status != 0 || start == std::string::npos || end == std::string::npos) {
        trouble = "chromium gave status " + std::to_string(r.Status) + " and no readout: " + r.Err.substr(0, 2000);
        return {};
    }
    std::vector<PageScreen> screens;
    std::istringstream lines(r.Out.substr(start + 18, end - start - 18));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream f(line);
        std::string tag;
        f >> tag;
        if (tag == "P") {
            PageScreen s{};
            f >> s.Section >> s.Left >> s.Top;
            screens.push_back(s);
        } else if (tag == "C" && !screens.empty()) {
            PageCell c{};
            unsigned long cp = 0;
            f >> cp >> c.Left >> c.Top >> c.Width >> c.Fg >> c.Bg >> c.Blink;
            c.Glyph = static_cast<char32_t>(cp);
            screens.back().Cells.push_back(c);
        }
    }
    return screens;
}

// The VGA colours in ANSI order as the page's style writes them.
constexpr const char* Vga[16] = {
    "rgb(0,0,0)",     "rgb(170,0,0)",     "rgb(0,170,0)",    "rgb(170,85,0)",    "rgb(0,0,170)",   "rgb(170,0,170)",
    "rgb(0,170,170)", "rgb(170,170,170)", "rgb(85,85,85)",   "rgb(255,85,85)",   "rgb(85,255,85)", "rgb(255,255,85)",
    "rgb(85,85,255)", "rgb(255,85,255)",  "rgb(85,255,255)", "rgb(255,255,255)",
};

int VgaIndex(const std::string& css) {
    for (int i = 0; i < 16; ++i)
        if (css == Vga[i]) return i;
    return -1;
}

// One screen of the page as a grid of rows by cols, each cell where its
// place says; trouble tells of a cell off the grid or off its pixels.
Grid PageGrid(const PageScreen& s, int rows, int cols, std::string& trouble) {
    Grid g(static_cast<std::size_t>(rows), std::vector<Cell>(static_cast<std::size_t>(cols)));
    double rowTop = NAN;
    for (const PageCell& c : s.Cells) {
        const int col = static_cast<int>(std::lround(c.Left / 10));
        const int row = static_cast<int>(std::floor((c.Top + 9.5) / 19));
        const double top = c.Top - 19.0 * row;  // where a glyph's box stands in its row: the same in every row
        if (std::isnan(rowTop)) rowTop = top;
        std::ostringstream at;
        at << "cell U+" << std::hex << static_cast<unsigned long>(c.Glyph) << std::dec << " at " << c.Left << ","
           << c.Top << ": ";
        if (std::abs(c.Left - 10.0 * col) > 0.25 || std::abs(top - rowTop) > 0.01 || std::abs(c.Width - 10) > 0.1) {
            trouble += at.str() + "not on the grid of 10 by 19 pixels\n";
            continue;
        }
        if (row < 0 || row >= rows || col < 0 || col >= cols) {
            trouble += at.str() + "outside the " + std::to_string(rows) + " by " + std::to_string(cols) + " screen\n";
            continue;
        }
        const int fg = VgaIndex(c.Fg), bg = VgaIndex(c.Bg);
        if (fg < 0 || bg < 0) {
            trouble += at.str() + "colours " + c.Fg + " on " + c.Bg + " are no VGA ones\n";
            continue;
        }
        Cell& cell = g[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
        cell.Glyph = c.Glyph;
        cell.Fg = fg % 8;
        cell.Bright = fg >= 8;
        cell.Bg = bg % 8;
        cell.BgBright = bg >= 8;
        cell.Blink = c.Blink;
    }
    return g;
}

// What the bytes that came out of tintview for one screen show on a
// terminal of some columns: as many rows as line breaks and wraps, and one.
struct Screen {
    std::string Bytes;  // everything the terminal got up to the end of this screen
    int Rows = 1;
    bool Drawn = false;  // some byte of it takes a cell
};

// tintview's ANSI output split at each clear, which a terminal gets as
// ESC[2J ESC[H. The page has no screen size to paint a clear's colour
// over, so the terminal clears in the default colour and then takes the
// colour in force again.
std::vector<Screen> TerminalScreens(std::string_view ansi, int columns) {
    std::vector<Screen> screens(1);
    std::string sent, colour;
    int col = 0;
    for (std::size_t i = 0; i < ansi.size(); ++i) {
        const char c = ansi[i];
        Screen& s = screens.back();
        if (ansi.substr(i, 5) == "@CLS@") {
            s.Bytes = sent;
            sent += "\x1b[0m\x1b[2J\x1b[H" + colour;
            screens.emplace_back();
            col = 0;
            i += 4;
            continue;
        }
        sent += c;
        if (c == '\x1b' && i + 1 < ansi.size() && ansi[i + 1] == '[') {  // a colour sequence takes no cell
            const std::size_t m = ansi.find('m', i);
            sent += ansi.substr(i + 1, m - i);
            colour = ansi.substr(i, m - i + 1);
            i = m;
        } else if (c == '\n') {
            ++s.Rows;
            col = 0;
        } else if (c == '\t') {
            col = std::min((col / 8 + 1) * 8, columns - 1);  // a tab stays at the last column
        } else if (c != '\r' && c != '\a') {
            s.Drawn = true;
            if (++col == columns) ++s.Rows, col = 0;  // the row wraps at once
        }
    }
    screens.back().Bytes = sent;
    return screens;
}

std::string Utf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

std::string Describe(const Cell& c) {
    std::ostringstream s;
    s << "'" << Utf8(c.Glyph) << "' fg " << c.Fg << (c.Bright ? "+" : "") << " bg " << c.Bg << (c.BgBright ? "+" : "")
      << (c.Blink ? " blink" : "");
    return s.str();
}

// The cells where the page and the terminal differ, at most a few.
std::string Differences(const Grid& page, const Grid& term) {
    std::string d;
    int n = 0;
    for (std::size_t r = 0; r < term.size(); ++r)
        for (std::size_t c = 0; c < term[r].size(); ++c) {
            const Cell &p = page[r][c], &t = term[r][c];
            if (SameLook(p, t) && p.BgBright == t.BgBright) continue;
            if (++n > 6) return d + "...\n";
            d += "row " + std::to_string(r) + " column " + std::to_string(c) + ": page " + Describe(p) + ", terminal " +
                 Describe(t) + "\n";
        }
    return d;
}

struct File {
    std::string Name, Bytes;
};

// Each file's page screens against its terminal screens, in one page of
// them all, on a terminal of the page's columns (--columns when not 80);
// ice for --ice on both sides.
void CompareWithTerminal(const std::string& chromium, const std::vector<File>& files, bool ice, int columns = 80) {
    TempDir dir;
    std::vector<std::string> args = {"--html"};
    if (ice) args.emplace_back("--ice");
    if (columns != 80) args.insert(args.end(), {"--columns", std::to_string(columns)});
    for (const File& f : files) {
        WriteFile(dir / f.Name, f.Bytes);
        args.push_back(f.Name);
    }
    const RunResult page = Tintview(args, dir.Path);
    ASSERT_EQ(page.Status, 0) << page.Err;
    std::string trouble;
    const std::vector<PageScreen> shown = ReadBack(chromium, page.Out, trouble);
    ASSERT_TRUE(trouble.empty()) << trouble;
    std::size_t next = 0;  // the page's next screen
    for (std::size_t k = 0; k < files.size(); ++k) {
        const File& f = files[k];
        std::vector<std::string> one = {"--raw", "--cp437"};
        if (ice) one.emplace_back("--ice");
        one.push_back(f.Name);
        const RunResult ansi = Tintview(one, dir.Path);
        const std::string closing = "\r\nTINTVIEW v1.0\r\n";
        ASSERT_TRUE(ansi.Out.ends_with(closing)) << f.Name;
        int n = 0;
        for (const Screen& s : TerminalScreens(ansi.Out.substr(0, ansi.Out.size() - closing.size()), columns)) {
            if (!s.Drawn) continue;  // a screen with no cell is not on the page
            const std::string what = f.Name + ", screen " + std::to_string(n++);
            ASSERT_LT(next, shown.size()) << what << ": not on the page";
            const PageScreen& p = shown[next++];
            EXPECT_EQ(p.Section, static_cast<int>(k)) << what;
            EXPECT_EQ(p.Left, std::round(p.Left)) << what << ": the screen starts between pixels";
            EXPECT_EQ(p.Top, std::round(p.Top)) << what << ": the screen starts between pixels";
            std::string off;
            const Grid pg = PageGrid(p, s.Rows, columns, off);
            EXPECT_TRUE(off.empty()) << what << "\n" << off;
            const Grid tg = RenderWrapping(s.Bytes, s.Rows, columns);
            const std::string d = Differences(pg, tg);
            EXPECT_TRUE(d.empty()) << what << "\n" << d;
        }
    }
    EXPECT_EQ(next, shown.size()) << "the page has screens the terminal does not";
}

}  // namespace

// Every colour code, every drawn byte, tokens, clears: the page shows the
// cells the terminal shows.
TEST(Browser, PageShowsWhatTheTerminalShows) {
    NEED_CHROMIUM();
    std::string colours;
    for (unsigned a = 0; a < 256; ++a) {
        static constexpr char hex[] = "0123456789ABCDEF";
        colours += std::string("@") + hex[a >> 4] + hex[a & 15] + "@" + static_cast<char>('A' + a % 26) + " ";
        if (a % 16 == 15) colours += "\r\n";
    }
    // every byte but the line end, Ctrl-Z and those the two draw apart
    // (BS, TAB, ESC: the terminal acts on them; a test of their own below)
    std::string drawn = "@1E@";
    for (unsigned b = 0; b < 256; ++b) {
        const bool apart = b == '\n' || b == '\r' || b == 0x1A || b == 0x08 || b == '\t' || b == 0x1B;
        drawn += apart ? '.' : static_cast<char>(b);
        if (b % 32 == 31) drawn += b < 128 ? "@07@\r\n" : "@4F@\r\n";
    }
    const std::vector<File> files = {
        {"COLOURS.BBS", colours},
        {"DRAWN.BBS", drawn},
        {"TOKENS.BBS", "@1F@Hello @USER@, it is @TIME@ on @DATE@.\r\n@4E@@BBS@@@CLS@1F@x @NOSUCH@ @BELL@!\r\n"},
        {"CLEARS.BBS", "first screen\r\n@1E@in yellow@CLS@still yellow\r\n@CLS@@CLS@@70@third\r\n"},
        {"BEGINS.BBS", "@CLS@\r\n\r\n@2A@third row of the first screen, as it was drawn"},
        {"FULL.BBS", std::string(80, '\xDB') + "\r\n" + "@1F@" + std::string(80, '\xDF') + "\r\n"},
        {"CASES.BBS", "@1f@lower @Ce@case\r\n@C\rE@cut by CR"},
    };
    CompareWithTerminal(Chromium, files, false);
}

// Rows as long as the screen and longer: the page wraps each where the
// terminal does, at 80 columns and at others, tokens and tabs included.
TEST(Browser, LongRowsWrapWhereTheTerminalWraps) {
    NEED_CHROMIUM();
    std::string coloured;  // 230 cells, a colour code every seventh
    for (int i = 0; i < 230; ++i) {
        if (i % 7 == 0)
            coloured += std::string("@") + "0123456789ABCDEF"[i % 16] + "0123456789ABCDEF"[i * 5 % 16] + "@";
        coloured += static_cast<char>('a' + i % 26);
    }
    const std::string x79(79, 'x'), x80(80, 'x');
    const std::vector<File> files = {
        {"LONG.BBS", coloured + "\r\n" + std::string(160, '\xB1') + "\r\nafter two full rows\r\n"},
        // a token across the row's end, one that ends it, one after a full row
        {"TOKENS.BBS", std::string(77, '.') + "@USER@ on the next row\r\n" + std::string(74, '.') + "@USER@\r\n" + x80 +
                           "@BELL@@TIME@\r\n@1F@" + x79 + "@CLS@ on two"},
        // a full row: at the end, before a colour code and its line break,
        // of spaces on a background, and in the page's own colour
        {"FULL.BBS", x80 + "@1F@\r\n@40@" + std::string(80, ' ') + "\r\n@07@" + x80 + "\r\n\r\n" + x80},
        // tabs: to the last column, where a tab stays
        {"TABS.BBS", std::string(75, '-') + "\tx\r\n" + x79 + "\t\ty\r\n\t\t\t\t\t\t\t\t\t\tz\r\n"},
    };
    CompareWithTerminal(Chromium, files, false);
    CompareWithTerminal(Chromium, files, false, 33);
    CompareWithTerminal(Chromium, {{"NARROW.BBS", "@1F@ab@USER@\tc\r\n@CLS@xy\r\n"}}, false, 1);
}

// A screen of full and longer rows drawn on a grid (tintcode --render) of
// 80 columns and of 132 (--columns 132), wrapping at once or late: on a
// page of the grid's width, each row where a terminal of that width shows
// it.
TEST(Browser, ScreensDrawnOnAGridOfTheirWidth) {
    NEED_CHROMIUM();
    std::string screen;  // rows of 80 and 132 cells and longer, colours and a token
    for (int r = 0; r < 8; ++r) {
        screen += "\x1b[" + std::to_string(31 + r % 7) + (r % 2 ? ";1m" : "m");
        const int cells = r < 2 ? 80 : 132 + (r - 2) * 9;
        for (int c = 0; c < cells; ++c) screen += "\xDB\xB2\xB1\xB0 "[(c + r) % 5];
        if (r != 3) screen += "\r\n";
    }
    screen += "\x1b[0mthe end \x15\x0E\r\n";
    TempDir dir;
    WriteFile(dir / "WIDE.ANS", screen);
    for (const int columns : {80, 132}) {
        std::vector<File> files;
        for (const bool late : {false, true}) {
            std::vector<std::string> args = {"--render", "--columns", std::to_string(columns)};
            if (late) args.emplace_back("--late-wrap");
            args.insert(args.end(), {"WIDE.ANS", late ? "LATE.BBS" : "WIDE.BBS"});
            ASSERT_EQ(RunProgram(TINTCODE_PATH, args, dir.Path).Status, 0);
            files.push_back({args.back(), ReadFile(dir / args.back())});
        }
        SCOPED_TRACE(std::to_string(columns) + " columns");
        CompareWithTerminal(Chromium, files, false, columns);
    }
}

TEST(Browser, IceColoursShowAsTheTerminalShowsThem) {
    NEED_CHROMIUM();
    CompareWithTerminal(Chromium, {{"ICE.BBS", "@9F@ice @F0@on white@87@ x \r\n@CLS@@C1@next"}}, true);
}

// Blink stops where the reader asks for reduced motion; the colours stay.
TEST(Browser, BlinkStopsForReducedMotion) {
    NEED_CHROMIUM();
    TempDir dir;
    WriteFile(dir / "BLINK.BBS", "@9F@blink@07@ still");
    const RunResult page = Tintview({"--html", "blink"}, dir.Path);
    for (const bool reduced : {false, true}) {
        std::string trouble;
        const std::vector<PageScreen> shown =
            ReadBack(Chromium, page.Out, trouble,
                     reduced ? std::vector<std::string>{"--force-prefers-reduced-motion"} : std::vector<std::string>{});
        ASSERT_TRUE(trouble.empty()) << trouble;
        ASSERT_EQ(shown.size(), 1u);
        const Grid g = PageGrid(shown[0], 1, 11, trouble);
        EXPECT_EQ(g[0][0].Blink, !reduced);
        EXPECT_TRUE(g[0][0].Bright && g[0][0].Fg == 7 && g[0][0].Bg == 4);
        EXPECT_FALSE(g[0][6].Blink);
    }
}

// The folder of real screens: TINT_SCREENS_DIR in the environment, else the
// one the build was told of.
static fs::path ScreensDir() {
    const char* dir = std::getenv("TINT_SCREENS_DIR");
    return dir != nullptr && *dir != '\0' ? fs::path(dir) : fs::path(TINT_SCREENS_DIR);
}

#define SKIP_WITHOUT_SCREENS(files)                                                                   \
    if ((files).empty())                                                                              \
    GTEST_SKIP() << "no folder of real screens at " << ScreensDir().string()                          \
                 << ": skipped; to run it, name one: TINT_SCREENS_DIR=DIR ctest --test-dir build -L " \
                    "browser"

// The folder of real screens, each screen through tintcode with options
// (--render unless told); empty where there is no such folder.
static std::vector<File> RenderedCorpus(const std::vector<std::string>& options = {"--render"}) {
    const fs::path corpus = ScreensDir();
    if (!fs::is_directory(corpus)) return {};
    std::vector<fs::path> names;
    for (const auto& e : fs::directory_iterator(corpus))
        if (e.is_regular_file() && e.path().extension() != ".md") names.push_back(e.path());
    std::sort(names.begin(), names.end());
    TempDir dir;
    std::vector<File> files;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string name = "S" + std::to_string(i) + ".BBS";
        std::vector<std::string> args = options;
        args.insert(args.end(), {names[i].string(), (dir / name).string()});
        const RunResult r = RunProgram(TINTCODE_PATH, args, dir.Path);
        if (r.Status == 0) files.push_back({name, ReadFile(dir / name)});
    }
    return files;
}

// Real screens drawn for a terminal that wraps at once, drawn for one that
// wraps late (a full row and its line break: the page shows the empty row
// the display format's terminal shows), and converted as they stand (rows
// longer than the screen, tokens among them): each row where the terminal
// has it.
TEST(Browser, RenderedScreensOfTheCorpus) {
    NEED_CHROMIUM();
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--render"}, {"--render", "--late-wrap"}, {}}) {
        const std::vector<File> files = RenderedCorpus(options);
        SKIP_WITHOUT_SCREENS(files);
        SCOPED_TRACE(options.empty() ? "the default conversion" : options.back());
        CompareWithTerminal(Chromium, files, false);
    }
}

// A page of real screens is at most four times the size of their display
// files: a span for each run of one colour, not for each cell.
TEST(Browser, PageOfTheCorpusIsSmall) {
    const std::vector<File> files = RenderedCorpus();
    SKIP_WITHOUT_SCREENS(files);
    TempDir dir;
    std::vector<std::string> args = {"--html"};
    std::size_t size = 0;
    for (const File& f : files) {
        WriteFile(dir / f.Name, f.Bytes);
        args.push_back(f.Name);
        size += f.Bytes.size();
    }
    const RunResult page = Tintview(args, dir.Path);
    ASSERT_EQ(page.Status, 0);
    EXPECT_LE(page.Out.size(), 4 * size) << files.size() << " files";
}

// The bytes the terminal acts on and the page draws, each where the page
// says: BS and ESC as their glyphs, TAB as spaces in the colour in force up
// to the next multiple of 8, BEL as nothing.
TEST(Browser, BytesThatActAreDrawn) {
    NEED_CHROMIUM();
    TempDir dir;
    WriteFile(dir / "ACT.BBS",
              "a\x08"
              "b\x1b[c@1F@\td\x07"
              "e\r\n");
    const RunResult page = Tintview({"--html", "act"}, dir.Path);
    std::string trouble;
    const std::vector<PageScreen> shown = ReadBack(Chromium, page.Out, trouble);
    ASSERT_TRUE(trouble.empty()) << trouble;
    ASSERT_EQ(shown.size(), 1u);
    const Grid g = PageGrid(shown[0], 1, 12, trouble);
    EXPECT_TRUE(trouble.empty()) << trouble;
    std::u32string row;
    for (const Cell& c : g[0]) row += c.Glyph;
    EXPECT_EQ(row, U"a◘b←[c  de  ");
    for (int col = 6; col < 8; ++col)
        EXPECT_EQ(g[0][static_cast<std::size_t>(col)].Bg, 4) << col;  // the tab's spaces, blue
    EXPECT_EQ(g[0][8].Fg, 7);
    EXPECT_TRUE(g[0][8].Bright);
}

// A file that tries markup shows its characters as text, and the page has
// no element it named.
TEST(Browser, NoFileMakesMarkup) {
    NEED_CHROMIUM();
    TempDir dir;
    const std::string text = "<script>alert(1)</script>\"><img src=x onerror=alert(2)>&amp;";
    WriteFile(dir / "EVIL.BBS", text);
    const RunResult page = Tintview({"--html", "--title", "</title><script>alert(3)</script>", "evil"}, dir.Path);
    EXPECT_EQ(page.Out.find("<script"), std::string::npos);
    EXPECT_EQ(page.Out.find("<img"), std::string::npos);
    WriteFile(dir / "page.html", page.Out);
    // what the browser made of it: the elements as parsed, the text as shown
    const RunResult dom = RunChromium(Chromium, dir, {"--dump-dom", "file://" + (dir / "page.html").string()});
    ASSERT_EQ(dom.Status, 0) << dom.Err.substr(0, 2000);
    EXPECT_EQ(dom.Out.find("<script"), std::string::npos);
    EXPECT_EQ(dom.Out.find("<img"), std::string::npos);
    std::string trouble;
    const std::vector<PageScreen> shown = ReadBack(Chromium, page.Out, trouble);
    ASSERT_TRUE(trouble.empty()) << trouble;
    ASSERT_EQ(shown.size(), 1u);
    std::string seen;
    for (const PageCell& c : shown[0].Cells) seen += Utf8(c.Glyph);
    EXPECT_EQ(seen, text);
}

namespace {

// Just enough of PNG and its deflate to read chromium's screenshots.
struct Bits {
    const std::string& In;
    std::size_t Pos = 0;
    unsigned Bit = 0;
    unsigned Get(unsigned n) {
        unsigned v = 0;
        for (unsigned i = 0; i < n; ++i, ++Bit) {
            if (Bit == 8) Bit = 0, ++Pos;
            if (Pos >= In.size()) throw std::runtime_error("deflate data cut short");
            v |= ((static_cast<unsigned char>(In[Pos]) >> Bit) & 1u) << i;
        }
        return v;
    }
};

struct Huffman {
    std::vector<int> Count = std::vector<int>(16), Symbol;
    explicit Huffman(const std::vector<int>& lengths) {
        for (const int l : lengths) ++Count[static_cast<std::size_t>(l)];
        Count[0] = 0;
        std::vector<int> offs(16);
        for (std::size_t l = 1; l < 16; ++l) offs[l] = offs[l - 1] + Count[l - 1];
        Symbol.resize(lengths.size());
        for (std::size_t s = 0; s < lengths.size(); ++s)
            if (lengths[s] != 0)
                Symbol[static_cast<std::size_t>(offs[static_cast<std::size_t>(lengths[s])]++)] = static_cast<int>(s);
    }
    int Decode(Bits& b) const {
        int code = 0, first = 0, index = 0;
        for (std::size_t l = 1; l < 16; ++l) {
            code |= static_cast<int>(b.Get(1));
            const int count = Count[l];
            if (code - count < first) return Symbol[static_cast<std::size_t>(index + (code - first))];
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        throw std::runtime_error("bad Huffman code");
    }
};

std::string Inflate(const std::string& z) {
    static constexpr int LenBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static constexpr int LenExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static constexpr int DistBase[] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                       33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                       1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    static constexpr int DistExtra[] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
    Bits b{z, 2};  // past the zlib header
    std::string out;
    for (bool last = false; !last;) {
        last = b.Get(1) != 0;
        const unsigned type = b.Get(2);
        if (type == 0) {
            if (b.Bit != 0) b.Bit = 0, ++b.Pos;
            const unsigned len = static_cast<unsigned char>(z[b.Pos]) | static_cast<unsigned char>(z[b.Pos + 1]) << 8;
            out.append(z, b.Pos + 4, len);
            b.Pos += 4 + len;
            continue;
        }
        std::vector<int> lit(288), dist(30);
        if (type == 1) {
            for (std::size_t i = 0; i < 288; ++i) lit[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
            std::fill(dist.begin(), dist.end(), 5);
        } else {
            const unsigned hlit = b.Get(5) + 257, hdist = b.Get(5) + 1, hclen = b.Get(4) + 4;
            static constexpr int Order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
            std::vector<int> cl(19);
            for (unsigned i = 0; i < hclen; ++i) cl[static_cast<std::size_t>(Order[i])] = static_cast<int>(b.Get(3));
            const Huffman h(cl);
            std::vector<int> lengths;
            while (lengths.size() < hlit + hdist) {
                const int s = h.Decode(b);
                if (s < 16) {
                    lengths.push_back(s);
                } else {
                    const int prev = s == 16 ? lengths.back() : 0;
                    const unsigned n = s == 16 ? 3 + b.Get(2) : s == 17 ? 3 + b.Get(3) : 11 + b.Get(7);
                    lengths.insert(lengths.end(), n, prev);
                }
            }
            lit.assign(lengths.begin(), lengths.begin() + hlit);
            dist.assign(lengths.begin() + hlit, lengths.end());
        }
        const Huffman hl(lit), hd(dist);
        for (;;) {
            const int s = hl.Decode(b);
            if (s < 256) {
                out += static_cast<char>(s);
            } else if (s == 256) {
                break;
            } else {
                const int len = LenBase[s - 257] + static_cast<int>(b.Get(static_cast<unsigned>(LenExtra[s - 257])));
                const int d = hd.Decode(b);
                const std::size_t back =
                    static_cast<std::size_t>(DistBase[d]) + b.Get(static_cast<unsigned>(DistExtra[d]));
                for (int i = 0; i < len; ++i) out += out[out.size() - back];
            }
        }
    }
    return out;
}

struct Image {
    unsigned Width = 0, Height = 0;
    std::vector<unsigned> Rgb;  // 0xRRGGBB, row by row
    unsigned At(unsigned x, unsigned y) const { return Rgb[static_cast<std::size_t>(y) * Width + x]; }
};

unsigned Be32(const std::string& s, std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(s[at])) << 24 |
           static_cast<unsigned>(static_cast<unsigned char>(s[at + 1])) << 16 |
           static_cast<unsigned>(static_cast<unsigned char>(s[at + 2])) << 8 | static_cast<unsigned char>(s[at + 3]);
}

// An 8-bit RGB or RGBA PNG without interlace, as chromium writes them.
Image ReadPng(const std::string& png) {
    Image img;
    std::string z;
    unsigned channels = 0;
    for (std::size_t at = 8; at + 8 <= png.size();) {
        const unsigned len = Be32(png, at);
        const std::string type = png.substr(at + 4, 4);
        if (type == "IHDR") {
            img.Width = Be32(png, at + 8), img.Height = Be32(png, at + 12);
            if (png[at + 16] != 8 || png[at + 20] != 0) throw std::runtime_error("not an 8-bit PNG without interlace");
            channels = png[at + 17] == 6 ? 4 : png[at + 17] == 2 ? 3 : 0;
            if (channels == 0) throw std::runtime_error("not an RGB or RGBA PNG");
        } else if (type == "IDAT") {
            z += png.substr(at + 8, len);
        }
        at += 12 + len;
    }
    const std::string raw = Inflate(z);
    const std::size_t stride = img.Width * channels;
    std::vector<unsigned char> prev(stride), cur(stride);
    img.Rgb.resize(static_cast<std::size_t>(img.Width) * img.Height);
    for (unsigned y = 0; y < img.Height; ++y) {
        const std::size_t row = y * (stride + 1);
        const int filter = raw[row];
        for (std::size_t i = 0; i < stride; ++i) {
            const int x = static_cast<unsigned char>(raw[row + 1 + i]);
            const int a = i >= channels ? cur[i - channels] : 0, b = prev[i],
                      c = i >= channels ? prev[i - channels] : 0;
            int p = 0;
            switch (filter) {
            case 0: p = 0; break;
            case 1: p = a; break;
            case 2: p = b; break;
            case 3: p = (a + b) / 2; break;
            default: {
                const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
                p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            }
            cur[i] = static_cast<unsigned char>(x + p);
        }
        for (unsigned x = 0; x < img.Width; ++x)
            img.Rgb[static_cast<std::size_t>(y) * img.Width + x] = static_cast<unsigned>(cur[x * channels]) << 16 |
                                                                   static_cast<unsigned>(cur[x * channels + 1]) << 8 |
                                                                   cur[x * channels + 2];
        std::swap(prev, cur);
    }
    return img;
}

}  // namespace

// Block characters join without seams: every pixel of a patch of full
// blocks in white on changing backgrounds, the boundaries between rows and
// columns included, is white; a row of upper half blocks is white in its
// cells' top quarter and the background in their bottom quarter.
TEST(Browser, BlocksJoinWithoutSeams) {
    NEED_CHROMIUM();
    TempDir dir;
    std::string blocks;
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 20; ++c) blocks += std::string("@") + "1234567"[(r + c) % 7] + "F@\xDB";
        blocks += "\r\n";
    }
    blocks += "@1F@" + std::string(20, '\xDF') + "\r\n";
    WriteFile(dir / "BLOCKS.BBS", blocks);
    const RunResult page = Tintview({"--html", "blocks"}, dir.Path);
    ASSERT_EQ(page.Status, 0);
    std::string trouble;
    const std::vector<PageScreen> shown = ReadBack(Chromium, page.Out, trouble);
    ASSERT_TRUE(trouble.empty()) << trouble;
    ASSERT_EQ(shown.size(), 1u);
    const Grid g = PageGrid(shown[0], 8, 20, trouble);
    ASSERT_TRUE(trouble.empty()) << trouble;
    WriteFile(dir / "page.html", page.Out);
    const RunResult shot = RunChromium(
        Chromium, dir, {"--screenshot=" + (dir / "shot.png").string(), "file://" + (dir / "page.html").string()});
    ASSERT_EQ(shot.Status, 0) << shot.Err.substr(0, 2000);
    const Image img = ReadPng(ReadFile(dir / "shot.png"));
    const auto left = static_cast<unsigned>(shown[0].Left), top = static_cast<unsigned>(shown[0].Top);
    ASSERT_GE(img.Width, left + 200);
    ASSERT_GE(img.Height, top + 7 * 19);
    int wrong = 0;
    for (unsigned y = top; y < top + 6 * 19; ++y)
        for (unsigned x = left; x < left + 200; ++x)
            if (img.At(x, y) != 0xFFFFFF && ++wrong <= 5)
                ADD_FAILURE() << "block pixel " << x - left << "," << y - top << " is " << std::hex << img.At(x, y);
    EXPECT_EQ(wrong, 0);
    const unsigned half = top + 6 * 19;
    for (unsigned x = left; x < left + 200; ++x) {
        for (unsigned y = half; y < half + 19 / 4; ++y)
            EXPECT_EQ(img.At(x, y), 0xFFFFFFu) << x - left << "," << y - half;
        for (unsigned y = half + 19 - 19 / 4; y < half + 19; ++y)
            EXPECT_EQ(img.At(x, y), 0x0000AAu) << x - left << "," << y - half;
    }
}

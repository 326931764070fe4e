// How much each mode may write for what it reads: the worst cases the
// docs/output-size.md states, held on the inputs that reach them and on mixes made at
// random, on a small grid for --render.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "run.h"

namespace {

std::string Repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

// Screens made at random of the pieces that make the most output: moves
// and places of every length, clears, colours, erases, macro bytes, line
// ends and text.
std::vector<std::string> Mixes(unsigned seed, int count) {
    static const std::string Pieces[] = {"\x1b[2J",
                                         "\x1b[999;999H",
                                         "\x1b[\x7f\x7f"
                                         "C",
                                         "\x1b[99C",
                                         "\x1b[44m",
                                         "\x1b[1;5;31;42m",
                                         "\x1b[K",
                                         "\x1b[3;4H",
                                         "\x1b[9999;255H",
                                         "\x1b[A",
                                         "\x1b[5D",
                                         "\x02",
                                         "\x03",
                                         "\x15\x0e",
                                         "\x13\x01",
                                         "\x07",
                                         "\n",
                                         "\r\n",
                                         "@",
                                         "@1F@",
                                         "x",
                                         "\xdb",
                                         "\t",
                                         "\x08"};
    std::mt19937 random(seed);
    std::vector<std::string> mixes;
    for (int i = 0; i < count; ++i) {
        std::string s;
        const int n = 1 + static_cast<int>(random() % 80);
        for (int k = 0; k < n; ++k) s += Pieces[random() % std::size(Pieces)];
        mixes.push_back(s);
    }
    return mixes;
}

// What a program writes to standard output for the file it reads from
// standard input.
std::string Output(const std::string& program, const std::vector<std::string>& args, const std::string& input) {
    TempDir dir;
    WriteFile(dir / "in", input);
    std::string line = "exec \"$0\"";
    for (const std::string& a : args) line += " '" + a + "'";
    const RunResult r = RunProgram("/bin/sh", {"-c", line + " < in", program}, dir.Path);
    EXPECT_EQ(r.Status, 0) << line;
    return r.Out;
}

std::size_t Written(const std::string& program, const std::vector<std::string>& args, const std::string& input) {
    return Output(program, args, input).size();
}

// The longest row of a display file, less 8 bytes for each macro token on
// it (the token's and two colour codes'): rows narrower than a terminal's
// each end in a line end.
std::size_t LongestRow(const std::string& display) {
    std::size_t longest = 0;
    for (std::size_t at = 0; at <= display.size();) {
        std::size_t end = display.find("\r\n", at);
        if (end == std::string::npos) end = display.size();
        std::size_t size = end - at;
        for (std::size_t i = at; i < end; ++i) {  // @ and 3 to 8 capitals and @
            std::size_t k = i + 1;
            while (k < end && display[k] >= 'A' && display[k] <= 'Z') ++k;
            if (display[i] == '@' && k < end && display[k] == '@' && k - i - 1 >= 3 && k - i - 1 <= 8) {
                size -= std::min(size, k - i + 1 + 8);
                i = k;
            }
        }
        longest = std::max(longest, size);
        at = end + 2;
    }
    return longest;
}

}  // namespace

// tintcode, without and with --utf8: at most 215 bytes for each byte read,
// besides the 3,008 that a first move to row 999, column 999 may write
// (ESC[2J ESC[999;999H, 14 bytes, writes 3,007).
TEST(OutputSize, TheConversionWritesAtMost215BytesPerByte) {
    std::vector<std::string> inputs = {"\x1b[999;999H", Repeat("\x1b[2J\x1b[999;999H", 40),
                                       Repeat("\x1b[\x7f\x7f"
                                              "C",
                                              100),
                                       Repeat("\x02", 100)};
    for (const std::string& m : Mixes(1, 40)) inputs.push_back(m);
    for (const std::string& in : inputs) {
        for (const std::vector<std::string>& opts :
             {std::vector<std::string>{"-q", "-", "-"}, {"-q", "-u", "-", "-"}}) {
            EXPECT_LE(Written(TINTCODE_PATH, opts, in), 215 * in.size() + 3008) << testing::PrintToString(in);
        }
    }
    // the worst case is reached
    EXPECT_EQ(Written(TINTCODE_PATH, {"-q", "-", "-"}, Repeat("\x1b[2J\x1b[999;999H", 40)), 40u * 3007);
}

// --render: a place below the grid scrolls the page to it, each row passed
// written as a line end at least, whatever the grid: a clear and a place
// (ESC[2J ESC[9999Hx, 12 bytes) write 20,002, so at most 1,667 bytes for
// each byte read, besides the 20,000 of a first place.
TEST(OutputSize, RenderWritesAtMost1667BytesPerByte) {
    const struct { unsigned rows, columns; } grids[] = {{3, 4}, {2, 1}, {5, 80}, {10000, 255}};
    std::vector<std::string> inputs = {Repeat("\x1b[2J\x1b[9999Hx", 20), Repeat("\x1b[2J\x1b[9999;255Hx", 20),
                                       Repeat("\x1b[44mx\x1b[45my\n", 30), Repeat("\x02\x03", 50)};
    // every cell of another colour than the last
    std::string cells;
    for (int i = 0; i < 60; ++i)
        cells += std::string(i % 4 == 0   ? "\x1b[0;41m"
                             : i % 4 == 1 ? "\x1b[0;1;32;45m"
                             : i % 4 == 2 ? "\x1b[0;5;33;46m"
                                          : "\x1b[0;34;47m") +
                 "@";
    inputs.push_back(cells);
    for (const std::string& m : Mixes(2, 40)) inputs.push_back(m);
    for (const auto& g : grids) {
        for (const std::string& in : inputs) {
            const std::size_t out = Written(
                TINTCODE_PATH,
                {"-q", "-r", "--rows", std::to_string(g.rows), "--columns", std::to_string(g.columns), "-", "-"}, in);
            EXPECT_LE(out, 1667 * in.size() + 20000) << g.rows << "x" << g.columns << " " << testing::PrintToString(in);
        }
    }
    // per page, each row at most 5 bytes a column and 8 more, the macro
    // tokens besides with a colour code on each side
    for (const auto& g : grids) {
        if (g.columns >= 80) continue;  // a full row there runs into the next
        for (const std::string& in : inputs) {
            const std::string out = Output(
                TINTCODE_PATH,
                {"-q", "-r", "--rows", std::to_string(g.rows), "--columns", std::to_string(g.columns), "-", "-"}, in);
            EXPECT_LE(LongestRow(out), 5 * g.columns + 8)
                << g.rows << "x" << g.columns << " " << testing::PrintToString(in);
        }
    }
    // the worst case is reached, on any grid
    EXPECT_EQ(Written(TINTCODE_PATH, {"-q", "-r", "--rows", "3", "--columns", "4", "-", "-"},
                      Repeat("\x1b[2J\x1b[9999Hx", 5)),
              5u * 20002);
}

// tintview: on a terminal or into a file at most 4 bytes for each byte
// read (a colour code of 4 bytes is at most 14), besides its closing line;
// its page at most 16 bytes for each at the default 80 columns and 80 at
// --columns 1 (a macro token, shown cell by cell with its meaning),
// besides the page's own frame.
TEST(OutputSize, TintviewWritesAtMostItsBoundPerByte) {
    std::string codes, tokens;
    for (int i = 0; i < 256; ++i) {
        codes += std::string("@") + "0123456789ABCDEF"[i % 16] + "0123456789ABCDEF"[(i * 7 + 3) % 16] + "@x";
        tokens += "@UPK@@SEC@@NOPAUSE@&\"<";
    }
    std::vector<std::string> inputs = {codes, tokens, std::string(200, '\xdb')};
    for (const std::string& m : Mixes(3, 30)) inputs.push_back(m);
    const std::size_t frame = Written(TINTVIEW_PATH, {"--html", "-"}, ""),
                      narrowFrame = Written(TINTVIEW_PATH, {"--html", "--columns", "1", "-"}, "");
    for (const std::string& in : inputs) {
        for (const char* charset : {"--utf8", "--cp437"})
            EXPECT_LE(Written(TINTVIEW_PATH, {charset, "-"}, in), 4 * in.size() + 32) << testing::PrintToString(in);
        EXPECT_LE(Written(TINTVIEW_PATH, {"--html", "-"}, in), frame + 16 * in.size()) << testing::PrintToString(in);
        EXPECT_LE(Written(TINTVIEW_PATH, {"--html", "--columns", "1", "-"}, in), narrowFrame + 80 * in.size())
            << testing::PrintToString(in);
    }
}

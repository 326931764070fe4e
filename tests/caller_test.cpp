// The caller's view as layers: tokens found in the expanded text, acted on
// and filled; values read and shown; the bytes paced on a clock of the
// test's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "caller.h"
#include "html.h"
#include "pace.h"

using namespace tint;

// The file expanded, then the caller's view of it fed piece bytes at a
// time, each pause ended at once.
static std::string CallerText(std::string_view file, bool actions, const ShowOptions& show, const TokenValues& values,
                              std::size_t piece = 1 << 20) {
    ByteBuf expanded, out;
    ExpandText(file, expanded, Route::Fast, FedEncoding(show));
    CallerView v;
    StartCaller(v, actions, show, values);
    for (std::size_t at = 0; at < expanded.Size; at += piece) {
        std::string_view in = View(expanded).substr(at, piece);
        for (;;) {
            const CallerStop stop = CallerBlock(v, in, out);
            if (stop == CallerStop::End) break;
            if (stop == CallerStop::Pause) EndPause(v, out);
        }
    }
    EndCaller(v, out);
    return std::string(View(out));
}

static TokenValues Values(std::initializer_list<std::string_view> settings) {
    TokenValues values;
    for (const std::string_view s : settings) EXPECT_EQ(SetValue(values, s), "") << s;
    return values;
}

static const std::string Clear(ClearSequence), Pause = std::string(PausePrompt) + std::string(PauseErase);
static const std::string Blue = "\x1b[0;44;1;37m";

struct CallerRow {
    std::string file;
    bool actions;
    ShowOptions show;
    std::string out;
};

// Into a pipe, on a guarded terminal, in both encodings.
static const ShowOptions Pipe{}, PipeUtf8{.Utf8 = true}, Screen{.Screen = true},
    ScreenUtf8{.Screen = true, .Utf8 = true};

TEST(CallerView, TheBoardsTokensAct) {
    const TokenValues none;
    const CallerRow cases[] = {
        {"@1F@a@CLS@b", true, Pipe, Blue + "a" + Clear + "b"},
        {"a@BELL@b@NOSTOP@c@NOPAUSE@d", true, Pipe,
         "a\ab"
         "c"
         "d"},
        {"a@PAUSE@b", true, Pipe, "a" + Pause + "b"},
        // where the expansion leaves no token, there is none
        {"@CLS@1F@x", true, Pipe, "@CLS" + Blue + "x"},
        {"@CLS@@1F@x", true, Pipe, Clear + Blue + "x"},
        {"@@CLS@@@BELL@@", true, Pipe, "@" + Clear + "@\a@"},
        {"@CLS @cls@ @CLSX@ @CL@", true, Pipe, "@CLS @cls@ @CLSX@ @CL@"},
        {"@C\rLS@", true, Pipe, Clear},
        // the other tokens stay as they are, and so do these without --caller
        {"@TIME@ @USER@ @ABCDEFGH@", true, Pipe, "@TIME@ @USER@ @ABCDEFGH@"},
        {"@CLS@@BELL@@PAUSE@", false, Pipe, "@CLS@@BELL@@PAUSE@"},
        // BEL is no glyph in UTF-8; the actions are sent past the guard,
        // which first shows what it held
        {"a@BELL@\x07", true, ScreenUtf8, "a\a•"},
        {"a@BELL@\x07", true, PipeUtf8, "a\a•"},
        {"\x1b[@CLS@2J", true, Screen, "^[[" + Clear + "2J"},
        {"\x1b[1;@BELL@m", true, ScreenUtf8, "^[[1;\am"},
        {"\x1b[@PAUSE@m", true, Screen, "^[[" + Pause + "m"},
        {"\x1b[2J@CLS@\x1b[6n", true, Screen, "\x1b[2J" + Clear + "^[[6n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CallerText(c.file, c.actions, c.show, none), c.out) << c.file;
        EXPECT_EQ(CallerText(c.file, c.actions, c.show, none, 1), c.out) << "byte by byte: " << c.file;
    }
}

TEST(CallerView, ValuesAreShownNeverActedOn) {
    const TokenValues values = Values({"USER=Joe Caller", "CTRL=a\x1b[2J\x07z", "CODE=@1F@x", "TOKEN=@CLS@@PAUSE@",
                                       "SEQ=1;31", "WIDE=Jos\xc3\xa9 \xe2\x98\xba \xe6\x97\xa5 \xe2\x95\x90",
                                       std::string("CONE=\xc2\x9b") + "6n", "BAD=a\xff\xc3z", "FOO=foo", "EMPTY="});
    const CallerRow cases[] = {
        {"@1F@Hi @USER@!", true, Pipe, Blue + "Hi Joe Caller!"},
        {"@USER@", false, Pipe, "Joe Caller"},
        {"@USER@USER@", true, Pipe, "Joe CallerUSER@"},
        {"@USER@1F@", true, Pipe, "@USER" + Blue},
        // control bytes as glyphs in UTF-8, as "?" in CP437
        {"@CTRL@", true, PipeUtf8, "a←[2J•z"},
        {"@CTRL@", true, ScreenUtf8, "a←[2J•z"},
        {"@CTRL@", true, Pipe, "a?[2J?z"},
        {"@CTRL@", true, Screen, "a?[2J?z"},
        // codes and tokens in a value are text
        {"@CODE@", true, Pipe, "@1F@x"},
        {"@TOKEN@", true, Pipe, "@CLS@@PAUSE@"},
        // a value inside a sequence cannot finish it
        {"\x1b[@SEQ@m", true, Screen, "^[[1;31m"},
        {"\x1b[@SEQ@m", true, ScreenUtf8, "^[[1;31m"},
        // the output's encoding; what CP437 has no byte for is "?"
        {"@WIDE@", true, PipeUtf8, "José ☺ 日 ═"},
        {"@WIDE@", true, Pipe, "Jos\x82 ? ? \xcd"},
        {"@WIDE@", true, ScreenUtf8, "José ☺ 日 ═"},
        {"@CONE@ @BAD@", true, ScreenUtf8, "?6n a??z"},
        {"@CONE@ @BAD@", true, Pipe, "?6n a??z"},
        // a name of the user's own; one with no value stays
        {"@FOO@ @BAR@ @EMPTY@.", true, Pipe, "foo @BAR@ ."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CallerText(c.file, c.actions, c.show, values), c.out) << c.file;
        EXPECT_EQ(CallerText(c.file, c.actions, c.show, values, 1), c.out) << "byte by byte: " << c.file;
    }
}

TEST(CallerView, WhatANameMayBe) {
    for (const std::string_view good : {"USR", "LASTNEW", "FOO"}) EXPECT_EQ(NameProblem(good), "") << good;
    for (const std::string_view bad :
         {"US", "LASTNEWS", "User", "US1", "", "CLS", "BELL", "PAUSE", "NOSTOP", "NOPAUSE"})
        EXPECT_NE(NameProblem(bad), "") << bad;
    TokenValues values;
    EXPECT_EQ(SetValue(values, "USER"), "a value is set as NAME=VALUE, not USER");
    EXPECT_EQ(SetValue(values, "user=x"), "a token's name is three to seven capital letters, not user");
    EXPECT_EQ(SetValue(values, "PAUSE=x"), "@PAUSE@ is acted on by --caller: it takes no value");
    EXPECT_EQ(SetValue(values, "\x1b]0;T=x"), "a token's name is three to seven capital letters, not ?]0;T");
    EXPECT_TRUE(values.List.empty());
    EXPECT_EQ(SetValue(values, "USER=a=b"), "");
    EXPECT_EQ(SetValue(values, "USER=c"), "");  // the last one counts
    ASSERT_EQ(values.List.size(), 1u);
    EXPECT_EQ(values.List[0].Value, "c");
}

TEST(CallerView, AValuesFile) {
    TokenValues values;
    unsigned line = 0;
    EXPECT_EQ(ReadValues(values,
                         "# the board\r\nBBS=The \x8e"
                         "ther\r\n\n  \nUSER=Joe\n#USER=not this\nSYSOP==x= \n",
                         Encoding::Cp437, line),
              "a value is set as NAME=VALUE, not   ");
    EXPECT_EQ(line, 4u);
    values.List.clear();
    EXPECT_EQ(ReadValues(values,
                         "# the board\r\nBBS=The \x8ether\r\n\nUSER=Joe\n#USER=not\nSYSOP==x= ", Encoding::Cp437, line),
              "");
    ASSERT_EQ(values.List.size(), 3u);
    EXPECT_EQ(values.List[0].Value, "The Äther");  // CP437 0x8E
    EXPECT_EQ(values.List[1].Value, "Joe");
    EXPECT_EQ(values.List[2].Value, "=x= ");
    EXPECT_EQ(ReadValues(values, "BBS=Caf\xc3\xa9\n", Encoding::Utf8, line), "");
    EXPECT_EQ(values.List[0].Value, "Café");
    EXPECT_EQ(ReadValues(values, "OKAY=1\nCLS=2\n", Encoding::Utf8, line),
              "@CLS@ is acted on by --caller: it takes no value");
    EXPECT_EQ(line, 2u);
    // A byte order mark, as editors on Windows begin a file with, says the
    // file is UTF-8 whatever the output is.
    for (const Encoding enc : {Encoding::Utf8, Encoding::Cp437}) {
        values.List.clear();
        EXPECT_EQ(ReadValues(values, "\xef\xbb\xbfUSER=Jo\xc3\xa9\r\nCITY=x\r\n", enc, line), "");
        ASSERT_EQ(values.List.size(), 2u);
        EXPECT_EQ(values.List[0].Name, "USER");
        EXPECT_EQ(values.List[0].Value, "Jo\xc3\xa9");
    }
}

// Long values in many tokens: each call gives a bounded output, and all of
// it comes out.
TEST(CallerView, LongValuesComeOutInBoundedPieces) {
    const std::string value(16 << 10, 'v');
    const TokenValues values = Values({"USER=" + value});
    std::string file;
    for (int i = 0; i < 1000; ++i) file += "@USER@";
    ByteBuf expanded, out;
    ExpandText(file, expanded, Route::Fast, Encoding::Cp437);
    CallerView v;
    StartCaller(v, false, ShowOptions{}, values);
    std::string_view in = View(expanded);
    std::size_t total = 0;
    for (;;) {
        out.Size = 0;
        const CallerStop stop = CallerBlock(v, in, out);
        EXPECT_LE(out.Size, OutLimit + value.size());
        total += out.Size;
        if (stop == CallerStop::End) break;
    }
    EXPECT_EQ(total, 1000 * value.size());
}

// A line on the test's own clock: a wait moves the clock on to its end,
// or to when a key is pressed; each write is kept with its time.
struct FakeLine {
    std::uint64_t Now = 1'000'000'000;
    std::uint64_t KeyAt = Forever;  // when a key is pressed
    std::uint64_t Waits = 0;
    struct Burst {
        std::uint64_t At;
        std::string Bytes;
    };
    std::vector<Burst> Bursts;
    Line Edge() {
        return {this,
                [](void* c, std::string_view b) {
                    auto& l = *static_cast<FakeLine*>(c);
                    l.Bursts.push_back({l.Now, std::string(b)});
                    return true;
                },
                [](void* c) { return static_cast<FakeLine*>(c)->Now; },
                [](void* c, std::uint64_t until) {
                    auto& l = *static_cast<FakeLine*>(c);
                    ++l.Waits;
                    if (l.KeyAt <= until && l.KeyAt != Forever) {
                        l.Now = std::max(l.Now, l.KeyAt);
                        l.KeyAt = Forever;
                        return true;
                    }
                    EXPECT_NE(until, Forever);
                    l.Now = std::max(l.Now, until);
                    return false;
                }};
    }
};

// By each burst, the bytes written are what the line has carried by then,
// less at most one burst's worth, and the bursts are ten milliseconds
// apart or more. In UTF-8 a character counts as one byte.
TEST(Pacing, TheBytesDueAtEachPointInTime) {
    for (const unsigned baud : {300u, 1200u, 2400u, 9600u, 33600u, 115200u}) {
        for (const bool utf8 : {false, true}) {
            FakeLine l;
            const Line line = l.Edge();
            Pacer p;
            StartPacer(p, baud, utf8, l.Now);
            const std::uint64_t start = l.Now;
            std::string text;
            for (int i = 0; text.size() < std::size_t{baud} / 10 * 3; ++i)
                text += utf8 ? "═x\x1b[0;44m" : "\xcdx\x1b[0;44m";
            ASSERT_TRUE(SendPaced(p, line, text.substr(0, text.size() / 2)));
            ASSERT_TRUE(SendPaced(p, line, text.substr(text.size() / 2)));
            const double perNs = baud / 10.0 / 1e9;
            const double burst = std::max(1.0, perNs * BurstNs);
            std::size_t sent = 0;
            std::string all;
            for (std::size_t k = 0; k < l.Bursts.size(); ++k) {
                const auto& b = l.Bursts[k];
                all += b.Bytes;
                for (const char c : b.Bytes) sent += !utf8 || (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
                const double carried = perNs * static_cast<double>(b.At - start);
                EXPECT_LE(static_cast<double>(sent), carried + 1e-9) << baud << " burst " << k;
                EXPECT_GE(static_cast<double>(sent), carried - burst) << baud << " burst " << k;
                if (k > 0) {
                    EXPECT_GE(b.At - l.Bursts[k - 1].At, BurstNs) << baud << " burst " << k;
                }
            }
            EXPECT_EQ(all, text) << baud;
            // no busy wait: a wait or two for each burst at most
            EXPECT_LE(l.Waits, 2 * l.Bursts.size() + 2) << baud;
        }
    }
}

// A key shows the rest of the screen at once; the next screen is paced again.
TEST(Pacing, AKeyShowsTheRestOfTheScreen) {
    FakeLine l;
    const Line line = l.Edge();
    Pacer p;
    StartPacer(p, 2400, false, l.Now);  // 240 bytes a second
    const std::uint64_t key = l.KeyAt = l.Now + 500'000'000;
    ASSERT_TRUE(SendPaced(p, line, std::string(1000, 'x')));
    ASSERT_FALSE(l.Bursts.empty());
    EXPECT_EQ(l.Bursts.back().At, key);
    // half a second carried 120, less a burst's worth (2.4)
    EXPECT_GE(l.Bursts.back().Bytes.size(), 1000u - 120u);
    EXPECT_LE(l.Bursts.back().Bytes.size(), 1000u - 120u + 3u);
    ASSERT_TRUE(SendPaced(p, line, std::string(100, 'y')));  // the same screen
    EXPECT_EQ(l.Bursts.back().Bytes, std::string(100, 'y'));
    NewScreen(p, l.Now);
    const std::size_t before = l.Bursts.size();
    ASSERT_TRUE(SendPaced(p, line, std::string(24, 'z')));
    EXPECT_GT(l.Bursts.size(), before + 5);  // a tenth of a second, in bursts
}

// On the page a value stands for its token in the colour in force, as
// text; a token with no value is the page's token still.
TEST(CallerView, ValuesOnThePage) {
    const TokenValues values = Values({"USER=<Joe> & \x1b[2J", "FOO=@CLS@", "LONG=" + std::string(3000, 'x')});
    const std::vector<HtmlValue> shown = PageValues(values);
    const auto page = [&shown](std::string_view file, std::size_t piece) {
        HtmlWriter w;
        w.Values = &shown;
        for (const HtmlValue& v : shown) w.ValueRoom = std::max(w.ValueRoom, v.Room);
        ByteBuf out;
        StartSection(w, "id", "NAME", false, 80, out);
        const std::size_t head = out.Size;
        for (std::size_t at = 0; at < file.size(); at += piece) HtmlBlock(w, file.substr(at, piece), out);
        EndSection(w, out);
        return std::string(View(out).substr(head));
    };
    const std::string end = "</pre>\n</section>\n";
    std::string rows;  // 39,000 cells wrap at the 80th column
    for (int i = 0; i < 487; ++i) rows += std::string(80, 'x') + "\n";
    rows += std::string(40, 'x');
    const struct {
        std::string in, out;
    } cases[] = {
        {"@1F@Hi @USER@!", "<pre>\n<span class=\"fF b1\">Hi &lt;Joe&gt; &amp; ←[2J!</span>" + end},
        {"@FOO@\t|", "<pre>\n@CLS@   |" + end},  // five cells: the tab goes on to the eighth
        {"@USER@1F@x", "<pre>\n@USER<span class=\"fF b1\">x</span>" + end},
        {"@TIME@", "<pre>\n<span class=\"f7 b0 token\" title=\"the time of day\">@TIME@</span>" + end},
        {"@LONG@@LONG@@LONG@@LONG@@LONG@@LONG@@LONG@@LONG@@LONG@@LONG@@LONG@@LONG@@LONG@", "<pre>\n" + rows + end},
    };
    for (const auto& c : cases) {
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, c.in.size()})
            EXPECT_TRUE(page(c.in, piece) == c.out) << piece << ": " << c.in.substr(0, 20) << "\n"
                                                    << page(c.in, piece).substr(0, 300);
    }
}

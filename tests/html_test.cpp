#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>

#include "html.h"
#include "macros.h"
#include "shown.h"

using namespace tint;

// The screens of one file's section, between its heading and its end;
// the file fed in blocks of piece bytes (all at once for 0), by the fast
// route, which the reference alone must match.
static std::string Screens(std::string_view file, bool ice = false, std::size_t piece = 0,
                           unsigned columns = HtmlColumns) {
    if (piece == 0) piece = file.size() + 1;
    std::string got[2];
    for (const bool reference : {false, true}) {
        HtmlWriter w;
        ByteBuf out;
        StartSection(w, "id", "NAME", ice, columns, out);
        w.ReferenceOnly = reference;
        const std::size_t head = out.Size;
        for (std::size_t at = 0; at < file.size(); at += piece) HtmlBlock(w, file.substr(at, piece), out);
        EndSection(w, out);
        std::string s(View(out).substr(head));
        const std::string end = "</section>\n";
        EXPECT_TRUE(s.ends_with(end)) << s;
        got[reference] = s.substr(0, s.size() - end.size());
    }
    EXPECT_EQ(got[true], got[false]) << "reference, " << piece << ": " << file;
    return got[false];
}

static std::string Pre(std::string_view body) { return "<pre>\n" + std::string(body) + "</pre>\n"; }

TEST(HtmlPage, ScreensSpansAndGlyphs) {
    const std::string user = "<span class=\"f7 b0 token\" title=\"the caller's name\">@USER@</span>";
    const struct {
        std::string in, out;
    } cases[] = {
        {"@1F@Hi@07@ x\n", Pre("<span class=\"fF b1\">Hi</span> x\n")},
        // a space shows only its background: it joins the span open
        {"@1F@A@1E@ B@0E@ ", Pre("<span class=\"fF b1\">A </span><span class=\"fE b1\">B</span> ")},
        {"@1f@a", Pre("<span class=\"fF b1\">a</span>")},
        // a row ends its span; the next row opens one again
        {"@1F@a\nb", Pre("<span class=\"fF b1\">a</span>\n<span class=\"fF b1\">b</span>")},
        // a clear begins the next screen, in the colour in force
        {"A@CLS@B", Pre("A") + Pre("B")},
        {"@1F@A@CLS@B", Pre("<span class=\"fF b1\">A</span>") + Pre("<span class=\"fF b1\">B</span>")},
        {"@CLS@A@CLS@", Pre("A")},
        {"@CLS@@1F@", ""},
        {"", ""},
        // rows before the first cell stay
        {"\n\nA\n", Pre("\n\nA\n")},
        {"<script>&amp;\"'", Pre("&lt;script&gt;&amp;amp;&quot;&#39;")},
        {"@USER@!", Pre(user + "!")},
        {"@1F@@BELL@", Pre("<span class=\"fF b1 token\" title=\"rings the caller's bell\">@BELL@</span>")},
        // a token's closing at sign that opens a colour code is the code's
        {"@CLS@1F@x", Pre("@CLS<span class=\"fF b1\">x</span>")},
        {"@USER@1F", Pre(user + "1F")},
        {"@XYZW@ @AB @USERX@ @1G@", Pre("@XYZW@ @AB @USERX@ @1G@")},
        {"@@1F@x@", Pre("@<span class=\"fF b1\">x@</span>")},
        {"x@1F", Pre("x@1F")},
        {"x@USE", Pre("x@USE")},
        {"x@USER@", Pre("x" + user)},
        // carriage returns are dropped, inside a code or a token too
        {"@1\rF@a\r\n@07@@US\rER@", Pre("<span class=\"fF b1\">a</span>\n" + user)},
        // the bytes that act on a terminal are drawn, but the bell
        {std::string("\x01\x08\x1b\x07\x7f\x00\xff\xdb\xb0", 9), Pre("<i>☺</i><i>◘</i><i>←</i><i>⌂</i> \xc2\xa0█░")},
        {"ab\tc\t\td", Pre("ab      c               d")},
        {"@1F@\tx", Pre("<span class=\"fF b1\">        x</span>")},
        {"@9F@x", Pre("<span class=\"fF b1 k\">x</span>")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Screens(c.in), c.out) << c.in;
        for (std::size_t piece = 1; piece <= 3; ++piece) EXPECT_EQ(Screens(c.in, false, piece), c.out) << piece << c.in;
    }
}

// Rows at the screen's width, as its terminal shows them: a cell written
// to the last column ends the row at once (a line feed after it leaves an
// empty row), a token's text wraps with the row, and a tab stops at the
// last column.
TEST(HtmlPage, RowsWrapAtTheLastColumn) {
    const auto token = [](std::string_view colour, std::string_view text) {
        return "<span class=\"" + std::string(colour) + " token\" title=\"the caller's name\">" + std::string(text) +
               "</span>";
    };
    const struct {
        unsigned columns;
        std::string in, out;
    } cases[] = {
        {4, "abc\n", Pre("abc\n")},
        {4, "abcd\n", Pre("abcd\n\n")},
        {4, "abcdefghij", Pre("abcd\nefgh\nij")},
        {4, "@1F@abcdef\n", Pre("<span class=\"fF b1\">abcd</span>\n<span class=\"fF b1\">ef</span>\n")},
        // spaces, at signs that are text, a row of spaces on a background
        {3, "a  @ @@\n", Pre("a  \n@ @\n@\n")},
        {2, "@10@    x",
         Pre("<span class=\"f0 b1\">  </span>\n<span class=\"f0 b1\">  </span>\n<span class=\"f0 b1\">x</span>")},
        {6, "ab@USER@c", Pre("ab" + token("f7 b0", "@USE") + "\n" + token("f7 b0", "R@") + "c")},
        {6, "@1F@@USER@", Pre(token("fF b1", "@USER@") + "\n")},
        {3, "@USER@\n", Pre(token("f7 b0", "@US") + "\n" + token("f7 b0", "ER@") + "\n\n")},
        {1, "ab\n", Pre("a\nb\n\n")},
        // a tab goes to the next multiple of 8 or stays at the last column
        {10, "ab\tc\td\te", Pre("ab      cd\n        e")},
        {10, "abcdefghi\tj", Pre("abcdefghij\n")},
        {1, "\ta", Pre("a\n")},
        // a clear starts the next screen at its first column
        {4, "abc@CLS@d", Pre("abc") + Pre("d")},
        {80, std::string(80, 'x') + "\n" + std::string(79, 'y') + "\n",
         Pre(std::string(80, 'x') + "\n\n" + std::string(79, 'y') + "\n")},
    };
    // at one column every byte of a token is a row of its own
    std::string one;
    for (const char c : std::string_view("@LASTNEW@"))
        one += "<span class=\"f7 b0 token\" title=\"when the caller last looked for new files\">" + std::string(1, c) +
               "</span>\n";
    EXPECT_EQ(Screens("@LASTNEW@", false, 1, 1), Pre(one));
    for (const auto& c : cases) {
        EXPECT_EQ(Screens(c.in, false, 0, c.columns), c.out) << c.columns << " " << c.in;
        for (std::size_t piece = 1; piece <= 3; ++piece)
            EXPECT_EQ(Screens(c.in, false, piece, c.columns), c.out) << piece << " " << c.columns << " " << c.in;
    }
}

// The fast route takes 64 bytes at a time when 80 are in view: long
// files of every kind of step it takes (colour codes alone, two and three
// together, runs that begin with spaces on black or on a colour, 0xFF and
// NUL, the glyphs put in a box, tabs, bells, carriage returns, line ends,
// rows that fill, tokens, at signs that are text, a clear) at every
// offset of its blocks, whole and in pieces that end anywhere, with and
// without iCE colours, at several widths. Screens holds the reference's
// page to the fast route's.
TEST(HtmlPage, TheFastRouteWritesWhatTheReferenceWrites) {
    static const std::string Steps[] = {
        "@1F@",
        "@07@",
        "@40@",
        "@9E@",
        "@0F@@4E@",
        "@07@@07@@1F@",
        "a",
        "xyz",
        "\xdb\xb0\xb1",
        "   ",
        " ",
        "\xff",
        std::string(1, '\0'),
        "\x01",
        "\x7f\x9e\xa9\xf4\xf5",
        "\t",
        "\x07",
        "\r",
        "\r\n",
        "\n",
        "@USER@",
        "@",
        "@1",
        "@1F",
        "&<>\"'",
        "@CLS@",
        "@00@ \xdb",
        "@70@  ab",
    };
    std::uint32_t seed = 40;
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    const unsigned widths[] = {HtmlColumns, 7, 1, 255, 64};
    for (unsigned round = 0; round < 60; ++round) {
        std::string file;
        while (file.size() < 900) file += Steps[next() % std::size(Steps)];
        for (const std::size_t piece : {std::size_t{0}, std::size_t{81}, std::size_t{200} + round})
            Screens(file, round % 2 == 1, piece, widths[round % std::size(widths)]);
    }
}

TEST(HtmlPage, IceColoursAreBrightBackgrounds) {
    EXPECT_EQ(Screens("@9F@x@F0@ y", true), Pre("<span class=\"fF b9\">x</span><span class=\"f0 bF\"> y</span>"));
    ByteBuf blink, ice;
    StartPage(blink, "t", false);
    StartPage(ice, "t", true);
    EXPECT_NE(View(blink).find("@keyframes"), std::string_view::npos);
    EXPECT_NE(View(blink).find("prefers-reduced-motion"), std::string_view::npos);
    EXPECT_EQ(View(ice).find("@keyframes"), std::string_view::npos);
    EXPECT_NE(View(ice).find(".bF{background:#FFF}"), std::string_view::npos);
}

TEST(HtmlPage, NamesAndTitleAreText) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"MENU.BBS", "MENU.BBS"},
        {"<script>\"x\"&'", "&lt;script&gt;&quot;x&quot;&amp;&#39;"},
        {"a\x1b]0;x\x07", "a?]0;x?"},
        {"\xc2\x9b"
         "1m \x7f",
         "?1m ?"},
        {"caf\xc3\xa9 \xe2\x96\x88", "caf\xc3\xa9 \xe2\x96\x88"},
        {"\xe9t\xe9", "\xef\xbf\xbdt\xef\xbf\xbd"},
        {"\xe2\x96", "\xef\xbf\xbd\xef\xbf\xbd"},
        {"\xc0\xaf \xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        // characters that change how the text around them reads: a
        // right-to-left override, an isolate, a zero-width space, the
        // byte-order mark; the characters beside them stay
        {"a\xe2\x80\xaegpj.BBS", "a?gpj.BBS"},
        {"\xe2\x81\xa6x\xe2\x81\xa9", "?x?"},
        {"M\xe2\x80\x8b"
         "ENU \xef\xbb\xbf",
         "M?ENU ?"},
        {"\xe2\x80\x8a\xe2\x80\x90\xe2\x80\xaf\xe2\x81\xa5", "\xe2\x80\x8a\xe2\x80\x90\xe2\x80\xaf?"},
    };
    for (const auto& c : cases) EXPECT_EQ(HtmlText(c.in), c.out) << c.in;
    ByteBuf page;
    StartPage(page, "<b>My board</b>", false);
    EXPECT_NE(View(page).find("<title>&lt;b&gt;My board&lt;/b&gt;</title>"), std::string_view::npos);
    EXPECT_NE(View(page).find("<h1>&lt;b&gt;My board&lt;/b&gt;</h1>"), std::string_view::npos);

    EXPECT_EQ(SectionId("ART/MENU.BBS"), "ART-MENU.BBS");
    EXPECT_EQ(SectionId("../a b\"c"), "..-a-b-c");
    EXPECT_EQ(SectionId("\"<>"), "file");
}

// Nothing in a file becomes markup: the page's only tags are its own.
TEST(HtmlPage, NoFileMakesMarkup) {
    ByteBuf page;
    StartPage(page, "</title><script>alert(1)</script>", false);
    HtmlWriter w;
    StartSection(w, "\"><img src=x>", "<script>alert(1)</script>", false, HtmlColumns, page);
    HtmlBlock(w, "<script>alert(1)</script>\"><img src=x onerror=alert(1)>&amp;<style>@1F@</pre>", page);
    EndSection(w, page);
    EndPage(page);
    const std::string_view p = View(page);
    EXPECT_EQ(p.find("<script"), std::string_view::npos);
    EXPECT_EQ(p.find("<img"), std::string_view::npos);
    EXPECT_EQ(p.find("<style", p.find("</style>")), std::string_view::npos);
    EXPECT_NE(p.find("&lt;/pre&gt;"), std::string_view::npos);
}

// Every token tintcode writes is one the page knows, and draws as a token,
// between text and codes, the longest names (@NOPAUSE@, @LASTNEW@) among
// them.
TEST(HtmlPage, EveryTokenIsDrawnAsAToken) {
    for (unsigned b = 0; b < 256; ++b) {
        const auto c = static_cast<unsigned char>(b);
        for (const std::string_view m : {SingleMacro(c), PairMacro(CtrlS, c), PairMacro(CtrlU, c)}) {
            if (m.empty()) continue;
            const std::string token(m);
            const std::string span =
                "<span class=\"f7 b0 token\" title=\"" + std::string(TokenMeaning(m)) + "\">" + token + "</span>";
            const std::string in = "x" + token + "@1F@y";
            for (std::size_t piece = 0; piece <= 2; ++piece)
                EXPECT_EQ(Screens(in, false, piece), Pre("x" + span + "<span class=\"fF b1\">y</span>"))
                    << piece << token;
        }
    }
    EXPECT_FALSE(TokenMeaning("@CLS@").empty());
    EXPECT_TRUE(TokenMeaning("@NOBODY@").empty());
}

// Characters that draw nothing or change how the text around them reads are
// "?" in a message and on the page alike; the characters beside them, and
// those that draw, stay.
TEST(HtmlPage, CharactersThatDrawNothingAreShownAsQuestionMarks) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"a\u061Cb\u00ADc\u180Ed", "a?b?c?d"},                  // a letter mark, a soft hyphen, a separator
        {"\u2028\u2029", "??"},                                 // line and paragraph separators
        {"\u2060\u2061\u2062\u2063\u2064", "?????"},            // word joiner, invisible operators
        {"\u206A\u206B\u206C\u206D\u206E\u206F", "??????"},     // deprecated format characters
        {"\uFFF9x\uFFFAy\uFFFB", "?x?y?"},                      // interlinear annotation
        {"\U000E0001\U000E0020\U000E007F", "???"},              // tag characters
        {"\u202Egpj.\u202Dx\u2066\u200F\uFEFF", "?gpj.?x???"},  // overrides, isolates, marks
        {"e\u034F\uFE0F\U000E0100", "e???"},                    // a grapheme joiner, variation selectors
        {"\u00A0\u0301\u2010\uFFFC\U0001F600", "\u00A0\u0301\u2010\uFFFC\U0001F600"},  // these draw
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HtmlText(c.in), c.out) << c.in;
        EXPECT_EQ(Shown(c.in), c.out) << c.in;
    }
}

// Bytes of UTF-8's shape that are no character (an overlong form, a
// surrogate, one past U+10FFFF) are shown one by one in a message, so that a
// C1 control among them reaches no terminal; the characters at the edges of
// each range stay.
TEST(HtmlPage, MessagesShowBytesThatAreNoCharacterOneByOne) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"\xE0\x80\x9B", "\xE0??"},                                                // overlong, three bytes
        {"\xF0\x80\x80\x9B", "\xF0???"},                                           // overlong, four bytes
        {"\xED\xA0\x9B", "\xED\xA0?"},                                             // a surrogate
        {"\xF4\x90\x80\x9B", "\xF4???"},                                           // past U+10FFFF
        {"\xE0\xA0\x80\xED\x9F\xBF", "\xE0\xA0\x80\xED\x9F\xBF"},                  // U+0800, U+D7FF
        {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBD", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBD"},  // U+10000, U+10FFFD
    };
    for (const auto& c : cases) EXPECT_EQ(Shown(c.in), c.out) << c.in;
}

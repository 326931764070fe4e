#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "convert.h"
#include "expand.h"
#include "pieces.h"
#include "termguard.h"

using namespace tint;

static std::string Expand(std::string_view in, Route way = Route::Fast, Encoding enc = Encoding::Cp437) {
    ByteBuf out;
    ExpandText(in, out, way, enc);
    return std::string(View(out));
}

// Each row's input and what it becomes, through the fast route, the
// reference alone, both amid runs of text, and fed in blocks of any size,
// one byte at a time first, a code cut by a block's end included.
struct Row {
    std::string in, out;
};
static void ExpectEveryWay(const Row& c, Encoding enc) {
    // Text around a row takes the fast route's sixteen-byte copy up to
    // the row's first byte; x is no hexadecimal digit, so it ends any
    // colour code the row leaves open the way the row's end does.
    const std::string pad(17, 'x');
    EXPECT_EQ(Expand(c.in, Route::Fast, enc), c.out) << c.in;
    EXPECT_EQ(Expand(c.in, Route::Reference, enc), c.out) << "reference: " << c.in;
    EXPECT_EQ(Expand(pad + c.in + pad, Route::Fast, enc), pad + c.out + pad) << "padded: " << c.in;
    EXPECT_EQ(Expand(pad + c.in + pad, Route::Reference, enc), pad + c.out + pad) << "padded reference: " << c.in;
    for (std::size_t piece : {1u, 2u, 3u}) EXPECT_EQ(ExpandInPieces(c.in, piece, enc), c.out) << piece << ": " << c.in;
}

TEST(ExpandText, ColourCodesBecomeSgrSequences) {
    const Row cases[] = {
        {"@07@", "\x1b[0;40;37m"},
        {"@00@", "\x1b[0;40;30m"},
        {"@1F@", "\x1b[0;44;1;37m"},
        {"@4E@", "\x1b[0;41;1;33m"},
        {"@7F@", "\x1b[0;47;1;37m"},
        {"@F0@", "\x1b[0;5;47;30m"},
        {"@9C@", "\x1b[0;5;44;1;31m"},
        {"@8F@", "\x1b[0;5;40;1;37m"},
        {"@1f@", "\x1b[0;44;1;37m"},
        {"@cf@", "\x1b[0;5;41;1;37m"},
        {"@CLS@", "@CLS@"},
        {"@CLS@@07@", "@CLS@\x1b[0;40;37m"},
        {"@CLS@1F@", "@CLS\x1b[0;44;1;37m"},
        {"@BELL@12@", "@BELL\x1b[0;44;32m"},
        {"@@1F@", "@\x1b[0;44;1;37m"},
        {"@1F@@", "\x1b[0;44;1;37m@"},
        {"@FF@FF@FF@", "\x1b[0;5;47;1;37mFF\x1b[0;5;47;1;37m"},
        {"@1F\n", "@1F\r\n"},
        {"@1F", "@1F"},
        {"@1G@ @G1@ @1F#", "@1G@ @G1@ @1F#"},
        {"@\xB3\xC4@", "@\xB3\xC4@"},
        {"\n", "\r\n"},
        // carriage returns are dropped, inside a colour code too
        {"a\rb@0\r7@\r\n", "ab\x1b[0;40;37m\r\n"},
        {"@\r\r1\rF\r", "@1F"},
        {"@\r1F@", "\x1b[0;44;1;37m"},
        {"@1\rF@", "\x1b[0;44;1;37m"},
        {"@1F\r@", "\x1b[0;44;1;37m"},
        {"@1\rG@", "@1G@"},
        {"100% %s %d", "100% %s %d"},
        {std::string("a\0@07@b\n", 8), std::string("a\0\x1b[0;40;37mb\r\n", 15)},
        {"x@07@\ny@", "x\x1b[0;40;37m\r\ny@"},
    };
    for (const auto& c : cases) ExpectEveryWay(c, Encoding::Cp437);
}

TEST(ExpandText, Utf8WritesTheTextAsCharacters) {
    const Row cases[] = {
        {"\xc9\xcd\xbb", "╔═╗"},
        {"@1F@\xdb\xdb@07@x\xb0", "\x1b[0;44;1;37m██\x1b[0;40;37mx░"},
        {"\x01\x1a\x7f\xff", "☺→⌂\u00a0"},
        {std::string("a\0b", 3), "a b"},
        {"\b\t\x1b[1m", "\b\t\x1b[1m"},  // these act
        {"x\r\ny\n\r\r\n", "x\r\ny\r\n\r\n"},
        // what a colour code that is none gives back is text, in UTF-8 too
        {"@\xb3", "@│"},
        {"@1\xb3@", "@1│@"},
        {"@1F\xb3", "@1F│"},
        {"@1F\r\xb0", "@1F░"},
        {"@\r1F@\xdb", "\x1b[0;44;1;37m█"},
        {"\xdb@1F", "█@1F"},
        {"@CLS@\x0e", "@CLS@♫"},
    };
    for (const auto& c : cases) ExpectEveryWay(c, Encoding::Utf8);
}

// The expansion writes UTF-8 itself, in the same pass, where no terminal
// is guarded; the terminal filter writes it after the expansion where one
// is. Both must write every byte as the same character.
TEST(ExpandText, Utf8IsWhatTheFilterWrites) {
    const auto filtered = [](std::string_view in) {
        ByteBuf expanded, out;
        ExpandText(in, expanded);
        TermFilter f;
        StartFilter(f, {.Screen = false, .Utf8 = true});
        FilterBlock(f, View(expanded), out);
        EndFilter(f, out);
        return std::string(View(out));
    };
    std::string all;
    for (int b = 0; b < 256; ++b) {
        const std::string one = {'x', static_cast<char>(b), 'x'};
        EXPECT_EQ(Expand(one, Route::Fast, Encoding::Utf8), filtered(one)) << b;
        EXPECT_EQ(Expand(one, Route::Reference, Encoding::Utf8), filtered(one)) << "reference: " << b;
        all += static_cast<char>(b);
    }
    const std::string text = all + "@1F@" + all + "@07@\n" + all;
    EXPECT_EQ(Expand(text, Route::Fast, Encoding::Utf8), filtered(text));
}

// The fast route takes sixteen bytes a step and every stop in a step in
// turn, in CP437 the stops of 64 bytes at once, and hands the last bytes
// of a block to a slower loop: each piece of text below, set at every
// offset across the first two 64-byte blocks and at every distance from
// its end, must come out as the reference gives it.
TEST(ExpandText, TheFastRouteGivesTheReferenceWhereverATextLies) {
    const std::string high(20, '\xdb');
    const std::string pieces[] = {
        "@1F@",
        "@1F@@07@x@4E@",
        "@CLS@1F@",
        "@1F",
        "@1\rF@",
        "@1F\r@",
        "@\r",
        "@1F\r\n",
        "\r\n\r\r\n\n",
        high,
        "\xb0@1F@\xb1@\xb2@1\xb3",
        "@@@@1F@@",
        "@FF@FF@FF@",
        std::string("\0@0\0@\x7f\x1f@", 8),
        "@1F@@1F@@1F@@1F@@1F@@1F@@1F@@1F@@1F@",
    };
    const std::string filler =
        "ab \xb0"
        "c\x01"
        "d@@e\xdb\xdb"
        "f1gF";
    for (const Encoding enc : {Encoding::Cp437, Encoding::Utf8}) {
        for (const std::string& p : pieces) {
            for (std::size_t before = 0; before < 140; ++before) {
                std::string front;
                for (std::size_t i = 0; i < before; ++i) front += filler[i % filler.size()];
                for (std::size_t after : {0u, 1u, 3u, 5u, 17u, 33u, 150u}) {
                    const std::string text = front + p + std::string(after, 'y');
                    const std::string want = Expand(text, Route::Reference, enc);
                    EXPECT_EQ(Expand(text, Route::Fast, enc), want) << p << " after " << before << ", " << after;
                    for (std::size_t piece : {7u, 40u})
                        EXPECT_EQ(ExpandInPieces(text, piece, enc), want) << p << " after " << before << ", " << after;
                }
            }
        }
    }
}

// iCE colours: the blink bit is the bright background (100-107), and a
// code without it reads as without --ice. Both routes, amid text long
// enough for the fast route's blocks, cut anywhere.
TEST(ExpandText, IceColoursMakeTheBlinkBitABrightBackground) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"@9F@", "\x1b[0;104;1;37m"},
        {"@F0@", "\x1b[0;107;30m"},
        {"@8F@", "\x1b[0;100;1;37m"},
        {"@c7@", "\x1b[0;101;37m"},
        {"@1F@", "\x1b[0;44;1;37m"},
        {"@07@", "\x1b[0;40;37m"},
        {"@7F@", "\x1b[0;47;1;37m"},  // the brightest background without the bit
        {"a@9F@b\n@CLS@", "a\x1b[0;104;1;37mb\r\n@CLS@"},
    };
    for (const auto& c : cases) {
        for (const Route way : {Route::Fast, Route::Reference})
            for (const Encoding enc : {Encoding::Cp437, Encoding::Utf8}) {
                ByteBuf out;
                ExpandText(c.in, out, way, enc, true);
                EXPECT_EQ(View(out), c.out) << c.in;
                const std::string pad(150, 'x');
                ByteBuf padded;
                ExpandText(pad + c.in + pad, padded, way, enc, true);
                EXPECT_EQ(View(padded), pad + c.out + pad) << "padded: " << c.in;
            }
        for (std::size_t piece = 1; piece <= 3; ++piece) {
            Expander e;
            StartExpansion(e, Route::Fast, Encoding::Cp437, true);
            ByteBuf out;
            for (std::size_t at = 0; at < c.in.size(); at += piece)
                ExpandBlock(e, std::string_view(c.in).substr(at, piece), out);
            EndExpansion(e, out);
            EXPECT_EQ(View(out), c.out) << piece << ": " << c.in;
        }
    }
}

// The converter reads the sequence of every colour code back as that code,
// in capitals however it was written.
TEST(ExpandText, EveryColourCodeComesBackThroughTheConverter) {
    const char digits[] = "0123456789ABCDEF";
    for (int hi = 0; hi < 16; ++hi) {
        for (int lo = 0; lo < 16; ++lo) {
            const std::string code = {'@', digits[hi], digits[lo], '@'};
            std::string lower = code;
            for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            for (const std::string& in : {code, lower}) {
                const std::string ansi = Expand(in);
                EXPECT_EQ(ansi.substr(0, 2), "\x1b[") << in;
                const Conversion back = ConvertText(ansi + "x\n");
                EXPECT_EQ(back.Display, code + "x\r\n") << in;
                EXPECT_EQ(back.Warnings, "") << in;
            }
        }
    }
}

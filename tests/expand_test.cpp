#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "convert.h"
#include "expand.h"
#include "pieces.h"

using namespace tint;

static std::string Expand(std::string_view in, Route way = Route::Fast) {
    ByteBuf out;
    ExpandText(in, out, way);
    return std::string(View(out));
}

TEST(ExpandText, ColourCodesBecomeSgrSequences) {
    const struct {
        std::string in, out;
    } cases[] = {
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
    // Text around a row takes the fast route's sixteen-byte copy up to
    // the row's first byte; x is no hexadecimal digit, so it ends any
    // colour code the row leaves open the way the row's end does.
    const std::string pad(17, 'x');
    for (const auto& c : cases) {
        EXPECT_EQ(Expand(c.in), c.out) << c.in;
        EXPECT_EQ(Expand(c.in, Route::Reference), c.out) << "reference: " << c.in;
        EXPECT_EQ(Expand(pad + c.in + pad), pad + c.out + pad) << "padded: " << c.in;
        EXPECT_EQ(Expand(pad + c.in + pad, Route::Reference), pad + c.out + pad) << "padded reference: " << c.in;
        // fed in blocks of any size, one byte at a time first, a code cut
        // by a block's end included
        for (std::size_t piece : {1u, 2u, 3u}) EXPECT_EQ(ExpandInPieces(c.in, piece), c.out) << piece << ": " << c.in;
    }
}

// iCE colours: the blink bit is the bright background (100-107), and a
// code without it reads as without --ice. Both routes, cut anywhere.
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
        {"a@9F@b\n@CLS@", "a\x1b[0;104;1;37mb\r\n@CLS@"},
    };
    for (const auto& c : cases) {
        for (const Route way : {Route::Fast, Route::Reference}) {
            ByteBuf out;
            ExpandText(c.in, out, way, true);
            EXPECT_EQ(View(out), c.out) << c.in;
        }
        for (std::size_t piece = 1; piece <= 3; ++piece) {
            Expander e;
            StartExpansion(e, Route::Fast, true);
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

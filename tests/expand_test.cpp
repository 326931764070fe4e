#include <gtest/gtest.h>

#include <string>

#include "expand.h"
#include "pieces.h"

using namespace tint;

static std::string Expand(std::string_view in) {
    ByteBuf out;
    ExpandText(in, out);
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
        {"100% %s %d", "100% %s %d"},
        {std::string("a\0@07@b\n", 8), std::string("a\0\x1b[0;40;37mb\r\n", 15)},
        {"x@07@\ny@", "x\x1b[0;40;37m\r\ny@"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Expand(c.in), c.out) << c.in;
        // fed in blocks of any size, a code cut by a block's end included
        for (std::size_t piece : {1u, 2u, 3u}) EXPECT_EQ(ExpandInPieces(c.in, piece), c.out) << piece << ": " << c.in;
    }
}

TEST(ExpandText, EveryAttributeSetsItsFieldsInOrder) {
    // Reset, blink, background, bright, foreground, through the permutation.
    const char ansi[] = "04261537";
    for (unsigned a = 0; a < 256; ++a) {
        char code[5];
        snprintf(code, sizeof code, "@%02X", a);
        std::string want = "\x1b[0;";
        if (a & 0x80) want += "5;";
        want += std::string("4") + ansi[(a >> 4) & 7] + ";";
        if (a & 0x08) want += "1;";
        want += std::string("3") + ansi[a & 7] + "m";
        EXPECT_EQ(Expand(std::string(code) + "@"), want) << code;
    }
}

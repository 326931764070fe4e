/*
 * Checks the conversions between a colour attribute and its four-character code in both
 * directions, and the hexadecimal digit reader and colour-order tables that go with them. Fixed
 * rows cover formatting and recognition, then a sweep over all 65536 byte pairs compares the
 * recogniser with a separate calculation made here. The tests share no state and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <string>

#include "display.h"

using namespace tint;

TEST(ColorCode, FormatsTwoCapitalDigits) {
    const struct {
        unsigned attr;
        const char* code;
    } cases[] = {{0x07, "@07@"}, {0x1F, "@1F@"}, {0x00, "@00@"}, {0x8E, "@8E@"}, {0xFF, "@FF@"}, {0xA0, "@A0@"}};
    for (const auto& c : cases) {
        // The length is given because the buffer is not taken to end in a null.
        char out[ColorCodeSize];
        FormatColorCode(c.attr, out);
        EXPECT_EQ(std::string(out, ColorCodeSize), c.code) << c.attr;
    }
}

TEST(ColorCode, RecognisesAtHexHexAt) {
    const struct {
        const char* text;
        int value;  // the attribute, or -1 for no colour code
    } cases[] = {
        {"@1F@", 0x1F},
        {"@1f@", 0x1F},
        {"@cF@", 0xCF},
        {"@00@x", 0x00},
        {"@1G@", -1},
        {"@G1@", -1},
        {"@1F#", -1},
        {"@1F", -1},
        {"@ 1F@", -1},
        {"@123@", -1},
        {"1F@@", -1},
        {"@\xB3"
         "1@",
         -1},
    };
    // Only the first four bytes decide: "@00@x" gives 0, while "@123@" fails on the 3 in fourth
    // place.
    for (const auto& c : cases) EXPECT_EQ(ColorCodeValue(c.text), c.value) << c.text;
}

// Every pair of bytes between two at signs, judged by the digits written
// out: a colour code exactly when both are hexadecimal, capitals or not.
TEST(ColorCode, TakesEveryPairOfHexDigitsAndNothingElse) {
    const std::string_view digits = "0123456789ABCDEFabcdef";
    auto value = [&digits](char c) {
        const std::size_t i = digits.find(c);
        // Capitals sit at 10 to 15 and small letters at 16 to 21, so 'a' gives 16 - 6 = 10.
        return i == std::string_view::npos ? -1 : static_cast<int>(i < 16 ? i : i - 6);
    };
    for (int x = 0; x < 256; ++x) {
        for (int y = 0; y < 256; ++y) {
            const char text[] = {'@', static_cast<char>(x), static_cast<char>(y), '@'};
            const std::string_view code(text, sizeof text);
            const int hi = value(text[1]), lo = value(text[2]);
            const int want = hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
            ASSERT_EQ(ColorCodeValue(code), want) << x << ' ' << y;
        }
    }
}

TEST(ColorPermutation, IsItsOwnInverseInBothForms) {
    for (unsigned n = 0; n < 8; ++n) {
        EXPECT_EQ(ANSItoWC[ANSItoWC[n]], n);
        EXPECT_EQ(WCtoANSI[n] - '0', ANSItoWC[n]);
    }
    EXPECT_EQ(WCtoANSI[4], '1');  // attribute blue is ANSI colour 1
}

TEST(HexValue, AcceptsOnlyAsciiHexDigits) {
    EXPECT_EQ(HexValue('0'), 0);
    EXPECT_EQ(HexValue('9'), 9);
    EXPECT_EQ(HexValue('A'), 10);
    EXPECT_EQ(HexValue('f'), 15);
    // The characters just outside each digit range, and bytes with the high bit set.
    for (int c : {int{'G'}, int{'g'}, int{'/'}, int{':'}, int{'@'}, int{'`'}, 0x00, 0x80, 0xC1, 0xFF})
        EXPECT_EQ(HexValue(static_cast<unsigned char>(c)), -1) << c;
}

// The terminal filter and the UTF-8 output of tintview, and the CP437 table
// they share with tintcode.
#include <gtest/gtest.h>

#include <string>

#include "cp437.h"
#include "termguard.h"

using namespace tint;

// Filters text fed piece bytes at a time.
static std::string Filter(std::string_view text, ShowOptions opts, std::size_t piece) {
    TermFilter f;
    StartFilter(f, opts);
    ByteBuf out;
    for (std::size_t at = 0; at < text.size(); at += piece) FilterBlock(f, text.substr(at, piece), out);
    EndFilter(f, out);
    return std::string(View(out));
}

static void ExpectFiltered(std::string_view in, std::string_view want, ShowOptions opts) {
    const std::string whole = Filter(in, opts, in.size() + 1);
    EXPECT_EQ(whole, want) << in;
    // wherever the text is cut
    for (std::size_t piece = 1; piece <= 8; ++piece) EXPECT_EQ(Filter(in, opts, piece), whole) << in << " / " << piece;
}

// 33 parameter bytes, one more than a held sequence has room for; no
// parameter longer than a terminal reads right.
static const std::string Params33 = [] {
    std::string s;
    for (int i = 0; i < 16; ++i) s += "1;";
    return s + "1";
}();

TEST(TermFilter, OnATerminalOnlyScreenSequencesAct) {
    const struct {
        std::string in, out;
    } cases[] = {
        // what ANSI screens use goes out
        {"a\x1b[0;44;1;37mb\x1b[m", "a\x1b[0;44;1;37mb\x1b[m"},
        {"\x1b[2J\x1b[H\x1b[10;20H\x1b[5;1f\x1b[3A\x1b[B\x1b[2C\x1b[D\x1b[K\x1b[s\x1b[u\x1b[38:5:1m",
         "\x1b[2J\x1b[H\x1b[10;20H\x1b[5;1f\x1b[3A\x1b[B\x1b[2C\x1b[D\x1b[K\x1b[s\x1b[u\x1b[38:5:1m"},
        {"\x1b[" + Params33.substr(1) + "m", "\x1b[" + Params33.substr(1) + "m"},
        // control strings are dropped, up to their terminator
        {"\x1b]0;OWNED\a after", " after"},
        {"\x1b]52;c;QUJD\x1b\\x", "x"},
        {"\x1bP+q\astill\x1b\\x", "x"},  // BEL ends only an OSC
        {"\x1bX1\x1b^2\x1b\\\x1b_3\x1b\\x", "x"},
        {"\x1b]8;;http://x/\x1b[1mlink", "\x1b[1mlink"},  // an ESC ends it and begins what follows
        {"\x1b]0;cut\r\nnext", "\r\nnext"},               // a line end cuts it short
        {"\x1b_cut\x1b\r\nnext", "\r\nnext"},
        {"a\x1b]0;cut at the end", "a"},
        // every other ESC is shown, and the bytes after it as they are
        {"\x1b[?25l\x1b[?1049h", "^[[?25l^[[?1049h"},
        {"\x1b[?2J\x1b[?1K", "^[[?2J^[[?1K"},  // a marker makes an erase another sequence
        {"\x1b[6n\x1b[c\x1b[>c", "^[[6n^[[c^[[>c"},
        {"\x1b[1 q", "^[[1 q"},
        {"\x1b[" + Params33 + "m", "^[[" + Params33 + "m"},
        {"\x1b"
         "c\x1b"
         "7\x1b(0",
         "^[c^[7^[(0"},
        {"\x1b\x1b[1m", "^[\x1b[1m"},
        {"\x1b[12\x1b]0;x\ay", "^[[12y"},
        {"\x1b[1\r\n", "^[[1\r\n"},
        {"\x1b\\", "^[\\"},
        {"a\x1b", "a^["},
        {"a\x1b[12;", "a^[[12;"},
        // controls that make a terminal answer or change its character set
        {"x\x05\x0e\x0fy", "x^E^N^Oy"},
        // the rest goes out as it is
        {std::string("\a\b\t\x01\x7f\xa0\xcd\xff\0", 9), std::string("\a\b\t\x01\x7f\xa0\xcd\xff\0", 9)},
        // 8-bit controls, on a terminal of unknown character set
        {"\x9d"
         "0;OWNED\a\x9b"
         "6n\x90$q\"p\x9c",
         "?0;OWNED\a?6n?$q\"p?"},
        {"\x1b\x9b"
         "c\x1b[1\x85",
         "^[?c^[[1?"},
        // screen sequences that erase the scroll-back or change the font
        {"\x1b[3J\x1b[03J\x1b[3;1J\x1b[3:1J", "^[[3J^[[03J^[[3;1J^[[3:1J"},
        {"\x1b[J\x1b[0J\x1b[1J\x1b[2J\x1b[;3J\x1b[13J\x1b[30J", "\x1b[J\x1b[0J\x1b[1J\x1b[2J\x1b[;3J\x1b[13J\x1b[30J"},
        {"\x1b[3K\x1b[3A\x1b[3m\x1b[3;3H", "\x1b[3K\x1b[3A\x1b[3m\x1b[3;3H"},
        {"\x1b[10m\x1b[19m\x1b[1;12m\x1b[0;44;011m\x1b[38;5;15m\x1b[38:5:10m",
         "^[[10m^[[19m^[[1;12m^[[0;44;011m^[[38;5;15m^[[38:5:10m"},
        {"\x1b[9m\x1b[20m\x1b[1;9m\x1b[100;101m\x1b[0;1m\x1b[110m\x1b[0001m",
         "\x1b[9m\x1b[20m\x1b[1;9m\x1b[100;101m\x1b[0;1m\x1b[110m\x1b[0001m"},
        {"\x1b[" + std::string(31, '0') + "3J", "^[[" + std::string(31, '0') + "3J"},
        // a parameter of more than four digits, which a terminal may wrap
        // into one of those (65539 is 3 in 16 bits, 4294967299 in 32)
        {"a\x1b[3Jb\x1b[03Jc", "a^[[3Jb^[[03Jc"},
        {"\x1b[65539J\x1b[4294967299J\x1b[0004294967299J", "^[[65539J^[[4294967299J^[[0004294967299J"},
        {"\x1b[11m\x1b[4294967307m\x1b[38;5;4294967307m", "^[[11m^[[4294967307m^[[38;5;4294967307m"},
        {"\x1b[00001m\x1b[10000C\x1b[1;00002H", "^[[00001m^[[10000C^[[1;00002H"},
        {"\x1b[9999C\x1b[0002;0040H\x1b[0;1;9999m", "\x1b[9999C\x1b[0002;0040H\x1b[0;1;9999m"},
    };
    for (const auto& c : cases) ExpectFiltered(c.in, c.out, {.Screen = true, .Utf8 = false});
}

// What a terminal of 8-bit controls reads as a C1 control, byte by byte.
TEST(TermFilter, EightBitControlsInBothCp437Modes) {
    // On a terminal said to show CP437 these begin a sequence or string, or
    // make it answer or move; the others are its letters.
    const std::string acting = "\x84\x85\x88\x8d\x8e\x8f\x90\x98\x9a\x9b\x9d\x9e\x9f";
    for (unsigned b = 0x80; b <= 0x9F; ++b) {
        const std::string in = "a" + std::string(1, static_cast<char>(b)) + "b";
        const bool acts = acting.find(static_cast<char>(b)) != std::string::npos;
        ExpectFiltered(in, "a?b", {.Screen = true, .Utf8 = false, .Cp437Terminal = false});
        ExpectFiltered(in, acts ? "a?b" : in, {.Screen = true, .Utf8 = false, .Cp437Terminal = true});
        // no guard, or UTF-8: the byte is no control
        ExpectFiltered(in, in, {.Screen = false, .Utf8 = false, .Cp437Terminal = false});
        const char32_t u = Cp437ToUnicode[b];
        const std::string utf8 =
            u < 0x800 ? std::string{static_cast<char>(0xC0 | u >> 6), static_cast<char>(0x80 | (u & 0x3F))}
                      : std::string{static_cast<char>(0xE0 | u >> 12), static_cast<char>(0x80 | (u >> 6 & 0x3F)),
                                    static_cast<char>(0x80 | (u & 0x3F))};
        ExpectFiltered(in, "a" + utf8 + "b", {.Screen = true, .Utf8 = true, .Cp437Terminal = false});
    }
    // inside a control string they are dropped with it
    ExpectFiltered("\x1b]0;\x9b\x85\a.", ".", {.Screen = true, .Utf8 = false, .Cp437Terminal = true});
}

TEST(TermFilter, Utf8WritesEachByteAsItsCharacter) {
    const ShowOptions terminal{.Screen = true, .Utf8 = true};
    const ShowOptions raw{.Screen = false, .Utf8 = true};
    const struct {
        std::string in, out;
        ShowOptions opts;
    } cases[] = {
        {"\xc9\xcd\xbb\xb0\xdb", "╔═╗░█", raw},
        {"\x01\x02\x03\x1f\x7f", "☺☻♥▼⌂", raw},
        {"\x80\xe1\xea\xff", "ÇßΩ\u00a0", raw},
        {std::string("a\0b", 3), "a b", raw},         // NUL shows as a space
        {"\r\n\b\t\x1b[1m", "\r\n\b\t\x1b[1m", raw},  // these act
        {"\a\x05\x0e\x0f\x1a", "•♣♫☼→", raw},
        {"\x1b]0;x\a", "\x1b]0;x•", raw},
        // on a terminal a hidden ESC shows as ^[, and ENQ, SO and SI are glyphs
        {"\xc4\x1b[?25l\xc4", "─^[[?25l─", terminal},
        {"\x1b]0;\xc4\a\xc4\x05", "─♣", terminal},
        {"\x1b[1;31m\xb3", "\x1b[1;31m│", terminal},
    };
    for (const auto& c : cases) ExpectFiltered(c.in, c.out, c.opts);
}

TEST(TermFilter, AConsoleWithoutSequencesGetsTheTextAlone) {
    // The screen sequences are dropped; what is shown of any other stays.
    const ShowOptions none{.Screen = true, .Utf8 = false, .Cp437Terminal = true, .NoSequences = true};
    ExpectFiltered("\x1b[1;33mLOGO\x1b[0m\x1b[2J\x1b[5;10Hx\r\n", "LOGOx\r\n", none);
    ExpectFiltered(
        "a\x1b"
        "7b\x1b]0;title\ac\x1b[3Jd",
        "a^[7bc^[[3Jd", none);
    ExpectFiltered("\x1b[1m\xC9\xCD", "\xE2\x95\x94\xE2\x95\x90", {.Screen = true, .Utf8 = true, .NoSequences = true});
}

TEST(TermFilter, NeitherLeavesTheBytesAsTheyAre) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    ExpectFiltered(all, all, {});
}

TEST(Cp437, TheTableBothWays) {
    const struct {
        unsigned byte;
        char32_t u;
    } known[] = {
        {0x00, 0x0000}, {0x01, 0x263A}, {0x0A, 0x25D9}, {0x1A, 0x2192}, {0x1B, 0x2190}, {0x1F, 0x25BC},
        {0x20, 0x0020}, {0x41, 0x0041}, {0x7E, 0x007E}, {0x7F, 0x2302}, {0x80, 0x00C7}, {0x9B, 0x00A2},
        {0xB3, 0x2502}, {0xC4, 0x2500}, {0xCD, 0x2550}, {0xDB, 0x2588}, {0xE1, 0x00DF}, {0xE6, 0x00B5},
        {0xEA, 0x03A9}, {0xED, 0x03C6}, {0xEE, 0x03B5}, {0xFE, 0x25A0}, {0xFF, 0x00A0},
    };
    for (const auto& k : known) EXPECT_EQ(Cp437ToUnicode[k.byte], k.u) << k.byte;
    // read backwards, every byte comes back
    for (unsigned b = 0; b < 256; ++b) EXPECT_EQ(Cp437Byte(Cp437ToUnicode[b]), static_cast<int>(b)) << b;
}

TEST(Cp437, LookAlikesAndCharactersWithoutAByte) {
    const struct {
        char32_t u;
        int byte;
    } cases[] = {
        {0x03B2, 0xE1},
        {0x00B5, 0xE6},
        {0x2126, 0xEA},
        {0x03D5, 0xED},
        {0x2208, 0xEE},
        {0x03B5, 0xEE},
        // no byte: controls (their bytes show glyphs), DEL, C1, other scripts
        {0x0001, -1},
        {0x000A, -1},
        {0x001B, -1},
        {0x007F, -1},
        {0x0085, -1},
        {0x00A4, -1},
        {0x20AC, -1},
        {0x4E00, -1},
        {0x1F600, -1},
        {0x10FFFF, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(Cp437Byte(c.u), c.byte) << std::hex << static_cast<unsigned>(c.u);
}

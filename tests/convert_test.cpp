#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <string>

#include "convert.h"
#include "display.h"
#include "dostext.h"
#include "textfile.h"

using namespace tint;

namespace {

struct Case {
    std::string in;        // screen text, after the text-file rules
    std::string display;   // display-file text, before the CR LF rule
    std::string warnings;  // warning lines
};

void Check(const Case& c) {
    const Conversion got = ConvertText(c.in);
    EXPECT_EQ(got.Display, c.display) << "input: " << c.in;
    EXPECT_EQ(got.Warnings, c.warnings) << "input: " << c.in;
}

const std::string E = "\x1b";
const std::string Sp1 = "@07@ @07@";

}  // namespace

TEST(Scanner, CopiesTextAndEveryPlainByte) {
    std::string high;
    for (int b = 0x20; b <= 0xFF; ++b) high += static_cast<char>(b);
    const Case cases[] = {
        {"Hello\n", "Hello\n", ""},
        {"a@b@@07@\n", "a@b@@07@\n", ""},
        {high + "\n", high + "\n", ""},
        {"no line feed", "no line feed", ""},
        {std::string("a\0b\n", 4), std::string("a\0b\n", 4), ""},
        {std::string(600, 'x') + "\n", std::string(600, 'x') + "\n", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) Check(c);
}

TEST(Scanner, CountsLinesAndWritesAtEachLineEnd) {
    Converter c;
    StartConversion(c);
    ConvertLine(c, "Hello\n");
    EXPECT_EQ(c.Line, 2);
    EXPECT_EQ(c.Pending, c.Out.Size);  // nothing left pending
    ConvertLine(c, std::string(70000, 'y') + "\n");
    EXPECT_EQ(c.Line, 3);
    EXPECT_EQ(c.Out.Size, 6u + 70001u);
}

TEST(EscSeq, ColourSequences) {
    const Case cases[] = {
        {E + "[0;1;33m\n", "@0E@\n", ""},
        {E + "[33;1m\n", "@0E@\n", ""},
        {E + "[1;44m\n", "@1F@\n", ""},
        {E + "[35;46m\n", "@35@\n", ""},
        {E + "[0;1;5;37;41m\n", "@CF@\n", ""},
        {E + "[40m\n", "@07@\n", ""},
        {E + "[5mA" + E + "[0mB\n", "@87@A@07@B\n", ""},
        {E + "[1;31m" + E + "[0;1;33m\n", "@0C@@0E@\n", ""},
        // 39 and 49 bring back the default colours; 38 keeps the colour.
        {E + "[1;32;44m" + E + "[39m" + E + "[49m\n", "@1A@@1F@@0F@\n", ""},
        {E + "[31;38m\n", "@04@\n", ""},
        // the colour number after 3 is the m, so the line feed ends the sequence
        {E + "[3m\n", "", "invalid ESC sequence: \n\n"},
        // in 10 the 0 stands where a terminator belongs
        {E + "[10mAB\n", "B\n", "invalid ESC sequence: 0\ninvalid parameter in ESC sequence: m\n"},
        {E + "[1,5m\n", "@8F@\n", "invalid ESC sequence: ,\n"},
    };
    for (const auto& c : cases) Check(c);
}

TEST(EscSeq, MalformedColourSequencesWarn) {
    const Case cases[] = {
        {E + "[7m\n", "\n", "invalid parameter in ESC sequence: 7\n"},
        {E + "[22m\n", "\n", "invalid parameter in ESC sequence: 2\n"},
        {E + "[2Kxy\n", "xy\n", "invalid parameter in ESC sequence: 2\n"},
        {E + "[7\xB3\xC4xz\n", "z\n", "invalid parameter in ESC sequence: 7\n"},
        {E + "[1;2mA" + E + "[CB\n", "A@07@ @0F@B\n", "invalid parameter in ESC sequence: 2\n"},
        {E + "[01;33m\n", "\n", "invalid ESC sequence: 1\ninvalid parameter in ESC sequence: ;\n"},
        {E + "[mAbc\n", "bc\n", "invalid parameter in ESC sequence: m\n"},
        {E + "[Hab\n", "b\n", "invalid parameter in ESC sequence: H\n"},
        {"x" + E + "[10;5H\n", "x\n", "invalid ESC sequence: 0\ninvalid parameter in ESC sequence: ;\n"},
        {"X" + E + "[uab\n", "Xb\n", "invalid parameter in ESC sequence: u\n"},
        {E + "[sAB\n", "B\n", "invalid parameter in ESC sequence: s\n"},
    };
    for (const auto& c : cases) Check(c);
}

TEST(EscSeq, ClearScreenAndCursorMoves) {
    const Case cases[] = {
        {E + "[2JHi\n", "@CLS@Hi\n", ""},
        {E + "[2J" + E + "[2J\n", "@CLS@@CLS@\n", ""},
        {"A" + E + "[CB\n", "A" + Sp1 + "B\n", ""},
        {E + "[12C\n", "@07@" + std::string(12, ' ') + "@07@\n", ""},
        {E + "[0C\n", "@07@@07@\n", ""},
        {E + "[1;31mX" + E + "[4CY\n", "@0C@X@07@    @0C@Y\n", ""},
        {"AB" + E + "[1;C\n", "AB@07@" + std::string(21, ' ') + "@07@\n", ""},
        {"ABCDE" + E + "[3DX\n", "ABX\n", ""},
        {"ABCDE" + E + "[DX\n", "ABCDX\n", ""},
        {"A" + E + "[1C" + E + "[1DB\n", "A@07@ @07B\n", ""},
        // test 4 comes before test 6: a C in third place is a cursor forward
        {"AB" + E + "[2HCD\n", "AB@07@" + std::string(44, ' ') + "@07@D\n", ""},
        // a negative count moves nothing
        {"AB" + E + "[!D\n", "AB\n", ""},
        {"AB" + E + "[!C\n", "AB@07@@07@\n", ""},
    };
    for (const auto& c : cases) Check(c);
}

TEST(EscSeq, CursorBackNeverLeavesThePendingOutput) {
    const Case cases[] = {
        // more than is pending empties it; what is written stays
        {"AB\n" + E + "[9DX\n", "AB\nX\n", ""},
        {"ABC" + E + "[2H" + E + "[5DZ\n", "ABC\nZ\n", ""},
        {"AB" + E + "[99DC\n", "C\n", ""},
    };
    for (const auto& c : cases) Check(c);
}

TEST(EscSeq, RowPositioning) {
    const Case cases[] = {
        {"ABC" + E + "[2HZ\n", "ABC\nZ\n", ""},
        {"AB" + E + "[5Hxy\n", "ABxy\n", ""},
        {"1\n2\n" + E + "[4Hx\n", "1\n2\n\nx\n", ""},
        {"1\n2\n" + E + "[3Hx\n", "1\n2\nx\n", ""},
        {"a" + E + "[2Hb" + E + "[3Hc\n", "a\nb\nc\n", ""},
        {std::string(11, '\n') + E + "[13Hx" + E + "[12Hy\n", std::string(12, '\n') + "xy\n", ""},
    };
    for (const auto& c : cases) Check(c);

    // The row is compared with the line being built, which advances with both.
    Converter c;
    StartConversion(c);
    ConvertLine(c, "ABC" + E + "[2HZ\n");
    EXPECT_EQ(c.Line, 3);
}

TEST(EscSeq, SaveAndRestoreCursorJoinLines) {
    const Case cases[] = {
        {"AB" + E + "[s\n" + E + "[uCD\n", "ABCD\n", ""},
        {"AB" + E + "[s\nCD\n", "ABCD\n", ""},
        {E + "[uCD\n", "CD\n", ""},
        {"a" + E + "[s\nb" + E + "[s\nc\n", "abc\n", ""},
        // a join on the last line is written out at the end of the input
        {"AB" + E + "[s\n", "AB", ""},
    };
    for (const auto& c : cases) Check(c);

    Converter c;
    StartConversion(c);
    ConvertLine(c, "AB" + E + "[s\n");
    EXPECT_EQ(c.Pending, 0u);  // held back for the next line
    ConvertLine(c, E + "[uCD\n");
    EXPECT_EQ(c.Line, 2);  // one display line for the two screen lines
}

TEST(EscSeq, SequenceCutShortByTheEndOfTheLine) {
    const Case cases[] = {
        {"a" + E + "[", "a", ""},
        {"a" + E + "[1", "a", ""},  // bright set, no code appended
        {"a" + E + "[1;", "a", ""},
        {"a" + E + "[3", "a", ""},
        {"a" + E + "[7", "a", "invalid parameter in ESC sequence: 7\n"},
        {"a" + E + "[1" + E + "[Cb", "ab", "invalid ESC sequence: \x1b\ninvalid parameter in ESC sequence: [\n"},
        // the line feed is part of the line: the parser may consume it
        {"a" + E + "[7\nb\n", "ab\n", "invalid parameter in ESC sequence: 7\n"},
        {"a" + E + "[3\nb\n", "ab\n", ""},
        {"a" + E + "[1\nb" + E + "[C\n", "ab@07@ @0F@\n", "invalid ESC sequence: \n\n"},
        {"x" + E + "[2", "x", "invalid parameter in ESC sequence: 2\n"},
    };
    for (const auto& c : cases) Check(c);
}

TEST(EscSeq, ColourStaysInOneByte) {
    // Whatever follows a 3 or a 4, Color stays an attribute and the code
    // written shows it.
    for (int b = 0; b < 256; ++b) {
        Converter c;
        StartConversion(c);
        c.Color = 0xFF;
        const std::string in = E + "[3" + static_cast<char>(b) + ";4" + static_cast<char>(b) + "m";
        ConvertLine(c, in);
        EndConversion(c);
        ASSERT_LT(c.Color, 256u) << b;
        // these end or shift the sequence, or make it a cursor move
        if (std::string_view("\n;mCDH").find(static_cast<char>(b)) != std::string_view::npos) continue;
        char want[5];
        snprintf(want, sizeof want, "@%02X", c.Color);
        EXPECT_EQ(View(c.Out), std::string(want) + "@") << b;
        const unsigned expect = b >= '0' && b <= '7' ? 0x88 | ANSItoWC[b - '0'] | ANSItoWC[b - '0'] << 4
                                : b == '9'           ? 0x8F
                                                     : 0xFF;
        EXPECT_EQ(c.Color, expect) << b;
    }
}

TEST(CtrlCode, SingleBytesAndCopiedControls) {
    std::string copied, want;
    for (int b = 1; b < 0x20; ++b) {
        if (b == 0x02 || b == 0x03 || b == 0x07 || b == 0x13 || b == 0x15 || b == 0x0A) continue;
        copied += static_cast<char>(b);
    }
    const Case cases[] = {
        {"\x02\x03\x07\n", "@NOSTOP@@NOPAUSE@@BELL@\n", ""},
        {copied + "\n", copied + "\n", ""},
        {std::string("\0\n", 2), std::string("\0\n", 2), ""},
        {E + E + "[2J\n", E + "@CLS@\n", ""},
        {"a" + E, "a" + E, ""},
        {E + "x\n", E + "x\n", ""},
        {std::string(57, '\x03') + "\n",
         [] {
             std::string s;
             for (int i = 0; i < 57; ++i) s += "@NOPAUSE@";
             return s + "\n";
         }(),
         ""},
    };
    for (const auto& c : cases) Check(c);
}

TEST(CtrlCode, CtrlSTable) {
    const char* const tokens[] = {"@TIME@",  "@NODE@", "@DATE@", "@BBS@",    "@TFILE@",  nullptr,   nullptr,
                                  nullptr,   nullptr,  nullptr,  "@PREVON@", nullptr,    "@TMSG@",  nullptr,
                                  "@PAUSE@", nullptr,  nullptr,  "@SYSOP@",  "@TCALLS@", "@TUSER@", "@VER@"};
    for (int code = 2; code <= 0x16; ++code) {
        // a line feed code byte ends the line with no line break
        const std::string in = std::string("<\x13") + static_cast<char>(code) + ">\n";
        const char* t = tokens[code - 2];
        const std::string hex =
            code < 16 ? std::string(1, "0123456789ABCDEF"[code]) : std::string("1") + "0123456789ABCDEF"[code - 16];
        if (code == 0x0A)
            Check({in, "<>\n", "invalid ^S code encountered: A\n"});
        else if (t)
            Check({in, std::string("<") + t + ">\n", ""});
        else
            Check({in, "<>\n", "invalid ^S code encountered: " + hex + "\n"});
    }
}

TEST(CtrlCode, CtrlUTable) {
    const char* const tokens[] = {"@BDATE@", "@CPU@",   "@CALLS@",  "@LEFT@", "@FROM@",    "@UPK@", "@DOWNK@", nullptr,
                                  "@DOWNS@", "@FIRST@", "@LASTON@", nullptr,  "@USER@",    "@UPS@", "@PHONE@", "@MEMO@",
                                  "@MAXDL@", "@SINCE@", "@TIMEON@", nullptr,  "@LASTNEW@", "@SEC@"};
    for (int code = 2; code <= 0x17; ++code) {
        const std::string in = std::string("<\x15") + static_cast<char>(code) + ">\n";
        const char* t = tokens[code - 2];
        if (t)
            Check({in, std::string("<") + t + ">\n", ""});
        else
            Check({in, "<>\n",
                   std::string("invalid ^U code encountered: ") +
                       (code == 9     ? "9"
                        : code == 0xD ? "D"
                                      : "15") +
                       "\n"});
    }
}

TEST(CtrlCode, CodeBytesOutsideTheTables) {
    const Case cases[] = {
        {"\x13"
         "A\n",
         "\n", "invalid ^S code encountered: 41\n"},
        {"\x15\xB3x\n", "x\n", "invalid ^U code encountered: FFB3\n"},
        {"\x13\x80\n", "\n", "invalid ^S code encountered: FF80\n"},
        {"\x13\xFF\n", "\n", "invalid ^S code encountered: FFFF\n"},
        {"\x13\x17\n", "\n", "invalid ^S code encountered: 17\n"},
        {"\x15\x18\n", "\n", "invalid ^U code encountered: 18\n"},
        {"\x15\x01\n", "\n", "invalid ^U code encountered: 1\n"},
        {std::string("\x13\0\n", 3), "\n", "invalid ^S code encountered: 0\n"},
        {"\x13" + E + "[1m\n", "[1m\n", "invalid ^S code encountered: 1B\n"},
        {"\x13\tx\n", "x\n", "invalid ^S code encountered: 9\n"},
        {"\x13\x13\x13\x15\x15\x13\n", "@SYSOP@@TUSER@@SINCE@\n", ""},
        {"\x15\x15\n", "\n", "invalid ^U code encountered: 15\n"},
        // the pair at the very end of a last line: its code byte reads as NUL
        {"ab\x13", "ab", "invalid ^S code encountered: 0\n"},
        {"ab\x15", "ab", "invalid ^U code encountered: 0\n"},
        // Ctrl-U then the line feed: @DOWNS@ and no line break
        {"a\x15\nb\n", "a@DOWNS@b\n", ""},
        {"a\x13\nb\n", "ab\n", "invalid ^S code encountered: A\n"},
    };
    for (const auto& c : cases) Check(c);

    // The line still counts when its line feed went into a pair.
    Converter c;
    StartConversion(c);
    ConvertLine(c, "a\x15\n");
    EXPECT_EQ(c.Line, 2);
}

// The program's path: reader, converter, writers. Its result must not
// depend on how the file arrives in reads, and an empty file is no special
// case.
TEST(ConvertStream, SameResultWhateverTheReads) {
    const std::string screens[] = {
        "",
        "\x1A",
        "AB\x1b[s\r\n\x1b[uCD\r\n\x1b[1;44mX\x1b[3D\x13"
        "A\x15\x0e\r\nlast\x1b[s\r\n",
        std::string(3000, 'x') + "\x1b[2J\r\n" + std::string(70, '\x03'),
    };
    for (const auto& screen : screens) {
        const Conversion whole = ConvertText(Cleaned(screen));
        for (std::size_t limit : {1u, 2u, 7u, 1u << 20}) {
            char in[] = "/tmp/tint-in-XXXXXX", out[] = "/tmp/tint-out-XXXXXX", msg[] = "/tmp/tint-msg-XXXXXX";
            const int fi = mkstemp(in), fo = mkstemp(out), fm = mkstemp(msg);
            ASSERT_EQ(write(fi, screen.data(), screen.size()), static_cast<ssize_t>(screen.size()));
            lseek(fi, 0, SEEK_SET);
            TextReader r;
            OpenTextReader(r, fi, 3);
            r.ReadLimit = limit;
            TextWriter display, messages;
            OpenTextWriter(display, fo, 5);
            OpenTextWriter(messages, fm, 5);
            EXPECT_EQ(ConvertStream(r, display, messages), ReadStatus::End);
            EXPECT_TRUE(FlushText(display) && FlushText(messages));
            CloseTextReader(r);
            auto contents = [](int fd) {
                std::string s(static_cast<std::size_t>(lseek(fd, 0, SEEK_END)), '\0');
                EXPECT_EQ(pread(fd, s.data(), s.size(), 0), static_cast<ssize_t>(s.size()));
                return s;
            };
            EXPECT_EQ(contents(fo), Dos(whole.Display)) << limit;
            EXPECT_EQ(contents(fm), Dos(whole.Warnings)) << limit;
            for (int fd : {fi, fo, fm}) close(fd);
            for (const char* p : {in, out, msg}) unlink(p);
        }
    }
}

TEST(ConvertStream, StopsReadingWhenTheDisplayFileCannotBeWritten) {
    char in[] = "/tmp/tint-in-XXXXXX";
    const int fi = mkstemp(in);
    const std::string lines = [] {
        std::string s;
        for (int i = 0; i < 200000; ++i) s += "a line of text\r\n";
        return s;
    }();
    ASSERT_EQ(write(fi, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    lseek(fi, 0, SEEK_SET);
    const int full = open("/dev/full", O_WRONLY);
    const int null = open("/dev/null", O_WRONLY);
    TextReader r;
    OpenTextReader(r, fi, 4096);
    TextWriter display, messages;
    OpenTextWriter(display, full, 4096);
    OpenTextWriter(messages, null);
    ConvertStream(r, display, messages);
    EXPECT_EQ(display.Error, ENOSPC);
    EXPECT_LT(lseek(fi, 0, SEEK_CUR), static_cast<off_t>(lines.size()) / 10);  // gave up early
    CloseTextReader(r);
    for (int fd : {fi, full, null}) close(fd);
    unlink(in);
}

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <random>
#include <string>

#include "conversions.h"
#include "convert.h"
#include "display.h"
#include "dostext.h"
#include "pieces.h"
#include "system.h"
#include "testfiles.h"
#include "textfile.h"
#include "warnings.h"

using namespace tint;

namespace {

struct Case {
    std::string in;        // screen text, after the text-file rules
    std::string display;   // display-file text, before the CR LF rule
    std::string warnings;  // warning lines
};

// Each case goes three ways, which must all give what it says: the
// converter as the programs run it, the byte-by-byte scanner alone, and
// the converter fed one byte at a time; with the options of how.
void Check(const Case& c, const Feeding& how = {}) {
    Feeding reference = how;
    reference.Reference = true;
    ConvertOptions opts;
    opts.Utf8 = how.Utf8;
    opts.Glyphs = how.Glyphs;
    const struct {
        const char* how;
        Conversion got;
    } routes[] = {
        {"whole", ConvertText(c.in, opts)},
        {"reference", ConvertInPieces(c.in, c.in.size() + 1, reference)},
        {"byte by byte", ConvertInPieces(c.in, 1, how)},
    };
    for (const auto& r : routes) {
        EXPECT_EQ(r.got.Display, Dos(c.display)) << r.how << ", input: " << c.in;
        EXPECT_EQ(r.got.Warnings, Dos(c.warnings)) << r.how << ", input: " << c.in;
    }
}

const std::string E = "\x1b";
const std::string Sp1 = "@07@ @07@";
const std::string Param = "invalid parameter in ESC sequence: ";
const std::string Seq = "invalid ESC sequence: ";
// The note after the warnings when the display file cannot follow the screen.
const std::string Moves = "this screen moves the cursor in ways only tintcode --render follows\n";
// ... when it cannot follow its colours.
const std::string Colours = "this screen sets colours in ways only tintcode --render follows\n";
// ... when a macro byte may be a picture.
const std::string Pictures = "this screen may draw control bytes as pictures: tintcode --glyphs keeps them\n";

std::string Repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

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
        // carriage returns are dropped wherever they stand
        {"a\rb\r\r\nc\r", "ab\nc", ""},
    };
    for (const auto& c : cases) Check(c);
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
        // 39 and 49 bring back the default colours
        {E + "[1;32;44m" + E + "[39m" + E + "[49m\n", "@1A@@1F@@0F@\n", ""},
        {E + "[1,5m\n", "@8F@\n", Seq + ",\n" + Colours},
        // parameters are whole numbers; ESC[m is the reset
        {E + "[01;33m\n", "@0E@\n", ""},
        {E + "[1;31mX" + E + "[mY\n", "@0C@X@07@Y\n", ""},
        {E + "[mAbc\n", "@07@Abc\n", ""},
        {E + "[0mCat\n", "@07@Cat\n", ""},
        {E + "[1mCharacter\n", "@0F@Character\n", ""},
        // bright foregrounds and backgrounds; blink is left as it is
        {E + "[91m\n", "@0C@\n", ""},
        {E + "[1;97m\n", "@0F@\n", ""},
        {E + "[104m\n", "@17@\n", ""},
        {E + "[5;104m\n", "@97@\n", ""},
        {E + "[41;100m\n", "@07@\n", ""},
        {E + "[107m\n", "@77@\n", ""},
        {E + "[5;107m\n", "@F7@\n", ""},
    };
    for (const auto& c : cases) Check(c);
}

TEST(EscSeq, PaletteAndTrueColourTakeTheNearestColour) {
    const struct {
        std::string params;
        std::string code;
    } cases[] = {
        {"38;5;196", "@04@"},       // cube red
        {"48;5;21", "@17@"},        // cube blue
        {"38;2;170;85;0", "@06@"},  // exactly VGA brown
        {"1;38;5;1", "@04@"},       // a dark foreground clears bright
        {"38;5;9", "@0C@"},         // 0-15 directly
        {"38;5;8", "@08@"},         // 8 is the first bright one: bright black
        {"48;5;9", "@47@"},         // a background drops the brightness
        {"38;5;232", "@00@"},       // the darkest grey
        // the grey ramp, 8 + 10 * (n - 232), on each side of where the
        // nearest of the sixteen changes
        {"38;5;235", "@00@"},  // grey 38
        {"38;5;236", "@08@"},  // grey 48
        {"38;5;243", "@08@"},  // grey 118
        {"38;5;244", "@07@"},  // grey 128: light grey is nearer than dark grey
        {"38;5;252", "@07@"},  // grey 208
        {"38;5;253", "@0F@"},  // grey 218
        {"38;5;255", "@0F@"},  // grey 238
        // ... and of the eight of a background, brown among them
        {"48;5;238", "@07@"},     // grey 68
        {"48;5;239", "@67@"},     // grey 78
        {"48;5;241", "@67@"},     // grey 98
        {"48;5;242", "@77@"},     // grey 108
        {"48;5;255", "@77@"},     // backgrounds have only the eight
        {"38;2;0;0;85", "@00@"},  // halfway to blue: a tie goes to the lower index
        {"38;05;0196", "@04@"},   // leading zeros
        {"5;48;2;255;255;85", "@F7@"},
    };
    for (const auto& c : cases) Check({E + "[" + c.params + "m\n", c.code + "\n", ""});
}

TEST(EscSeq, UnrecognisedParametersWarnAndEndTheSequence) {
    const Case cases[] = {
        {E + "[7m\n", "\n", Param + "7\n" + Colours},
        {E + "[22m\n", "\n", Param + "2\n"},
        {E + "[3m\n", "\n", Param + "3\n"},
        {E + "[10mAB\n", "AB\n", Param + "1\n"},
        {E + "[2Kxy\n", "xy\n", Param + "2\n" + Moves},
        {E + "[7\xB3\xC4xz\n", "z\n", Param + "7\n" + Moves},
        {E + "[1;2mA" + E + "[CB\n", "A@07@ @0F@B\n", Param + "2\n" + Colours},
        {E + "[1;mx" + E + "[C\n", "x@07@ @0F@\n", Param + "m\n" + Colours},
        {E + "[Hab\n", "ab\n", Param + "H\n" + Moves},
        {"X" + E + "[uab\n", "Xab\n", Param + "u\n" + Moves},
        {E + "[sAB\n", "AB\n", Param + "s\n" + Moves},
        {E + "[Kab\n", "ab\n", Param + "K\n" + Moves},
        {E + "[?25hab\n", "ab\n", Param + "?\n" + Moves},
        {E + "[1Kab\n", "ab\n", Seq + "K\n" + Moves},
        {E + "[1Aab\n", "ab\n", Seq + "A\n" + Moves},
        // a 38 or 48 without whole arguments; what follows it is skipped
        {E + "[31;38m" + E + "[C\n", Sp1.substr(0, 5) + "@04@\n", Param + "3\n" + Colours},
        {E + "[38;5;256;1m\n", "\n", Param + "3\n" + Colours},
        {E + "[38;3;1m\n", "\n", Param + "3\n" + Colours},
        {E + "[48;2;1;2mx\n", "x\n", Param + "4\n"},
        // only an m sequence changes the colour
        {E + "[5;1;1Hx" + E + "[C\n", "x" + Sp1 + "\n", Seq + "H\n" + Moves},
        {E + "[1;2;3Hx" + E + "[C\n", "x" + Sp1 + "\n", Param + "2\n" + Moves},
        // a byte other than a final byte in the terminator's place
        {E + "[1\x13"
             "5m\n",
         "@8F@\n", Seq + "?\n" + Colours},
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
        {E + "[\x7F\x7F"
             "C\n",
         "@07@" + std::string(869, ' ') + "@07@\n", ""},
        {"ABCDE" + E + "[3DX\n", "ABX\n", ""},
        {"ABCDE" + E + "[DX\n", "ABCDX\n", ""},
        // cursor back takes back characters and steps over colour codes
        {"A" + E + "[1C" + E + "[1DB\n", "A@07@@07@B\n", ""},
        // a negative count moves nothing
        {"AB" + E + "[!D\n", "AB\n", ""},
        {"AB" + E + "[!C\n", "AB@07@@07@\n", ""},
        // met again, a cursor forward is the fast route's memo, of the same count
        {"x" + E + "[12Cy" + E + "[12C" + E + "[!Cz" + E + "[!C\n",
         "x@07@" + std::string(12, ' ') + "@07@y@07@" + std::string(12, ' ') + "@07@@07@@07@z@07@@07@\n", ""},
        // the letter must be the final byte, with at most two bytes before it
        {"AB" + E + "[2HCD\n", "AB\nCD\n", ""},
        {"AB" + E + "[123C\n", "AB\n", Param + "1\n" + Moves},
        // only ESC[2J clears: the other erases of the display are no clear
        {"a" + E + "[Jb\n", "ab\n", Param + "J\n" + Moves},
        {"a" + E + "[0Jb\n", "ab\n", Seq + "J\n" + Moves},
        {"a" + E + "[1Jb\n", "ab\n", Seq + "J\n" + Moves},
        {"a" + E + "[3Jb\n", "ab\n", Param + "3\n" + Moves},
        {"a" + E + "[02Jb\n", "ab\n", Param + "0\n" + Moves},
        {"a" + E + "[22Jb\n", "ab\n", Param + "2\n" + Moves},
        {"a" + E + "[2;1Jb\n", "ab\n", Param + "2\n" + Moves},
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
        {"1\n2\n" + E + "[4Hx\n", "1\n2\n\nx\n", ""},
        {"1\n2\n" + E + "[3Hx\n", "1\n2\nx\n", ""},
        {"a" + E + "[2Hb" + E + "[3Hc\n", "a\nb\nc\n", ""},
        {std::string(11, '\n') + E + "[13Hx" + E + "[12Hy\n", std::string(12, '\n') + "xy\n", Moves},
        // a later row gets a line break for each row passed
        {"AB" + E + "[5Hxy\n", "AB\n\n\n\nxy\n", ""},
        // row and column; the column carries only onto a new line
        {"x" + E + "[10;5H\n", "x" + std::string(9, '\n') + "@07@    @07@\n", ""},
        {"ab" + E + "[2;5Hcd\n", "ab\n@07@    @07@cd\n", ""},
        {E + "[5;10Hx" + E + "[C\n", "\n\n\n\n@07@" + std::string(9, ' ') + "@07@x" + Sp1 + "\n", ""},
        {"a" + E + "[;Hb" + E + "[1;9Hc\n", "abc\n", Moves},
        {E + "[5;Hx\n", "\n\n\n\nx\n", ""},
        {E + "[3;1fx\n", "\n\nx\n", ""},
        {E + "[2;0Hx\n", "\nx\n", ""},
        {"a" + E + "[0;5Hb\n", "ab\n", Moves},
        {"a" + E + "[1000;1Hb\n", "ab\n", Param + "1\n" + Moves},
        // a menu drawn line by line at its rows, with no line ends
        {E + "[1;1HTitle" + E + "[3;3HOne" + E + "[4;3HTwo", "Title\n\n@07@  @07@One\n@07@  @07@Two", ""},
        // Line follows the rows passed and the line ends alike
        {"a" + E + "[3;1Hb\nc" + E + "[5Hd\n", "a\n\nb\nc\nd\n", ""},
        // the row a positioning's line breaks begin is fresh, as after a line feed
        {"x" + E + "[3H" + E + "[3;5Hy", "x\n\n@07@    @07@y", ""},
        {"x" + E + "[2;3H" + E + "[2;5Hy", "x\n@07@  @07@y", Moves},  // not once the cursor forward is on it
        {"x" + E + "[3H" + E + "[2;5Hy", "x\n\ny", Moves},
    };
    for (const auto& c : cases) Check(c);
}

TEST(EscSeq, SaveAndRestoreCursorJoinLines) {
    const Case cases[] = {
        {"AB" + E + "[s\n" + E + "[uCD\n", "ABCD\n", ""},
        {"AB" + E + "[s\nCD\n", "ABCD\n", ""},
        {"AB" + E + "[s\r\nCD\r\n", "ABCD\n", ""},
        {E + "[uCD\n", "CD\n", ""},
        {"a" + E + "[s\nb" + E + "[s\nc\n", "abc\n", ""},
        // a join on the last line is written out at the end of the input
        {"AB" + E + "[s\n", "AB", ""},
        {"AB" + E + "[s", "AB", Param + "s\n" + Moves},
        // two screen lines made one display line: the next row is line 3
        {"AB" + E + "[s\n" + E + "[uCD\nEF" + E + "[3HG\n", "ABCD\nEF\nG\n", ""},
    };
    for (const auto& c : cases) Check(c);
}

TEST(EscSeq, SequenceCutShort) {
    const Case cases[] = {
        {"a" + E + "[", "a", ""},
        {"a" + E + "[1", "a", ""},
        {"a" + E + "[1;", "a", ""},
        {"a" + E + "[3", "a", ""},
        {"a" + E + "[7", "a", ""},  // the cut ends the parameter: no warning
        {"x" + E + "[2;", "x", Param + "2\n"},
        {"x" + E + "[?", "x", Param + "?\n"},
        {"x" + E + "[38;5;\n", "x\n", ""},
        // the byte that cuts is not consumed: an ESC opens the next sequence
        {"a" + E + "[1" + E + "[Cb", "a" + Sp1 + "b", ""},
        {"a" + E + "[1;3" + E + "[2J\n", "a@CLS@\n", ""},
        // and a line feed still ends its line
        {"a" + E + "[7\nb\n", "a\nb\n", ""},
        {"a" + E + "[7;\nb\n", "a\nb\n", Param + "7\n"},
        {"a" + E + "[3m\nb\n", "a\nb\n", Param + "3\n"},
        {"a" + E + "[1\nb" + E + "[C\n", "a\nb" + Sp1 + "\n", ""},
        // other control bytes belong to the sequence; a carriage return is dropped
        {E + "[\tC\n", "@07@@07@\n", ""},
        {E + "[1\r;33m\n", "@0E@\n", ""},
        {E + "\r[2J\n", "@CLS@\n", ""},
    };
    for (const auto& c : cases) Check(c);
}

TEST(EscSeq, CursorBackTakesBackCharactersNotColourCodes) {
    const Case cases[] = {
        {"AB" + E + "[31m" + E + "[1DY", "A@04@Y", ""},
        {"A" + E + "[31mB" + E + "[32m" + E + "[2DXY", "@04@@02@XY", ""},
        {E + "[5C" + E + "[2Dx", "@07@   @07@x", ""},
        // text that looks like a colour code is characters all the same
        {"@ABC@d" + E + "[2Dx", "@ABCx", ""},
        {"@1F@" + E + "[3Dx", "@x", ""},
        // it stops at a macro token and at a clear screen
        {E + "[2J" + E + "[1Dx", "@CLS@x", ""},
        {"Hi\x15\x0e" + E + "[3Dx", "Hi@USER@x", ""},
        {"a\x02"
         "b" +
             E + "[9Dx",
         "a@NOSTOP@x", Pictures},
        // control bytes copied are characters
        {"a\x01" + E + "7" + E + "[3Dx", "ax", ""},
        // codes passed over keep their place after all that comes before
        {"A" + E + "[31mB" + E + "[1mC" + E + "[1DD", "A@04@B@0C@D", ""},
        // one cursor back after another, over the codes the first left
        {"ab" + E + "[31m" + E + "[32m" + E + "[1D" + E + "[1DXY", "@04@@02@XY", ""},
        {"ab" + E + "[31m" + E + "[1Dc" + E + "[2DZ", "@04@Z", ""},
        {"ab" + E + "[31m" + E + "[1Dc" + E + "[32m" + E + "[1D" + E + "[33m" + E + "[9DZ", "@04@@02@@06@Z", ""},
        {"x" + E + "[31m" + E + "[1D" + E + "[1Dy", "@04@y", ""},
        {"x\n" + E + "[31m" + E + "[1D" + E + "[5Dy", "x\n@04@y", ""},
    };
    for (const auto& c : cases) Check(c);
}

TEST(EscSeq, ClearScreenHomesAndAFreshRowKeepsItsColumn) {
    const std::string thirty = Repeat("line\n", 30);
    const Case cases[] = {
        {thirty + E + "[2J" + E + "[3;1Hx", thirty + "@CLS@\n\nx", ""},
        {E + "[2J" + E + "[1;30HTitle", "@CLS@@07@" + std::string(29, ' ') + "@07@Title", ""},
        {E + "[1;4Hx", "@07@   @07@x", ""},
        {E + "[0;5Hx", "@07@    @07@x", ""},
        {"x\n" + E + "[2;3Hy", "x\n@07@  @07@y", ""},
        {E + "[1;31m" + E + "[1;3Hx", "@0C@@07@  @0C@x", ""},
        // a column of three digits is a positioning like any other
        {E + "[1;100Hx", "@07@" + std::string(99, ' ') + "@07@x", ""},
        // a cursor forward of nothing puts no character on the row, the
        // second one remembered by the fast route too
        {E + "[0C" + E + "[0C" + E + "[1;5HX", "@07@@07@@07@@07@@07@    @07@X", ""},
        // once a character is on the row its column is lost, and said so
        {"ab" + E + "[1;30Hx", "abx", Moves},
        {E + "[2C" + E + "[1;9Hx", "@07@  @07@x", Moves},
        {"ab\n" + E + "[1;1Hx", "ab\nx", Moves},
        // colour codes and tokens are no characters
        {E + "[31m\x02" + E + "[1;3Hx", "@04@@NOSTOP@@07@  @04@x", ""},
    };
    for (const auto& c : cases) Check(c);
}

TEST(EscSeq, BrightThatAColourBroughtGoesWithIt) {
    const Case cases[] = {
        {E + "[90m" + E + "[32mX", "@08@@02@X", ""},
        {E + "[1;90m" + E + "[32mX", "@08@@0A@X", ""},
        {E + "[1;38;5;1m" + E + "[31mX", "@04@@0C@X", ""},
        {E + "[1m" + E + "[32mX", "@0F@@0A@X", ""},
        {E + "[1m" + E + "[0;32mX", "@0F@@02@X", ""},
        {E + "[1m" + E + "[m" + E + "[32mX", "@0F@@07@@02@X", ""},
        {E + "[1m" + E + "[39mX", "@0F@@0F@X", ""},
        {E + "[95m" + E + "[39mX", "@0D@@07@X", ""},
        // Bold changes only when an m sequence ends
        {E + "[1K" + E + "[32mX", "@02@X", Seq + "K\n" + Moves},
        // the same sequence after a different Bold has a different effect
        {E + "[32m" + E + "[1m" + E + "[32m" + E + "[0m" + E + "[32mX", "@02@@0A@@0A@@07@@02@X", ""},
    };
    for (const auto& c : cases) Check(c);
}

// Every introducer opens a string that is dropped whole with one warning;
// what ends it and what cuts it short.
TEST(EscSeq, ControlStringsAreDroppedWhole) {
    const Case cases[] = {
        {E + "]8;;http://example.org/\alink" + E + "]8;;\a", "link", Seq + "]\n" + Seq + "]\n"},
        {"a" + E + "]0;title" + E + "\\b", "ab", Seq + "]\n"},
        {"a" + E + "]0;ti\nb", "a\nb", Seq + "]\n"},
        {"a" + E + "]0;t" + E + "[1mb", "a@0F@b", Seq + "]\n"},
        {"a" + E + "Pq#1" + E + "\\b", "ab", Seq + "P\n"},
        {"a" + E + "Xsos" + E + "\\b", "ab", Seq + "X\n"},
        {"a" + E + "^pm" + E + "\\b", "ab", Seq + "^\n"},
        {"a" + E + "_apc" + E + "\\b", "ab", Seq + "_\n"},
        {"a" + E + "7b", "a" + E + "7b", ""},
        {"a" + E + "]0;t" + E + "\nb", "a\nb", Seq + "]\n"},
        {"a" + E + "Px\ay" + E + "\\b", "ab", Seq + "P\n"},
        {"a" + E + "]0;t\n" + E + "\\b", "a\nb", Seq + "]\n" + Seq + "\\\n"},
        // nothing inside is a macro, a sequence or a line's start
        {E + "Px\x02\x13\x01\x15\x0e" + std::string(1, '\0') + "\a" + E + "\\" + E + "[1m\n", "@0F@\n", Seq + "P\n"},
        {"\n" + E + "]x\a" + E + "[uab", "\nab", Seq + "]\n" + Param + "u\n" + Moves},
        // a Ctrl-S or Ctrl-U takes an ESC as its code byte all the same
        {"\x13" + E + "]x", "]x", "invalid ^S code encountered: 1B\n"},
        // a copied ESC never comes to stand before a string's byte
        {E + "`" + E + "[1DX", E + "@07@X", ""},
        {E + E + "]0\a]", E + "@07@]", Seq + "]\n"},
        {E + E + "[31m\r^", E + "@04@^", ""},
        {E + E + "[7m]", E + "@07@]", Param + "7\n" + Colours},
        {"x" + E + E + "[1;1H_", "x" + E + "@07@_", Moves},
        {E + "7_", E + "7_", ""},
        // nor before a control byte, which a terminal carries out inside a
        // sequence, nor before a [
        {"a" + E + "\r\n]52;c;SGVsbG8=\a", "a" + E + "@07@\n]52;c;SGVsbG8=@BELL@", ""},
        {"a" + E + std::string(1, '\0') + "]0;X\a", "a" + E + "@07@" + std::string(1, '\0') + "]0;X@BELL@", ""},
        {"a" + E + "\x01]0;X", "a" + E + "@07@\x01]0;X", ""},
        {E + "x" + E + "[1D[6n", E + "@07@[6n", ""},
        {E + E + "[7m[?1000h", E + "@07@[?1000h", Param + "7\n" + Colours},
        {E + E + "[1;31m\t[5i", E + "@0C@\t[5i", ""},
        // cut short by the end of the input
        {"a" + E + "]0;t", "a", Seq + "]\n"},
        {"a" + E + "P" + E, "a", Seq + "P\n"},
        // a repeated colour sequence warns every time
        {E + "[2mA" + E + "[2mB", "AB", Param + "2\n" + Param + "2\n"},
        {E + "[1;2mA" + E + "[1;2mB" + E + "[1;2mC", "ABC", Repeat(Param + "2\n", 3) + Colours},
    };
    for (const auto& c : cases) Check(c);
    // Cut anywhere, a string gives the text before it and no more than
    // its one warning.
    for (const char intro : std::string("]PX^_")) {
        const std::string screen = "a" + E + intro + "1;x" + E + "\\";
        for (std::size_t cut = 1; cut <= screen.size(); ++cut) {
            const Conversion got = ConvertText(screen.substr(0, cut));
            EXPECT_EQ(got.Display, cut == 2 ? "a" + E : "a") << intro << " cut at " << cut;
            EXPECT_EQ(got.Warnings, cut >= 3 ? Dos(Seq + intro + "\n") : "") << intro << " cut at " << cut;
        }
    }
}

// A screen read as UTF-8: each character becomes its CP437 byte, as text.
TEST(Utf8, CharactersBecomeTheirCp437Bytes) {
    const std::string NoChar = "no CP437 character for ";
    const std::string Bad = "invalid UTF-8 byte: ";
    const Case cases[] = {
        {"\xE2\x95\x90\xE2\x96\x88 \xC3\x87", "\xCD\xDB \x80", ""},
        // the byte-order mark at the start goes, anywhere else it has no byte
        {"\xEF\xBB\xBFHi", "Hi", ""},
        {"\xEF\xBB\xBF" + E + "[uAB", "AB", ""},
        {"a\xEF\xBB\xBF", "a?", NoChar + "U+FEFF\n"},
        // the PC's glyphs for control bytes are text, never macros
        {"\xE2\x98\xBB\xE2\x99\xA5\xE2\x80\xBC", "\x02\x03\x13", ""},
        // one whose byte would act in a display file has none
        {"a\xE2\x97\x99"
         "b\xE2\x86\x92",
         "a?b?", NoChar + "U+25D9\n" + NoChar + "U+2192\n"},
        {"\xF0\x9F\x98\x80", "?", NoChar + "U+1F600\n"},
        // look-alikes other tools write
        {"\xCE\xB2\xE2\x84\xA6", "\xE1\xEA", ""},
        // bytes that are not UTF-8 stay as they are
        {"\xE0\x80\x80", "\xE0\x80\x80", Bad + "E0\n" + Bad + "80\n" + Bad + "80\n"},
        // past U+10FFFF
        {"\xF4\x90\x80\x80", "\xF4\x90\x80\x80", Bad + "F4\n" + Bad + "90\n" + Bad + "80\n" + Bad + "80\n"},
        {"\xED\xA0\x80x", "\xED\xA0\x80x", Bad + "ED\n" + Bad + "A0\n" + Bad + "80\n"},
        {"\xE2\x95", "\xE2\x95", Bad + "E2\n" + Bad + "95\n"},
        {"\xE2\x95" + E + "[1mx", "\xE2\x95@0F@x", Bad + "E2\n" + Bad + "95\n"},
        {"\xC0\xAF\xFF", "\xC0\xAF\xFF", Bad + "C0\n" + Bad + "AF\n" + Bad + "FF\n"},
        // a Ctrl-S or Ctrl-U takes a whole character as its code
        {"\x13\xE2\x95\x90x", "x", "invalid ^S code encountered: FFE2\n"},
        {"\x15\xC3x", "x", "invalid ^U code encountered: FFC3\n"},
        // sequences and macros are read as ever
        {E + "[1;31m\xE2\x96\x91\x02\n", "@0C@\xB0@NOSTOP@\n", Pictures},
    };
    Feeding utf8, reference;
    utf8.Utf8 = true;
    reference.Utf8 = true;
    reference.Reference = true;
    for (const auto& c : cases) {
        for (const auto& [how, got] : {std::pair{"whole", ConvertInPieces(c.in, c.in.size() + 1, utf8)},
                                       std::pair{"reference", ConvertInPieces(c.in, c.in.size() + 1, reference)},
                                       std::pair{"byte by byte", ConvertInPieces(c.in, 1, utf8)}}) {
            EXPECT_EQ(got.Display, Dos(c.display)) << how << ", input: " << c.in;
            EXPECT_EQ(got.Warnings, Dos(c.warnings)) << how << ", input: " << c.in;
        }
    }
}

// Read as bytes, a screen that looks like UTF-8 gets a note, and only then.
TEST(Utf8, AScreenThatLooksLikeUtf8IsSaidToBeOne) {
    const std::string Note = "the screen looks like UTF-8; tintcode --utf8 converts it to CP437\n";
    const Case cases[] = {
        {"\xE2\x95\x90 box", "\xE2\x95\x90 box", Note},
        {"plain text", "plain text", ""},
        {"\xCD\xCD box", "\xCD\xCD box", ""},
        {"\xE2\x95\x90 and \xCD", "\xE2\x95\x90 and \xCD", ""},
        {"cut \xE2\x95", "cut \xE2\x95", ""},
        // among long runs of plain text, where whole words are looked at
        {std::string(21, 'a') + "\xE2\x95\x90" + std::string(9, 'b'),
         std::string(21, 'a') + "\xE2\x95\x90" + std::string(9, 'b'), Note},
        {std::string(21, 'a') + "\xCD" + std::string(9, 'b'), std::string(21, 'a') + "\xCD" + std::string(9, 'b'), ""},
        {std::string(8, 'a') + "\xCD\xE2\x95\x90", std::string(8, 'a') + "\xCD\xE2\x95\x90", ""},
        // the screen's own text counts, not what the display text shows:
        // a control string, a sequence or a line end ends a character
        {"x" + E + "]0;\xE2\x95\x90\a", "x", Seq + "]\n"},
        {"\xCD" + E + "[1D\xE2\x95\x90", "\xE2\x95\x90", ""},
        {"\xC4" + E + "[1K\xB0", "\xC4\xB0", Seq + "K\n" + Moves},
        {"\xC4\n\xB0", "\xC4\n\xB0", ""},
        {"ab\xC4" + E + "[0m" + E + "[0m\xB0" + std::string(30, 'x'), "ab\xC4@07@@07@\xB0" + std::string(30, 'x'), ""},
        {"\xC4\x01\xB0", "\xC4\x01\xB0", ""},
        {"\xE2\x95\x90" + E + "[1m\xE2\x95\x90", "\xE2\x95\x90@0F@\xE2\x95\x90", Note},
        {"\xE2\x95\x90\n\xE2\x95\x90\n", "\xE2\x95\x90\n\xE2\x95\x90\n", Note},
        {"\xE2\r\x95\x90\r\n", "\xE2\x95\x90\n", Note},  // a carriage return is dropped wherever it stands
    };
    for (const auto& c : cases) Check(c);
}

TEST(CtrlCode, SingleBytesAndCopiedControls) {
    std::string copied;
    for (int b = 1; b < 0x20; ++b)
        if (std::string_view("\x02\x03\x07\x13\x15\n\r").find(static_cast<char>(b)) == std::string_view::npos)
            copied += static_cast<char>(b);
    const Case cases[] = {
        {"\x02\x03\x07\n", "@NOSTOP@@NOPAUSE@@BELL@\n", ""},
        // the ESC among them is kept apart from the next, which would act inside it
        {copied + "\n",
         copied.substr(0, copied.find('\x1b') + 1) + "@07@" + copied.substr(copied.find('\x1b') + 1) + "\n", ""},
        {std::string("\0\n", 2), std::string("\0\n", 2), ""},
        {E + E + "[2J\n", E + "@CLS@\n", ""},
        {"a" + E, "a" + E, ""},
        {E + "x\n", E + "x\n", ""},
        {std::string(57, '\x03') + "\n", Repeat("@NOPAUSE@", 57) + "\n", ""},
    };
    for (const auto& c : cases) Check(c);
}

TEST(CtrlCode, CtrlSAndCtrlUTables) {
    const struct {
        char intro;
        int code;
        const char* token;  // nullptr: invalid, with the warning showing code in hex
        const char* hex;
    } rows[] = {
        {'\x13', 0x02, "@TIME@", ""},   {'\x13', 0x03, "@NODE@", ""},   {'\x13', 0x04, "@DATE@", ""},
        {'\x13', 0x05, "@BBS@", ""},    {'\x13', 0x06, "@TFILE@", ""},  {'\x13', 0x07, nullptr, "7"},
        {'\x13', 0x08, nullptr, "8"},   {'\x13', 0x09, nullptr, "9"},   {'\x13', 0x0A, nullptr, "A"},
        {'\x13', 0x0B, nullptr, "B"},   {'\x13', 0x0C, "@PREVON@", ""}, {'\x13', 0x0E, "@TMSG@", ""},
        {'\x13', 0x0F, nullptr, "F"},   {'\x13', 0x10, "@PAUSE@", ""},  {'\x13', 0x11, nullptr, "11"},
        {'\x13', 0x12, nullptr, "12"},  {'\x13', 0x13, "@SYSOP@", ""},  {'\x13', 0x14, "@TCALLS@", ""},
        {'\x13', 0x15, "@TUSER@", ""},  {'\x13', 0x16, "@VER@", ""},    {'\x13', 0x17, nullptr, "17"},
        {'\x15', 0x01, nullptr, "1"},   {'\x15', 0x02, "@BDATE@", ""},  {'\x15', 0x03, "@CPU@", ""},
        {'\x15', 0x04, "@CALLS@", ""},  {'\x15', 0x05, "@LEFT@", ""},   {'\x15', 0x06, "@FROM@", ""},
        {'\x15', 0x07, "@UPK@", ""},    {'\x15', 0x08, "@DOWNK@", ""},  {'\x15', 0x09, nullptr, "9"},
        {'\x15', 0x0A, "@DOWNS@", ""},  {'\x15', 0x0B, "@FIRST@", ""},  {'\x15', 0x0C, "@LASTON@", ""},
        {'\x15', 0x0E, "@USER@", ""},   {'\x15', 0x0F, "@UPS@", ""},    {'\x15', 0x10, "@PHONE@", ""},
        {'\x15', 0x11, "@MEMO@", ""},   {'\x15', 0x12, "@MAXDL@", ""},  {'\x15', 0x13, "@SINCE@", ""},
        {'\x15', 0x14, "@TIMEON@", ""}, {'\x15', 0x15, nullptr, "15"},  {'\x15', 0x16, "@LASTNEW@", ""},
        {'\x15', 0x17, "@SEC@", ""},    {'\x15', 0x18, nullptr, "18"},
    };
    for (const auto& r : rows) {
        // the code byte is consumed either way, a line feed too
        const std::string in = std::string("<") + r.intro + static_cast<char>(r.code) + ">\n";
        const std::string warning =
            std::string(r.intro == '\x13' ? "invalid ^S code encountered: " : "invalid ^U code encountered: ") + r.hex +
            "\n";
        Check({in, std::string("<") + (r.token ? r.token : "") + ">\n", r.token ? "" : warning});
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
        {std::string("\x13\0\n", 3), "\n", "invalid ^S code encountered: 0\n"},
        {"\x13" + E + "[1m\n", "[1m\n", "invalid ^S code encountered: 1B\n"},
        {"\x13\tx\n", "x\n", "invalid ^S code encountered: 9\n"},
        {"\x13\x13\x13\x15\x15\x13\n", "@SYSOP@@TUSER@@SINCE@\n", ""},
        // a carriage return is dropped before the code byte is taken
        {"\x15\r\x0e\n", "@USER@\n", ""},
        // the pair at the very end of a last line: its code byte reads as NUL
        {"ab\x13", "ab", "invalid ^S code encountered: 0\n"},
        {"ab\x15", "ab", "invalid ^U code encountered: 0\n"},
        // Ctrl-U then the line feed: @DOWNS@ and no line break, but the
        // line still counts, so row 3 is the next line
        {"a\x15\nb\n", "a@DOWNS@b\n", ""},
        {"a\x15\nb" + E + "[3Hc\n", "a@DOWNS@b\nc\n", ""},
        {"a\x13\nb\n", "ab\n", "invalid ^S code encountered: A\n"},
    };
    for (const auto& c : cases) Check(c);
}

// Fed one block at a time, the converter must give what it gives for the
// whole text, wherever the blocks are cut.
// --glyphs: the four macro bytes are pictures, copied as characters.
TEST(CtrlCode, GlyphsAreCopiedAsCharacters) {
    const Case cases[] = {
        {"\x02\x03\x13\x15\n", "\x02\x03\x13\x15\n", ""},
        {"(\x03) \x15\n", "(\x03) \x15\n", ""},
        // no pair is read: the byte after a Ctrl-S or Ctrl-U is its own
        {"\x15\x0e\x13\x02", "\x15\x0e\x13\x02", ""},
        {"\x13\nX", "\x13\nX", ""},
        {"\x15\x41\x13\xB3", "\x15\x41\x13\xB3", ""},
        // the bell still beeps, and draws nothing
        {"\x03\x07\x03", "\x03@BELL@\x03", ""},
        // a picture is a character: cursor back takes it back, a token it is not
        {"AB" + E + "[D\x03", "A\x03", ""},
        {"\x03\x03" + E + "[DX", "\x03X", ""},
        // kept apart from a copied ESC, as every control byte is
        {E + "\x03", E + "@07@\x03", ""},
        // and no hint
        {E + "[5C\x03", "@07@     @07@\x03", ""},
        {"\xDB\x03\xDB", "\xDB\x03\xDB", ""},
    };
    Feeding glyphs;
    glyphs.Glyphs = true;
    for (const auto& c : cases) Check(c, glyphs);
    // Read as UTF-8, characters are what they were: a look-alike of a
    // picture is its byte, and the bytes themselves stay.
    glyphs.Utf8 = true;
    Check({"\xE2\x99\xA5\x03\xE2\x96\x88\x15", "\x03\x03\xDB\x15", ""}, glyphs);
}

// Without --glyphs, a macro byte where art draws a picture gets the hint:
// straight after a cursor move or positioning (colour codes aside), or
// between two drawing characters.
TEST(CtrlCode, MacroBytesWhereArtDrawsPicturesGetTheHint) {
    const std::string Fwd5 = "@07@     @07@";
    const Case cases[] = {
        {E + "[5C\x03", Fwd5 + "@NOPAUSE@", Pictures},
        {"x" + E + "[2;3H\x02", "x\n@07@  @07@@NOSTOP@", Pictures},
        {"abc" + E + "[2D\x03", "a@NOPAUSE@", Pictures},
        {E + "[5C" + E + "[1;31m\x03", Fwd5 + "@0C@@NOPAUSE@", Pictures},
        {E + "[5C\x15\x0e", Fwd5 + "@USER@", Pictures},
        {E + "[A\x03", "@NOPAUSE@", Param + "A\n" + Moves + Pictures},
        {"\xDB\x03\xDB", "\xDB@NOPAUSE@\xDB", Pictures},
        {"\xB0\x02\r\xB2", "\xB0@NOSTOP@\xB2", Pictures},
        {"\xB1\x15\xB1", "\xB1", "invalid ^U code encountered: FFB1\n" + Pictures},
        // elsewhere: not straight after the move, not between two, not among characters
        {E + "[5CA \x03", Fwd5 + "A @NOPAUSE@", ""},
        {E + "[5C" + E + "[1;31m" + E + "[1mA \x03", Fwd5 + "@0C@@0C@A @NOPAUSE@", ""},
        {E + "[2J\x03", "@CLS@@NOPAUSE@", ""},
        {E + "[5C\x07", Fwd5 + "@BELL@", ""},
        {"\xDB \x03 \xDB", "\xDB @NOPAUSE@ \xDB", ""},
        {"\xDB\x15\x0e\xDB", "\xDB@USER@\xDB", ""},
        // once, however many
        {E + "[C\x03" + E + "[C\x03", "@07@ @07@@NOPAUSE@@07@ @07@@NOPAUSE@", Pictures},
        // a move remembered from before is a move too
        {"x" + E + "[C y" + E + "[C\x03", "x@07@ @07@ y@07@ @07@@NOPAUSE@", Pictures},
    };
    for (const auto& c : cases) Check(c);
    // Read as UTF-8: the drawing characters are those the display file gets.
    Feeding utf8;
    utf8.Utf8 = true;
    Check({"\xE2\x96\x88\x03\xE2\x96\x88", "\xDB@NOPAUSE@\xDB", Pictures}, utf8);
    Check({"\xE2\x96\x88\x03x", "\xDB@NOPAUSE@x", Pictures}, utf8);
    Check({"\xE2\x96\x88 \x03 x", "\xDB @NOPAUSE@ x", ""}, utf8);
}

// Ctrl-B or Ctrl-C among characters, as art draws a heart in a word: next
// to a character other than a space, or to another of them, colour codes
// between aside. Before the first character on a page one never counts, as
// a board puts them at a screen's start.
TEST(CtrlCode, MacroBytesAmongCharactersGetTheHint) {
    const Case cases[] = {
        {"ANSi\x03LOVE", "ANSi@NOPAUSE@LOVE", Pictures},
        // a character after it counts though a cursor back takes it back
        {"ANSi \x03L" + E + "[D \n", "ANSi @NOPAUSE@ \n", Pictures},
        {"ANSi" + E + "[31m\x03" + E + "[0mLOVE", "ANSi@04@@NOPAUSE@@07@LOVE", Pictures},
        {"I " + Repeat("\x03", 7) + " U", "I " + Repeat("@NOPAUSE@", 7) + " U", Pictures},
        {"Hi\r\n \x02X", "Hi\n @NOSTOP@X", Pictures},  // a character after it
        {"Hi\r\n \x02" + E + "[1mX", "Hi\n @NOSTOP@@0F@X", Pictures},
        {"Hi\r\n \x02", "Hi\n @NOSTOP@", ""},
        {"Hi\r\n \x02\r\nX", "Hi\n @NOSTOP@\nX", ""},
        {"Hi\r\n \x02" + E + "[CX", "Hi\n @NOSTOP@@07@ @07@X", ""},  // the move leaves a blank between
        {"Hi\r\nX\x03 \r\n", "Hi\nX@NOPAUSE@ \n", Pictures},         // a character before it
        {"Hi \x03 there", "Hi @NOPAUSE@ there", ""},
        // ... and the first after it is what counts
        {"Hi\r\n \x02 " + E + "[DX", "Hi\n @NOSTOP@X", ""},
        {"Hi\x15\x0eX\x07Y", "Hi@USER@X@BELL@Y", ""},  // only Ctrl-B and Ctrl-C
        // a board's tokens at the start of a screen or of a page
        {"\x02\x03Welcome", "@NOSTOP@@NOPAUSE@Welcome", ""},
        {E + "[1;33m\x03Welcome\r\n", "@0E@@NOPAUSE@Welcome\n", ""},
        {"Hi" + E + "[2J\x03Welcome", "Hi@CLS@@NOPAUSE@Welcome", ""},
        {"Hi\r\n\x03Welcome", "Hi\n@NOPAUSE@Welcome", Pictures},
        {"\xDB\x03\n\xDB", "\xDB@NOPAUSE@\n\xDB", Pictures},
        {"\xE0\x03\xE0", "\xE0@NOPAUSE@\xE0", Pictures},
    };
    for (const auto& c : cases) Check(c);
}

// An m sequence the default conversion warns about and drops the rest of:
// when --render would read it to another colour, the hint says so.
TEST(EscSeq, ColoursOnlyRenderFollowsGetTheHint) {
    const Case cases[] = {
        {E + "[44;97mA" + E + "[24;47;90mB", "@1F@AB", Param + "2\n" + Colours},
        {E + "[1;31mA" + E + "[22mB", "@0C@AB", Param + "2\n" + Colours},
        {E + "[5;31mA" + E + "[25mB", "@84@AB", Param + "2\n" + Colours},
        {E + "[0;1;44;4;31mX", "X", Param + "4\n" + Colours},
        {E + "[7;1;4;4;4mX", "X", Param + "7\n" + Colours},
        {E + "[38:5:196mX", "X", Param + "3\n" + Colours},
        {E + "[;31mX", "X", Param + ";\n" + Colours},
        // --render reads the same: no hint
        {E + "[4mA", "A", Param + "4\n"},
        {E + "[22mA", "A", Param + "2\n"},
        {E + "[1;31mA" + E + "[1;4mB", "@0C@AB", Param + "4\n"},
        // ... but a warned sequence writes no colour code: the display file
        // shows what follows in the colour before it
        {E + "[1;2mA", "A", Param + "2\n" + Colours},
        {E + "[0;1;44;31;4m" + E + "[0CX", "@07@@1C@X", Param + "4\n" + Colours},
        {E + "[5;25mA" + E + "[CB", "A@07@ @87@B", Param + "2\n" + Colours},
        {E + "[?5mX", "X", Param + "?\n"},
        {E + "[1;31mA" + E + "[3;22mB", "@0C@AB", Param + "3\n" + Colours},
        // only a warned m sequence is asked about
        {E + "[7Ax", "x", Param + "7\n" + Moves},
        {E + "[7", "", ""},
    };
    for (const auto& c : cases) Check(c);
}

// An art editor's own 24-bit colour, ESC[1;R;G;Bt and ESC[0;R;G;Bt: the
// warnings stay, and the colour hint comes, not the cursor's; any other t
// sequence is warned about as ever.
TEST(EscSeq, AnArtEditorsTrueColourGetsTheColourHint) {
    const Case cases[] = {
        {E + "[1;255;255;85tX", "X", Param + "2\n" + Colours},
        {E + "[0;0;0;170tX", "X", Param + "1\n" + Colours},
        {E + "[31m" + E + "[1;170;0;0tX" + E + "[0;85;85;255tY", "@04@XY", Param + "1\n" + Param + "8\n" + Colours},
        {Repeat(E + "[1;0;0;0t", 3) + "X", "X", Repeat(Seq + "t\n", 3) + Colours},
        {E + "[1;256;0;0tX", "X", Param + "2\n" + Moves},
        {E + "[2;0;0;0tX", "X", Param + "2\n" + Moves},
        {E + "[1;0;0tX", "X", Seq + "t\n" + Moves},
        {E + "[1;0;0;0;0tX", "X", Seq + "t\n" + Moves},
        {E + "[1;0;;0tX", "X", Param + ";\n" + Moves},
    };
    for (const auto& c : cases) Check(c);
}

// A sequence met again gives again what it gave the first time, from the
// colour and bold it meets: those up to sixteen bytes long after the
// bracket, the final byte included; longer ones, read whole or a byte at a
// time; and those that warn, with the same warnings in the same order and
// the same hints, up to two warnings (more are read again each time).
TEST(EscSeq, SequencesMetAgainDoWhatTheyDidAndWarnAgain) {
    const std::string bold4 = E + "[44;40;44;31m";  // bright from Bold before it
    const std::string brown = "38;2;170;85;0m";
    const Case cases[] = {
        {bold4 + "A" + E + "[0mB" + bold4 + "C" + E + "[1mD" + bold4 + "E", "@14@A@07@B@14@C@1C@D@1C@E", ""},
        // ten bytes; sixteen, a whole key; seventeen, past it
        {Repeat(E + "[0;1;30;47mA" + E + "[0;1;30;46mA" + E + "[0;" + brown + "B" + E + "[00;" + brown + "C", 2),
         Repeat("@78@A@38@A@06@B@06@C", 2), ""},
        // thirty bytes before the final byte, and thirty-two
        {Repeat(E + "[" + Repeat("0;", 14) + "32mA" + E + "[" + Repeat("0;", 15) + "33mB", 2), Repeat("@02@A@06@B", 2),
         ""},
        // an art editor's 24-bit colour, which only --render follows, and
        // another t sequence
        {"a" + E + "[1;255;0;0tb" + E + "[1;255;0;0tc" + E + "[0;32;44td" + E + "[0;32;44te", "abcde",
         Param + "2\n" + Param + "2\n" + Seq + "t\n" + Seq + "t\n" + Moves + Colours},
        // cursor up, a move: a macro byte after it may be a picture
        {"x" + E + "[1Ay" + E + "[1A\x02", "xy@NOSTOP@", Seq + "A\n" + Seq + "A\n" + Moves + Pictures},
        // a warned colour sequence that writes its code, and one that changes
        // the colour without one
        {E + "[1:31mA" + E + "[0mB" + E + "[1:31mC", "@0C@A@07@B@0C@C", Seq + ":\n" + Seq + ":\n" + Colours},
        {Repeat(E + "[1;99;32mA" + E + "[34mB" + E + "[0m", 2), "A@09@B@07@A@09@B@07@",
         Param + "9\n" + Param + "9\n" + Colours},
        // --render reads it as the display file does from green, not from grey
        {E + "[32mA" + E + "[99;32mB" + E + "[0mC" + E + "[99;32mD", "@02@AB@07@CD",
         Param + "9\n" + Param + "9\n" + Colours},
        {E + "[32mA" + E + "[99;32mB" + E + "[32mC" + E + "[99;32mD", "@02@AB@02@CD", Param + "9\n" + Param + "9\n"},
        // two warnings, and three
        {E + "[1:2mA" + E + "[1:2mB" + E + "[CC", "AB@07@ @0F@C", Repeat(Seq + ":\n" + Param + "2\n", 2) + Colours},
        {Repeat(E + "[1:1:1:31mA" + E + "[0m", 2), "@0C@A@07@@0C@A@07@", Repeat(Repeat(Seq + ":\n", 3), 2) + Colours},
        // save and restore cursor, which depend on what stands around them
        {"a" + E + "[s" + E + "[32mb" + E + "[s\nc" + E + "[sd", "a@02@bcd", Param + "s\n" + Param + "s\n" + Moves},
        {"X\n\r" + E + "[uY" + E + "[uZ\r\r\n" + E + "[u", "X\nYZ\n", Param + "u\n" + Moves},
    };
    for (const auto& c : cases) Check(c);
}

// The fast route takes a screen in blocks of 64 bytes, from stop to stop;
// the table rows above are too short to reach them. Screens made at random
// of the pieces real art is made of, long enough for many blocks and for
// every sequence to come again: the converter as the programs run it (and
// with little room for waiting output) gives what the scanner alone gives,
// each way of finding the stops that the machine can run.
struct FastRoute : testing::TestWithParam<ScanPath> {};

// The converter whose fast route finds its stops by scans, fed piece bytes
// at a time, with outHighWater bytes of room for waiting output (and half
// of it for warnings) unless it is 0.
Conversion ScannedInPieces(std::string_view text, std::size_t piece, ScanPath scans, bool utf8, bool glyphs,
                           std::size_t outHighWater) {
    Converter c;
    StartConversion(c, utf8, glyphs);
    c.Scans = scans;
    if (outHighWater > 0) {
        c.OutHighWater = outHighWater;
        c.MsgHighWater = outHighWater / 2;
    }
    Conversion got;
    auto take = [&got](std::string_view d, std::string_view w) {
        got.Display += d;
        AppendLines(got.Warnings, w);
    };
    for (std::size_t at = 0; at < text.size(); at += piece) Feed(c, text.substr(at, piece), take);
    EndConversion(c);
    TakeOutput(c, take);
    return got;
}

TEST_P(FastRoute, GivesTheReferenceOnLongScreens) {
    if (!CanScan(GetParam())) GTEST_SKIP() << "this machine cannot run this way of scanning";
    const std::string pieces[] = {
        E + "[0m",
        E + "[1;31m",
        E + "[44m",
        E + "[0;1;30;47m",
        E + "[38;5;196m",
        E + "[0;38;2;170;85;0m",
        E + "[C",
        E + "[5C",
        E + "[0C",
        E + "[12C",
        E + "[;C",
        E + "[40C",
        E + "[3D",
        E + "[D",
        E + "[2J",
        E + "[s",
        E + "[s\n",
        E + "[u",
        E + "[3;5H",
        E + "[7H",
        E + "[1A",
        E + "[99;32m",
        E + "[1:31m",
        E + "[7m",
        E + "[1;255;0;0t",
        E + "(B",
        E,
        "\n",
        "\r\n",
        "\r",
        "\x02",
        "\x03",
        "\x13"
        "A",
        "\x15"
        "B",
        "\xe2\x94\x80",
        "\xdb\xdb",
        "@",
        " ",
        // a move along the first row of a new page: whether the row has a
        // character yet decides what the positioning does
        E + "[2J" + E + "[5C" + E + "[1;9H",
        E + "[2J" + E + "[0C" + E + "[1;9H",
    };
    std::mt19937 rng(40);
    for (int round = 0; round < 6; ++round) {
        std::string screen;
        while (screen.size() < 20000) {
            const std::size_t text = rng() % 4 == 0 ? rng() % 70 : rng() % 6;
            for (std::size_t i = 0; i < text; ++i)
                screen += static_cast<char>(rng() % 2 ? 'a' + rng() % 26 : 0xB0 + rng() % 32);
            screen += pieces[rng() % std::size(pieces)];
        }
        for (const bool utf8 : {false, true})
            for (const bool glyphs : {false, true}) {
                Feeding reference;
                reference.Reference = true;
                reference.Utf8 = utf8;
                reference.Glyphs = glyphs;
                const Conversion want = ConvertInPieces(screen, screen.size(), reference);
                const Conversion got[] = {ScannedInPieces(screen, screen.size(), GetParam(), utf8, glyphs, 0),
                                          ScannedInPieces(screen, 3000, GetParam(), utf8, glyphs, 100)};
                for (const Conversion& g : got) {
                    EXPECT_EQ(g.Display, want.Display)
                        << "round " << round << (utf8 ? ", utf8" : "") << (glyphs ? ", glyphs" : "");
                    EXPECT_EQ(g.Warnings, want.Warnings) << "round " << round;
                }
            }
    }
}

INSTANTIATE_TEST_SUITE_P(EachScan, FastRoute, testing::Values(ScanPath::Words, ScanPath::Sse2, ScanPath::Avx2),
                         [](const testing::TestParamInfo<ScanPath>& info) {
                             return std::string(info.param == ScanPath::Words  ? "Words"
                                                : info.param == ScanPath::Sse2 ? "Sse2"
                                                                               : "Avx2");
                         });

TEST(ConvertBlock, SameResultWherevereTheBlocksEnd) {
    const std::string screens[] = {
        "AB" + E + "[s\r\n" + E + "[uCD\r\n" + E + "[1;44mX" + E +
            "[3D\x13"
            "A\x15\x0e\r\nlast" +
            E + "[s\r\n",
        E + "[5;10Hx" + E + "[38;5;196m" + E + "[48;2;1;2;3my" + E + "[1;2;3m" + E + "[?25h" + E + "[1\r;33m",
        "@" + E + "[0mCat" + E + "[2J" + E + "[12C" + E + "[7;\nb" + E + "[s" + E + E + "[u" + E,
    };
    for (const auto& screen : screens) {
        const Conversion whole = ConvertText(screen);
        for (std::size_t piece : {1u, 2u, 3u, 5u}) {
            const Conversion got = ConvertInPieces(screen, piece);
            EXPECT_EQ(got.Display, whole.Display) << piece << ": " << screen;
            EXPECT_EQ(got.Warnings, whole.Warnings) << piece << ": " << screen;
        }
    }
}

// Output goes out while a long line is still being built; a cursor back
// still reaches far enough behind.
TEST(ConvertBlock, CursorBackReachesAWindowBehindWhereverTheBlocksEnd) {
    // 100,000 bytes, then 99,000 bytes of cursor back: it stops 64 KiB
    // behind the furthest end, and goes no further after more text.
    const std::string screen =
        std::string(100000, 'x') + Repeat(E + "[99D", 1000) + "Y" + Repeat(E + "[99D", 10) + "Z\n";
    const std::string want = std::string(100000 - 65536, 'x') + "Z\r\n";
    EXPECT_EQ(ConvertText(screen).Display, want);
    for (std::size_t piece : {7u, 4096u}) EXPECT_EQ(ConvertInPieces(screen, piece).Display, want) << piece;
}

// Cursor back steps over colour codes however many the line holds, as the
// converter forgets those it can no longer reach.
TEST(ConvertBlock, CursorBackStepsOverTheCodesOfALongLine) {
    const std::string pair = "x" + E + "[31my" + E + "[32m";
    const std::string kept = "x@04@y@02@";
    // 99 characters back: 49 pairs and a y; 81 times that, 40 KB of output
    Check({Repeat(pair, 30000) + E + "[99DZ", Repeat(kept, 29950) + "x@04@@02@" + Repeat("@04@@02@", 49) + "Z", ""});
    Check({Repeat(pair, 30000) + Repeat(E + "[99D", 81) + "Z",
           Repeat(kept, 30000 - 4010) + "x@04@@02@" + Repeat("@04@@02@", 4009) + "Z", ""});
    Check({Repeat(pair, 30000) + "\n" + pair + E + "[9DZ", Repeat(kept, 30000) + "\n@04@@02@Z", ""});
}

TEST(ConvertBlock, LongLinesLeaveLittleWaiting) {
    Converter c;
    StartConversion(c);
    std::size_t given = 0, most = 0;
    auto take = [&](std::string_view d, std::string_view) {
        given += d.size();
        most = std::max(most, c.Pend.Out.Size);  // all that waited, before the final bytes go
    };
    const std::string run = Repeat(E + "[\x7F\x7F"
                                       "C",
                                   10000);  // 8.7 MB of spaces on one line
    Feed(c, run, take);
    EXPECT_LT(most, std::size_t{1} << 20);
    const std::string back = "X" + Repeat(E + "[99D", 600) + "Y";  // 59,400 bytes back
    Feed(c, back, take);
    EndConversion(c);
    TakeOutput(c, take);
    EXPECT_EQ(given, 10000u * 877 + 1 - 59400 + 1);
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
        const Conversion whole = ConvertText(screen.substr(0, screen.find('\x1A')));
        for (std::size_t limit : {1u, 2u, 7u, 1u << 20}) {
            std::string in, out, msg;
            const int fi = MakeTempFile("tint-in-", in), fo = MakeTempFile("tint-out-", out),
                      fm = MakeTempFile("tint-msg-", msg);
            ASSERT_EQ(write(fi, screen.data(), screen.size()), static_cast<ssize_t>(screen.size()));
            lseek(fi, 0, SEEK_SET);
            TextReader r(fi, BlockBytes{3});
            r.ReadLimit = limit;
            TextWriter display(fo, BlockBytes{5}), messages(fm, BlockBytes{5});
            MessageSink sink{&messages, {}};
            EXPECT_EQ(ConvertStream(r, display, sink), ReadStatus::End);
            EXPECT_TRUE(FlushText(display) && FlushText(messages));
            auto contents = [](int fd) {
                std::string s(static_cast<std::size_t>(lseek(fd, 0, SEEK_END)), '\0');
                EXPECT_EQ(ReadAt(fd, s.data(), s.size(), 0).Bytes, s.size());
                return s;
            };
            EXPECT_EQ(contents(fo), whole.Display) << limit;
            EXPECT_EQ(contents(fm), whole.Warnings) << limit;
            for (int fd : {fi, fo, fm}) close(fd);
            for (const std::string* p : {&in, &out, &msg}) unlink(p->c_str());
        }
    }
}

TEST(ConvertStream, StopsReadingWhenTheDisplayFileCannotBeWritten) {
    std::string in;
    const int fi = MakeTempFile("tint-in-", in);
    const std::string lines = [] {
        std::string s;
        for (int i = 0; i < 200000; ++i) s += "a line of text\r\n";
        return s;
    }();
    ASSERT_EQ(write(fi, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    lseek(fi, 0, SEEK_SET);
    const int full = open("/dev/full", O_WRONLY);
    const int null = open("/dev/null", O_WRONLY);
    TextReader r(fi, BlockBytes{4096});
    TextWriter display(full, BlockBytes{4096}), messages(null);
    MessageSink sink{&messages, {}};
    ConvertStream(r, display, sink);
    EXPECT_EQ(display.Error, ENOSPC);
    EXPECT_LT(lseek(fi, 0, SEEK_CUR), static_cast<off_t>(lines.size()) / 10);  // gave up early
    for (int fd : {fi, full, null}) close(fd);
    unlink(in.c_str());
}

// A conversion gives each message as a record of its kind and text; the
// sink makes it a line (CR LF) where it writes it, counts the warnings of
// --each by their text and tells the hints by their kind.
TEST(Messages, RecordsBecomeLinesWhereTheyAreWritten) {
    const std::string longText(300, 'x');  // longer than one byte's count
    ByteBuf msgs;
    PutWarning(msgs, "invalid ESC sequence: ", "[");
    PutWarning(msgs, longText, "!");
    PutWarning(msgs, "invalid ESC sequence: ", "[");
    PutHint(msgs, GlyphsHint);
    std::string lines;
    AppendLines(lines, View(msgs));
    EXPECT_EQ(lines, "invalid ESC sequence: [\r\n" + longText + "!\r\ninvalid ESC sequence: [\r\n" +
                         std::string(GlyphsHint) + "\r\n");
    const struct {
        std::string_view Prefix;
        bool Quiet;
        std::string Want;
    } sinks[] = {
        {"", false, lines},
        {"", true, std::string(GlyphsHint) + "\r\n"},
        {"A: ", false,
         "A: invalid ESC sequence: [ (2 times)\r\nA: " + longText + "!\r\nA: " + std::string(GlyphsHint) + "\r\n"},
        {"A: ", true, "A: " + std::string(GlyphsHint) + "\r\n"},
    };
    for (const auto& s : sinks) {
        std::string path;
        const int fd = MakeTempFile("tint-msg-", path);
        TextWriter out(fd);
        MessageSink sink{&out, s.Prefix, s.Quiet};
        PutMessages(sink, View(msgs));
        EndMessages(sink);
        ASSERT_TRUE(FlushText(out));
        std::string got(4096, '\0');
        got.resize(ReadAt(fd, got.data(), got.size(), 0).Bytes);
        EXPECT_EQ(got, s.Want) << s.Prefix << s.Quiet;
        EXPECT_EQ(sink.Lines, 4u);
        EXPECT_EQ(sink.Hints, 1u);
        close(fd);
        unlink(path.c_str());
    }
}

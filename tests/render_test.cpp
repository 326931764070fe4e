// --render: the screen drawn on a grid, then written as what it shows.
#include <gtest/gtest.h>

#include <unistd.h>
#include <span>
#include <string>
#include <thread>

#include "conversions.h"
#include "convert.h"
#include "display.h"
#include "dostext.h"
#include "drawncolor.h"
#include "render.h"
#include "render_pieces.h"
#include "sauce.h"
#include "system.h"
#include "testfiles.h"
#include "textfile.h"

using namespace tint;

namespace {

struct Case {
    std::string in;        // screen bytes as the reader gives them, CRs kept
    std::string display;   // display-file text, before the CR LF rule
    std::string warnings;  // warning lines
};

// Each case goes three ways, which must all give what it says: whole, as
// the program draws it; with no fast path; and fed one byte at a time.
void Check(const Case& c, const ConvertOptions& size = {}) {
    const struct {
        const char* how;
        Conversion got;
    } routes[] = {
        {"whole", RenderText(c.in, size)},
        {"reference", RenderInPieces(c.in, c.in.size() + 1, size, 0, 0, true)},
        {"byte by byte", RenderInPieces(c.in, 1, size)},
    };
    for (const auto& r : routes) {
        EXPECT_EQ(r.got.Display, Dos(c.display)) << r.how << ", input: " << c.in;
        EXPECT_EQ(r.got.Warnings, Dos(c.warnings)) << r.how << ", input: " << c.in;
    }
}

const std::string E = "\x1b";
const std::string PW = "invalid parameter in ESC sequence: ";
const std::string Seq = "invalid ESC sequence: ";
// The hint after the warnings when a macro byte may be a picture.
const std::string Pictures = "this screen may draw control bytes as pictures: tintcode --glyphs keeps them\n";

std::string Cursor(int row, int col) {
    return "the cursor's last place (row " + std::to_string(row) + ", column " + std::to_string(col) +
           ") cannot be carried\n";
}
std::string Sp(int n) { return std::string(static_cast<std::size_t>(n), ' '); }
std::string Repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}
// Bytes that draw nothing, enough of them after a case for the drawing
// loop to take all that comes before them.
const std::string FastTail = Repeat(E + "[s", 11);

}  // namespace

TEST(Render, TextAndControls) {
    const Case cases[] = {
        {"Hello", "Hello", ""},
        {"Hello\r\n", "Hello\n", ""},
        {"Hello\n", "Hello\n", ""},  // a line feed goes to column 1
        {"", "", ""},
        {"abc\rX", "Xbc", Cursor(1, 2)},
        {"AB\bC", "AC", ""},
        {"A\tB", "A" + Sp(7) + "B", ""},
        {std::string("A\0B", 3), "A B", ""},           // NUL goes in as a space
        {"\x01\x18\x7f\x0e", "\x01\x18\x7f\x0e", ""},  // glyphs, CAN included
        {"\n\n", "\n\n", ""},
        // writing the last column wraps at once
        {std::string(80, 'a') + "b", std::string(80, 'a') + "b", ""},
        {std::string(81, 'a') + "\r\nb", std::string(81, 'a') + "\nb", ""},
    };
    for (const auto& c : cases) Check(c);
}

TEST(Render, CursorMovesAndPositioning) {
    const Case cases[] = {
        // cursor up to fill column 80 without wrapping
        {"X\r\n" + E + "[A" + E + "[79CZ", "X" + Sp(78) + "Z", ""},
        // positioning back up to a row drawn before
        {E + "[3;1HABC" + E + "[1;5HUP", Sp(4) + "UP\n\nABC", Cursor(1, 7)},
        {E + "[1;3HA" + E + "[1;10HB", "  A" + Sp(6) + "B", ""},
        {E + "[5C" + E + "[2Dx", "   x", ""},
        {"abc" + E + "[9Dx" + E + "[Cy", "xby", ""},
        {"a" + E + "[2Eb" + E + "[Fc", "a\nc\nb", Cursor(2, 2)},
        {E + "[5Gx" + E + "[0Gy", "y   x", Cursor(1, 2)},
        {E + "[3dx" + E + "[dy", " y\n\nx", Cursor(1, 3)},
        {E + "[99Cx", Sp(79) + "x", ""},  // to the last column, then it wraps
        {E + "[9Bx", "\n\n\n\n\n\n\n\n\nx", ""},
        {E + "[30Bx", Repeat("\n", 24) + "x", ""},     // stops at the last row
        {E + "[30;2Hx", Repeat("\n", 29) + " x", ""},  // grows the grid
        {E + "[;H" + E + "[0;0fx", "x", ""},
        {E + "[2:3;5Hx", "    x", PW + "2\n"},  // sub-parameters only in colour sequences
        // save and restore, both ways
        {"AB" + E + "[s\r\nCD" + E + "[uX", "ABX\nCD", Cursor(1, 4)},
        {"AB" + E + "7\r\nCD" + E + "8X", "ABX\nCD", Cursor(1, 4)},
        // wrapping off and on again
        {E + "[?7l" + std::string(85, 'a') + "b", std::string(79, 'a') + "b", Cursor(1, 80)},
        {E + "[=7l" + std::string(80, 'a') + E + "[=7hb", std::string(79, 'a') + "b", ""},
    };
    for (const auto& c : cases) Check(c);
}

TEST(Render, Erasing) {
    const Case cases[] = {
        {"ABCDEF" + E + "[3D" + E + "[K", "ABC", ""},
        {"ABCDEF" + E + "[3D" + E + "[1K", "    EF", Cursor(1, 4)},
        {"ABCDEF" + E + "[2K", Sp(6), ""},  // spaces carry the cursor
        {"AB\r\nCD" + E + "[1;2H" + E + "[J", "A", ""},
        {"AB\r\nCD" + E + "[1J", "\n  ", ""},
        {"AB\r\nCD" + E + "[3J", "AB\nCD", ""},
        {"ABCDE" + E + "[1;2H" + E + "[2X" + E + "[1;6H", "A  DE", ""},
        // an erased cell takes the drawn colour
        {"AB" + E + "[44m" + E + "[1;1H" + E + "[K" + E + "[0m", "@17@" + Sp(80) + "@07@", Cursor(1, 1)},
        {"AB" + E + "[44m" + E + "[1;1H" + E + "[2X" + E + "[0m", "@17@  @07@", Cursor(1, 1)},
        // ESC[2J writes the grid, then the colour of the clear, @CLS@, and homes
        {"AB" + E + "[44m" + E + "[2JC", "AB@17@@CLS@C", ""},
        {E + "[2J" + E + "[1;30HTitle", "@CLS@" + Sp(29) + "Title", ""},
        {E + "[44m" + E + "[2J" + E + "[0m" + E + "[1;5HA", "@17@@CLS@    @07@A", ""},
        // the new page's blank is the clear's colour: a space in it ends no row
        {E + "[44m" + E + "[2J" + E + "[1;44;33mA " + E + "[0m", "@17@@CLS@@1E@A @07@", ""},
        {E + "[44m" + E + "[2JA\r\n\r\n", "@17@@CLS@A\n\n", ""},
    };
    for (const auto& c : cases) Check(c);
}

TEST(Render, Colours) {
    const Case cases[] = {
        {E + "[24;44;31;53mX", "@14@X", PW + "2\n" + PW + "5\n"},
        {E + "[31;7mX", "@40@X", ""},
        {E + "[1;7mX", "@78@X", ""},
        {E + "[1;5;7mX", "@F8@X", ""},
        {E + "[31;7mA" + E + "[27mB", "@40@A@04@B", ""},
        {E + "[1;5m" + E + "[22;25mX", "X", ""},
        {E + "[6mX", "@87@X", ""},
        {E + "[5mA" + E + "[25m B", "@87@A@07@ B", ""},   // a space shows its blink
        {E + "[44mA" + E + "[34m B", "@17@A @11@B", ""},  // but no foreground
        {E + "[90mA" + E + "[32mB", "@08@A@02@B", ""},
        {E + "[1;90m" + E + "[32mX", "@0A@X", ""},
        {E + "[39;49;100mX", "X", ""},  // a bright background draws dark without iCE
        {E + "[107mX", "@77@X", ""},
        {E + "[8mX" + E + "[28mY", "@00@X@07@Y", ""},
        {E + "[44;8mX", "@11@X", ""},
        {E + "[mX", "X", ""},
        {E + "[38;5;196mX", "@04@X", ""},
        // bold brightens the eight, not the nearest of a palette colour
        {E + "[1;38;5;1mX" + E + "[31mY", "@04@X@0C@Y", ""},
        {E + "[38;2;170;0;0;1mX", "@04@X", ""},
        {E + "[48;5;21mX", "@17@X", ""},
        {E + "[38:5:9mX", "@0C@X", ""},
        {E + "[38:2:255:255:85mX", "@0E@X", ""},
        {E + "[38:2:0:255:255:85mX", "@0E@X", ""},  // with a colour-space id
        {E + "[4:3;31mX", "@04@X", PW + "4\n"},
        {E + "[38;5m" + E + "[31mX", "@04@X", PW + "3\n"},
        {E + "[38;5;300;32mX", "@02@X", PW + "3\n"},
        {E + "[38;7;31mX", "@04@X", PW + "3\n"},  // the selector goes with it
        {E + "[48;2;1;2mX", "X", PW + "4\n"},
        {E + "[1;65535;34mX", "@09@X", PW + "6\n"},
        {E + "[1;99999999999mX", "@0F@X", PW + "9\n"},
        // an art editor's 24-bit colour: 1 for the foreground, 0 for the background
        {E + "[31m" + E + "[1;255;0;0tX", "@04@X", ""},
        {E + "[1;255;255;85tX", "@0E@X", ""},
        {E + "[0;0;0;170tX", "@17@X", ""},
        {E + "[44m" + E + "[1;85;255;85tX" + E + "[0;170;0;0tY", "@1A@X@4A@Y", ""},
        {E + "[1;255;255;85t" + E + "[1mX", "@0E@X", ""},  // bold leaves a 24-bit colour as it is
        // ... exactly four parameters of 0-255, the first 0 or 1; any other is ignored
        {E + "[1;256;0;0tX", "X", ""},
        {E + "[1;0;;0tX", "X", ""},
        {E + "[1;0;0tX", "X", Seq + "t\n"},
        {E + "[1;0;0;0;0tX", "X", Seq + "t\n"},
        {E + "[2;0;0;170tX", "X", Seq + "t\n"},
        {E + "[5tX", "X", Seq + "t\n"},
        // the colour after the last cell is carried
        {E + "[31m", "@04@", ""},
        {E + "[31mA" + E + "[0m", "@04@A@07@", ""},
    };
    for (const auto& c : cases) Check(c);
}

// Sub-parameters after 38 and 48 belong to the argument they follow.
TEST(Render, SubParametersAfterAnExtendedColour) {
    const Case cases[] = {
        {E + "[38;:6mX", "X", PW + "3\n"},  // no blink from the 6
        {E + "[38;5;1:2mX", "X", PW + "3\n"},
        {E + "[38;5;1:2;31mX", "@04@X", PW + "3\n"},
        {E + "[48;5:1mX", "X", PW + "4\n"},
        {E + "[38;2;1:0;2;3;44mX", "@17@X", PW + "3\n"},
        {E + "[38;2;85;85;255:1mX", "X", PW + "3\n"},
        {E + "[38;5;9;1:2mX", "@0C@X", PW + "1\n"},
    };
    for (const auto& c : cases) Check(c);
}

TEST(Render, IceColours) {
    Check({E + "[105mX", "@57@X", ""});
    Check({E + "[?33h" + E + "[105mX" + E + "[?33lY", "@D7@X@57@Y", ""});
    Check({E + "[105mX", "@D7@X", ""}, {.Columns = 80, .Rows = 25, .Ice = true});
    Check({E + "[100mX" + E + "[107mY", "@87@X@F7@Y", ""}, {.Columns = 80, .Rows = 25, .Ice = true});
    Check({E + "[48;5;9mX", "@C7@X", ""}, {.Columns = 80, .Rows = 25, .Ice = true});  // the nearest of 16 backgrounds
    Check({E + "[5;44;8mX", "@99@X", ""}, {.Columns = 80, .Rows = 25, .Ice = true});  // concealed: bright on bright
    Check({E + "[0;255;85;85tX", "@C7@X", ""},
          {.Columns = 80, .Rows = 25, .Ice = true});  // an art editor's background, one of 16
}

TEST(Render, SequencesAndEscapes) {
    const Case cases[] = {
        {E + "[?25lA" + E + "[>4hB" + E + "[12h", "AB", ""},
        {E + "[?5mA", "A", Seq + "m\n"},
        {E + "[1$mA", "A", Seq + "m\n"},
        {E + "[1;2\x80mA", "A", Seq + "m\n"},
        {E + "[3?mA", "A", Seq + "m\n"},
        {E + "[1 2mA", "A", Seq + "m\n"},
        {E + "[3\x7f"
             "1mA",
         "@04@A", ""},  // DEL is ignored
        {E + "[5ZA", "A", Seq + "Z\n"},
        // control bytes inside a sequence act; the sequence goes on
        {E + "[3\r\n1mX", "\n@04@X", ""},
        {E + "[3" + std::string(1, '\0') + "1mX", "@04@X", ""},
        {E + "[31\x18mX", "mX", ""},
        {E + "[31" + E + "[32mX", "@02@X", ""},
        {E + "[31\x15\x0emX", "@USER@mX", ""},
        {E + "[3\x02"
             "1mX",
         "@NOSTOP@@04@X", ""},
        // other escapes
        {E + E + "[31mX", "@04@X", ""},
        {E + "\nX", "\nX", ""},
        {E + "(BX", "X", ""},
        {E + "ZX", "X", Seq + "Z\n"},
        {"a" + E +
             "]0;title\x07"
             "b",
         "ab", Seq + "]\n"},
        {"a" + E + "]0;t" + E + "\\b", "ab", Seq + "]\n"},
        {"a" + E + "Px\x07y" + E + "\\b", "ab", Seq + "P\n"},
        {"a" + E + "]0;ti\r\nb", "a\nb", Seq + "]\n"},
        {"a" + E + "]0;t" + E + "[1mb", "a@0F@b", Seq + "]\n"},
        {"a" + E + "\\b", "ab", Seq + "\\\n"},
    };
    for (const auto& c : cases) Check(c);
}

TEST(Render, MacroTokens) {
    const Case cases[] = {
        {"\x15\x0e", "@USER@", ""},
        {"A\x02"
         "B",
         "A@NOSTOP@B", Pictures},        // among letters: it may be a picture
        {"Hi\x15\x0e", "Hi@USER@", ""},  // its blank cell is not written
        {"Hi\x15\x0e\r\n", "Hi@USER@\n", ""},
        {"AB" + E +
             "[D\x07"
             "C",
         "A@BELL@C", ""},  // painting keeps the token
        {"\x02\x03", "@NOSTOP@@NOPAUSE@", ""},
        {E + "[1;5H\x02" + E + "[1;1HX", "X   @NOSTOP@", Cursor(1, 2) + Pictures},
        {E + "[31m\x02" + E + "[0m", "@04@@NOSTOP@@07@", ""},
        {E + "[31m\x02" + E + "[0mX", "@04@@NOSTOP@@07@X", ""},
        {"\x13\x02\x13\x7f", "@TIME@", "invalid ^S code encountered: 7F\n"},
        {"\x15\x80", "", "invalid ^U code encountered: FF80\n"},
        {"\x15", "", "invalid ^U code encountered: 0\n"},
        // a code byte CR then LF reads as LF
        {"\x15\r\nX", "@DOWNS@X", ""},
        {"\x13\r\nX", "X", "invalid ^S code encountered: A\n"},
        {"\x13\rX", "X", "invalid ^S code encountered: D\n"},
        {"\x15" + E + "X", "X", "invalid ^U code encountered: 1B\n"},
        {Repeat("\x02", 4097) + "X", Repeat("@NOSTOP@", 4096) + "X", "too many macro tokens on one screen\n"},
        {Repeat("\x02\r\n", 5000), Repeat("@NOSTOP@\n", 5000), ""},  // tokens leave with their rows
    };
    for (const auto& c : cases) Check(c);
}

// --glyphs: the four macro bytes are pictures, each drawn into its cell.
// Without it, one where art draws a picture gets the hint: where a cursor
// move or positioning left the cursor, or between two drawing characters.
TEST(Render, ControlBytesAsPictures) {
    ConvertOptions glyphs;
    glyphs.Glyphs = true;
    const Case pictures[] = {
        {"(\x03) \x02\x13\x15", "(\x03) \x02\x13\x15", ""},
        {"\x15\x0e\x13\r\nX", "\x15\x0e\x13\nX", ""},
        {"AB" + E + "[D\x03", "A\x03", ""},
        {"\x03\x07", "\x03@BELL@", ""},  // the bell draws nothing, as ever
        {E + "[1;5H\x02" + E + "[1;1HX", "X   \x02", Cursor(1, 2)},
        {"\xDB\x03\xDB", "\xDB\x03\xDB", ""},
    };
    const Case macros[] = {
        {E + "[5C\x03", "     @NOPAUSE@", Pictures},
        {E + "[5CA" + E + "[5C\x03-------", "     A     @NOPAUSE@-------", Pictures},  // a move read before
        {"AB" + E + "[D" + E + "[31m\x15\x0e", "A@04@@USER@@07@B@04@", Cursor(1, 2) + Pictures},
        {"\xDB\x03\xDB", "\xDB@NOPAUSE@\xDB", Pictures},
        {"\xB1\x15\xB1", "\xB1", "invalid ^U code encountered: FFB1\n" + Pictures},
        {E + "[5CA \x03", "     A @NOPAUSE@", ""},
        {E + "[5C\x07", "     @BELL@", ""},
        {"\xDB \x03 X", "\xDB @NOPAUSE@ X", ""},
        {"\xDB\x15\x0e\xDB", "\xDB@USER@\xDB", ""},
    };
    for (const auto& [cases, size] : {std::pair{std::span<const Case>(pictures), glyphs},
                                      std::pair{std::span<const Case>(macros), ConvertOptions{}}}) {
        for (const Case& c : cases) {
            Check(c, size);
            const Conversion cut = RenderInPieces(c.in, 1, size);
            EXPECT_EQ(cut.Display, Dos(c.display)) << "byte by byte, input: " << c.in;
            EXPECT_EQ(cut.Warnings, Dos(c.warnings)) << "byte by byte, input: " << c.in;
        }
    }
}

// Ctrl-B or Ctrl-C among characters, as art draws a heart in a word: next
// to a character other than a space in the cells of its row, or to another
// of them, sequences between that do not move the cursor aside. Before the
// first character drawn on a page one never counts.
TEST(Render, MacroBytesAmongCharactersGetTheHint) {
    const Case cases[] = {
        {"ANSi\x03LOVE", "ANSi@NOPAUSE@LOVE", Pictures},
        {"ANSi" + E + "[31m\x03" + E + "[0mLOVE", "ANSi@04@@NOPAUSE@@07@LOVE", Pictures},
        {"I " + Repeat("\x03", 7) + " U", "I " + Repeat("@NOPAUSE@", 7) + " U", Pictures},
        {"Hi\r\n \x02X", "Hi\n @NOSTOP@X", Pictures},  // a character drawn on its cell after it
        {"Hi\r\n \x02" + E + "[1mX", "Hi\n @NOSTOP@@0F@X", Pictures},
        {"Hi\r\n \x02", "Hi\n @NOSTOP@", ""},
        {"Hi\r\n \x02\r\nX", "Hi\n @NOSTOP@\nX", ""},
        {"Hi\r\n \x02" + E + "[CX", "Hi\n @NOSTOP@ X", ""},
        {"Hi\r\nX\x03 \r\n", "Hi\nX@NOPAUSE@\n", Pictures},  // a character before it
        {"Hi \x03 there", "Hi @NOPAUSE@ there", ""},
        {"Hi\x15\x0eX\x07Y", "Hi@USER@X@BELL@Y", ""},
        {"\x02\x03Welcome", "@NOSTOP@@NOPAUSE@Welcome", ""},
        {E + "[1;33m\x03Welcome\r\n", "@0E@@NOPAUSE@Welcome\n", ""},
        {"Hi" + E + "[2J\x03Welcome", "Hi@CLS@@NOPAUSE@Welcome", ""},
        {"Hi\r\n\x03Welcome", "Hi\n@NOPAUSE@Welcome", Pictures},
        // its row scrolls out before anything else comes
        {"Hi" + Repeat("\r\n", 24) + " \x03X" + Repeat("\r\n", 25),
         "Hi" + Repeat("\n", 24) + " @NOPAUSE@X" + Repeat("\n", 25), Pictures},
    };
    for (const auto& c : cases) Check(c);
}

// The default conversion asks, of an m sequence it warned about, which
// colour --render would draw with: the answer is --render's own, from any
// colour before it. Both carry the parameters out by the same rules; what
// this keeps in step is how DrawnColor reads the sequence's bytes and the
// colour state it starts from.
TEST(Render, ColourRulesTheDefaultConversionAsksAbout) {
    const std::string before[] = {"", E + "[1;31m", E + "[5;44m", E + "[38;5;9m", E + "[1;38;5;1m", E + "[0;93m"};
    const std::string sequences[] = {
        "4",
        "22",
        "25",
        "7",
        "27;7",
        "8",
        "28",
        "1;2",
        "24;47;90",
        "0;1;44;4;31",
        "38;5;196",
        "38:5:196",
        "38:2:255:0:0",
        "38:2::0:0:170",
        "48:5:4",
        "48;5;4;1",
        "38;3;1",
        "38;5;256;1",
        "38;2;10;20",
        ";31",
        "1;",
        "?5",
        "1,5",
        "5;1;7;8",
        "100;4",
        "107;4",
        "39;49;4",
        "1\x02;5",
        "1\x13;5",
        "38:5",
        "38;5",
        "3:1",
        // sub-parameters where 38 or 48 want a plain argument
        "38;:6",
        "38;5;1:2",
        "38;5;1:2;44",
        "48;2;1:2;3;4;5",
        "",
    };
    for (const std::string& pre : before) {
        Converter c;
        StartConversion(c);
        Feed(c, pre, [](std::string_view, std::string_view) {});
        for (const std::string& seq : sequences) {
            const std::string drawn = RenderText(pre + E + "[" + seq + "mX").Display;
            // The colour X is drawn with: that of the last colour code.
            unsigned want = DefaultColor;
            for (std::size_t at = 0; at + ColorCodeSize <= drawn.size(); ++at)
                if (const int attr = ColorCodeValue(std::string_view(drawn).substr(at)); attr >= 0)
                    want = static_cast<unsigned>(attr);
            const auto* h = reinterpret_cast<const unsigned char*>(seq.data());
            EXPECT_EQ(DrawnColor(h, seq.size(), {c.Color, c.Bold}), want) << "before: " << pre << ", sequence: " << seq;
        }
    }
}

TEST(Render, TextThatReadsAsAColourCode) {
    const Case cases[] = {
        {"@1F@", "@1@07@F@", ""},
        {"@1f@x", "@1@07@f@x", ""},
        {"@1F@2A@", "@1@07@F@2@07@A@", ""},
        {"@36" + E + "[31mx", "@3@07@6@04@x", ""},
        {"\x02"
         "1F@",
         "@NOSTOP@1@07@F@", ""},
        {"@1F"
         "\x02",
         "@1@07@F@NOSTOP@", Pictures},
        {"@@1G@ @12", "@@1G@ @12", ""},
        {E + "[31m@AB@", "@04@@A@04@B@", ""},
    };
    for (const auto& c : cases) Check(c);
}

TEST(Render, RowEnds) {
    const std::string full(80, '#');
    const Case cases[] = {
        {full + E + "[2;1HB", full + "B", ""},
        {full + "\r\nB", full + " \nB", ""},  // the empty row after a filled one gets a space
        {E + "[44m" + full + E + "[0m\r\nB", "@17@" + full + "@07@ \nB", ""},
        {full + full, full + full, ""},
        {full + "\r\n", full + " \n", ""},
        {full, full, ""},
        {"A" + E + "[3;5H", "A\n\n    ", ""},  // line breaks and spaces carry the cursor
        {"A" + E + "[2;1H", "A\n", ""},
        {E + "[2;3H", "\n  ", ""},
    };
    for (const auto& c : cases) Check(c);
    // So at every width of 80 or more: the display file assumes a terminal
    // as wide as the grid.
    const std::string x160(160, 'x');
    const struct {
        Case c;
        unsigned cols;
    } wide[] = {
        {{std::string(478, 'x') + "\r\nNEXT", x160 + x160 + std::string(158, 'x') + "\nNEXT", ""}, 160},
        {{x160 + "\r\nB", x160 + " \nB", ""}, 160},
        {{E + "[44m" + x160 + E + "[0mB", "@17@" + x160 + "@07@B", ""}, 160},
        {{std::string(100, 'x') + E + "[2;1HB", std::string(100, 'x') + "B", ""}, 100},
        {{std::string(80, 'x') + "\r\nB", std::string(80, 'x') + "\nB", ""}, 81},  // 80 of 81 is no full row
        {{std::string(80, 'x') + "\r\nB", std::string(80, 'x') + " \nB", ""}, 80},
        // narrower grids are shown on 80 columns, where a full row does not wrap
        {{std::string(40, 'x') + "y", std::string(40, 'x') + "\ny", ""}, 40},
        {{std::string(79, 'x') + "y", std::string(79, 'x') + "\ny", ""}, 79},
    };
    for (const auto& t : wide) Check(t.c, {.Columns = t.cols, .Rows = 25});
    Check({x160 + "\r\n" + x160 + "\r\nB", x160 + x160 + "B", ""},
          {.Columns = 160, .Rows = 25, .LateWrap = true});  // wrapping late
}

TEST(Render, ScrollingWritesRowsAsTheyLeave) {
    std::string in, out;
    for (int i = 1; i <= 60; ++i) in += std::to_string(i) + "\r\n", out += std::to_string(i) + "\n";
    Check({in, out, ""});
    // the cursor can go back up only as far as the grid
    std::string up;
    for (int i = 1; i <= 60; ++i) up += (i == 37 ? "!7" : std::to_string(i)) + "\n";  // the row that came in last too
    Check({in + E + "[30A!", up, Cursor(1, 2)});
}

// A row that scrolls in, by a line feed on the last row or a positioning
// below it, is blank in 07 whatever colour is in force, as an art viewer's
// canvas grows; it is written whether or not anything is drawn in it, and
// the line break that begins it is in 07, so that a terminal fills it so
// with or without erasing in the colour in force.
TEST(Render, RowsThatScrollInAreBlank) {
    const std::string full(80, '#');
    const std::string rows24 = Repeat("a\r\n", 24);
    const Case cases[] = {
        // what is drawn or erased in it is written against 07
        {E + "[44m" + E + "[2J" + E + "[0m" + Repeat("a\r\n", 25) + E + "[44m" + E + "[K" + E + "[0mb",
         "@17@@CLS@@07@a" + Repeat("\na", 24) + "\nb@17@" + Sp(79) + "@07@", Cursor(25, 2)},
        // the line feed scrolls with magenta in force: the skipped cells stay black
        {rows24 + "a" + E + "[45mM\r\n" + E + "[0m" + E + "[60CX\r\n",
         Repeat("a\n", 23) + "a\na@57@M@07@\n" + Sp(60) + "X\n", ""},
        {rows24 + E + "[44mb\r\n" + E + "[0mc", Repeat("a\n", 24) + "@17@b@07@\nc", ""},
        {rows24 + E + "[44m\r\n" + E + "[0m", Repeat("a\n", 24) + "\n", ""},
        // a positioning below the last row: the rows are written, drawn on or not
        {E + "[44m" + E + "[2J" + E + "[27H", "@17@@CLS@" + Repeat("\n", 24) + "@07@\n\n@17@", ""},
        {E + "[44m" + E + "[2J" + E + "[27Hx", "@17@@CLS@" + Repeat("\n", 24) + "@07@\n\n@17@x", ""},
        {E + "[44m" + E + "[2J" + E + "[27H" + E + "[1;1H", "@17@@CLS@" + Repeat("\n", 24) + "@07@\n\n@17@",
         Cursor(1, 1)},
        {E + "[27Hx" + E + "[2J" + E + "[44m" + E + "[2J", Repeat("\n", 26) + "x@CLS@@17@@CLS@", ""},
        // a page cleared in blue after rows scrolled in is all blue again
        {E + "[44m" + E + "[2J" + Repeat("\r\n", 30) + E + "[2J" + E + "[25Hx",
         "@17@@CLS@" + Repeat("\n", 24) + "@07@" + Repeat("\n", 6) + "@17@@CLS@" + Repeat("\n", 24) + "x", ""},
        // within the page's rows, nothing changes
        {Repeat("a\r\n", 23) + E + "[44mb\r\n" + E + "[0mc", Repeat("a\n", 23) + "@17@b\n@07@c", ""},
    };
    for (const auto& c : cases) Check(c);
    // A row that comes in at the wrap of a filled row is written whole
    // where terminals may fill it differently.
    Check({"a\r\n" + E + "[44m" + full + E + "[0mc", "a\n@17@" + full + "@07@c" + Sp(79), Cursor(2, 2)},
          {.Columns = 80, .Rows = 2, .LateWrap = true});
}

// --late-wrap: the last column written leaves a wrap pending, which the
// next character takes and a move cancels.
TEST(Render, LateWrap) {
    const std::string full(80, '#'), most(79, '#');
    const Case cases[] = {
        {full + "\r\nb", full + "b", ""},
        {full + "b", full + "b", ""},
        {full, full, ""},  // the cursor's last place is the last column
        {Repeat(full + "\r\n", 3), Repeat(full, 3), ""},
        // colours and erases of part of a row keep it
        {full + E + "[31mb", full + "@04@b", ""},
        {most + "y" + E + "[Kb", most + "\nb", ""},
        {most + "y" + E + "[1Xb", most + "\nb", ""},
        // CR, BS, TAB, moves, positioning, a restore and a clear cancel it
        {full + "\rb", "b" + most, Cursor(1, 2)},
        {full + "\bb", std::string(78, '#') + "b#", Cursor(1, 80)},
        {full + "\tb", most + "b", ""},  // b in the last column: a wrap pending again
        {full + E + "[Cb", most + "b", ""},
        // a cursor forward read before, with bytes enough after it to be looked up
        {E + "[1C" + E + "[D" + full + E + "[1Cb" + E + "[0m" + E + "[0m", most + "b", ""},
        {full + E + "[1;1Hb", "b" + most, Cursor(1, 2)},
        {full + E + "[sX" + E + "[ub", most + "bX", Cursor(1, 80)},
        {full + E + "7X" + E + "8b", most + "bX", Cursor(1, 80)},
        {full + E + "[2Jb", full + "@CLS@b", ""},
        // a token goes to the start of the next row, before its character
        {full + "\x02" + "b", full + "@NOSTOP@b", Pictures},
        {full + "\x02\r\nb", full + "@NOSTOP@b", Pictures},
        // no wrapping at all
        {E + "[?7l" + std::string(85, 'a') + "b", std::string(79, 'a') + "b", Cursor(1, 80)},
        {full + E + "[?7l\x02" + "b", most + "@NOSTOP@b", Cursor(1, 80) + Pictures},
    };
    for (const auto& c : cases) Check(c, {.Columns = 80, .Rows = 25, .LateWrap = true});
    // On the last row the next row scrolls in for the token.
    Check({"a\r\n" + full + "\x02\r\nb", "a\n" + full + "@NOSTOP@b", Pictures},
          {.Columns = 80, .Rows = 2, .LateWrap = true});
    Check({full + "\x02" + "b", full + "@NOSTOP@b", Pictures}, {.Columns = 80, .Rows = 1, .LateWrap = true});
    // Other widths end every row.
    Check({std::string(40, 'x') + "\r\ny", std::string(40, 'x') + "\ny", ""},
          {.Columns = 40, .Rows = 25, .LateWrap = true});
}

// Without --late-wrap, a CR or LF straight after the last column, on three
// rows, is a sign of a screen made for a terminal that wraps late.
TEST(Render, LateWrapHint) {
    const std::string full(80, '#');
    const std::string Hint = "this screen may be drawn for a terminal that wraps late: tintcode --render --late-wrap\n";
    const Case cases[] = {
        {Repeat(full + "\r\n", 3), Repeat(full + " \n", 3), Hint},
        {Repeat(full + "\n", 3), Repeat(full + " \n", 3), Hint},
        {Repeat(full + "\r\n", 2), Repeat(full + " \n", 2), ""},
        // a colour or an erase keeps a pending wrap, so it stands between
        // nothing; a move does not
        {Repeat(full + E + "[0m\r\n", 3), Repeat(full + " \n", 3), Hint},
        {Repeat(E + "[44m" + full + E + "[0m" + E + "[K\r\n", 3), Repeat("@17@" + full + "@07@ \n", 3), Hint},
        {Repeat(full + E + "[0m" + E + "[A" + E + "[B\r\n", 3), Repeat(full + " \n", 3), ""},
        // the same with the sequences remembered from before, and bytes after
        // that draw nothing
        {E + "[0m" + E + "[1C" + E + "[1D" + Repeat(full + E + "[0m\r\n", 3) + FastTail, Repeat(full + " \n", 3), Hint},
        {E + "[1C" + E + "[1D" + Repeat(full + E + "[1C\r\n", 3) + FastTail, Repeat(full + " \n", 3), ""},
        {Repeat(full + E + "[5G\r\n", 3) + FastTail, Repeat(full + " \n", 3), ""},  // one it does not hold
        {Repeat(full + E + "[0mabc\r\n", 4), Repeat(full + "abc\n", 4), ""},        // text comes between
        {Repeat(full + "\r\n", 3) + FastTail, Repeat(full + " \n", 3), Hint},       // drawn by the fast loop
        {Repeat(std::string(79, '#') + "\r\n", 3), Repeat(std::string(79, '#') + "\n", 3), ""},
        {Repeat(full + "\r\n", 2) + std::string(79, '#') + "\x01\r\n",
         Repeat(full + " \n", 2) + std::string(79, '#') + "\x01 \n", Hint},
    };
    for (const auto& c : cases) Check(c);
    Check({Repeat(full + "\r\n", 3), Repeat(full, 3), ""}, {.Columns = 80, .Rows = 25, .LateWrap = true});
    // the fast loop on a grid of one row, where each wrap scrolls
    Check({Repeat(full + "\r\n", 3) + FastTail, Repeat(full + " \n", 3), Hint}, {.Columns = 80, .Rows = 1});
    // A break followed, before anything is drawn, by a cursor up or a
    // positioning does not count: the art undoes the wrap's row itself.
    const std::string up = E + "[A";
    const Case undone[] = {
        {Repeat(full + "\r\n" + up, 3), Repeat(full, 3), ""},
        {Repeat(full + "\r\n" + E + "[0m" + up, 3), Repeat(full, 3), ""},
        {Repeat(full + "\r\n" + E + "[F", 3), Repeat(full, 3), ""},
        {full + "\r\n" + E + "[2;1H" + full + "\r\n" + E + "[3;1H" + full + "\r\n" + E + "[4;1H", Repeat(full, 3), ""},
        {Repeat(full + "\r\n", 3) + up, Repeat(full + " \n", 2) + full, ""},  // the last one only
        // with a character between, or at the end, it counts
        {Repeat(full + "\r\nx\r" + up, 3), Repeat(full, 3) + "x\nx", Cursor(4, 1) + Hint},
        {Repeat(full + "\r\n", 3) + "x", Repeat(full + " \n", 3) + "x", Hint},
        {Repeat(full + "\r\n", 3) + E + "[C", Repeat(full + " \n", 3) + " ", Hint},  // a move that is no cursor up
    };
    for (const auto& c : undone) Check(c);
}

// --utf8 with --render: each character drawn as its CP437 byte, as the
// default conversion reads it.
TEST(Render, Utf8) {
    const std::string NoChar = "no CP437 character for ";
    const std::string Bad = "invalid UTF-8 byte: ";
    const Case cases[] = {
        {"\xE2\x95\x90\xE2\x96\x88 \xC3\x87", "\xCD\xDB \x80", ""},
        {"\xE2\x98\xBBx", "\x02x", ""},
        // the byte-order mark at the start goes, anywhere else it has no byte
        {"\xEF\xBB\xBFHi", "Hi", ""},
        {"a\xEF\xBB\xBF", "a?", NoChar + "U+FEFF\n"},
        {"\xE2\x98\xBB\xE2\x99\xA5\xE2\x80\xBC", "\x02\x03\x13", ""},
        {"a\xE2\x97\x99"
         "b\xE2\x86\x92",
         "a?b?", NoChar + "U+25D9\n" + NoChar + "U+2192\n"},
        {"\xF0\x9F\x98\x80", "?", NoChar + "U+1F600\n"},
        {"\xCE\xB2\xE2\x84\xA6", "\xE1\xEA", ""},  // look-alikes
        {"\xE0\x80\x80", "\xE0\x80\x80", Bad + "E0\n" + Bad + "80\n" + Bad + "80\n"},
        {"\xE2\x95", "\xE2\x95", Bad + "E2\n" + Bad + "95\n"},
        {"\xE2\x95" + E + "[1mx", "\xE2\x95@0F@x", Bad + "E2\n" + Bad + "95\n"},
        {"\xE2\x95\r\nx", "\xE2\x95\nx", Bad + "E2\n" + Bad + "95\n"},
        // a Ctrl-S or Ctrl-U takes a whole character as its code
        {"\x13\xE2\x95\x90x", "x", "invalid ^S code encountered: FFE2\n"},
        {"\x15\xC3x", "x", "invalid ^U code encountered: FFC3\n"},
        {E + "[1;31m\xE2\x96\x91\x02\n", "@0C@\xB0@NOSTOP@\n", Pictures},
        // one character, one cell
        {std::string(79, 'a') + "\xE2\x96\x88\xE2\x96\x88", std::string(79, 'a') + "\xDB\xDB", ""},
    };
    for (const auto& c : cases) Check(c, {.Utf8 = true, .Columns = 80, .Rows = 25});
}

// Read as bytes, a screen whose text looks like UTF-8 gets the hint.
TEST(Render, AScreenThatLooksLikeUtf8IsSaidToBeOne) {
    const std::string Note = "the screen looks like UTF-8; tintcode --utf8 converts it to CP437\n";
    const Case cases[] = {
        {"\xE2\x95\x90 box", "\xE2\x95\x90 box", Note},
        {"\xCD\xCD box", "\xCD\xCD box", ""},
        {"\xE2\x95\x90 and \xCD", "\xE2\x95\x90 and \xCD", ""},
        {"cut \xE2\x95", "cut \xE2\x95", ""},
        // the text as it comes, whatever rows its bytes land on
        {std::string(79, 'a') + "\xE2\x95\x90", std::string(79, 'a') + "\xE2\x95\x90", Note},
        {"x" + E + "]0;\xE2\x95\x90\a", "x", Seq + "]\n"},
        {"\xE2\x01\x95\x90", "\xE2\x01\x95\x90", ""},
        // the screen's own text, not what is drawn: a control byte or a
        // sequence between two bytes ends a character
        {"\xC4\n\xB0", "\xC4\n\xB0", ""},
        {"\xC4\n\xB0" + FastTail, "\xC4\n\xB0", ""},  // with bytes enough after it for the fast paths
        {"ab\xC4" + E + "[0m" + E + "[0m\xB0" + FastTail, "ab\xC4\xB0", ""},
        {"ab\xE2\x95\x90" + E + "[0m" + E + "[0m\xE2\x95\x90" + FastTail, "ab\xE2\x95\x90\xE2\x95\x90", Note},
        {"\xC4\xB0", "\xC4\xB0", Note},
        {"\xC4" + E + "[D" + E + "[C\xB0", "\xC4\xB0", ""},
        {"\xC4\b\xB0", "\xB0", ""},
        {"\xCD" + E + "[1D\xE2\x95\x90", "\xE2\x95\x90", ""},
        {"\xE2\x95\x90" + E + "[1m\xE2\x95\x90", "\xE2\x95\x90@0F@\xE2\x95\x90", Note},
        {"\xE2\x95\x90\r\n\xE2\x95\x90\r\n", "\xE2\x95\x90\n\xE2\x95\x90\n", Note},
        // a carriage return acts in a drawing, and ends a character as --utf8 reads it
        {"\xE2\r\x95\x90", "\x95\x90", ""},
        {"\xC3\r\xA9" + FastTail, "\xA9", ""},
    };
    for (const auto& c : cases) Check(c);
}

// Where the fast paths change how they go: a run of text shorter than
// eight bytes against one that reaches the row's end; a sequence the memo
// may hold, and ones it must not; the cells of a row found sixteen at a
// time, with the colour a cell after a space is written against, at signs
// past the first sixteen, and the grid's last row. Each case ends with
// more than sixteen bytes that draw nothing, so that what it checks is
// read with bytes to spare, as in a whole screen.
TEST(Render, WhereTheFastPathsTurn) {
    const std::string tail = FastTail;
    const std::string a38(38, 'a'), q60(60, 'q'), x20(20, 'x');
    const struct {
        Case c;
        ConvertOptions size;
    } cases[] = {
        // a space in another foreground leaves the written colour as it is
        {{E + "[31mA" + E + "[32m  " + E + "[31mB" + tail, "@04@A  B", ""}, {}},
        {{E + "[31mA" + E + "[32m  B" + tail, "@04@A  @02@B", ""}, {}},
        {{E + "[31mA" + E + "[44m " + E + "[40mB" + tail, "@04@A@14@ @04@B", ""}, {}},
        // the last row: its last cells are not read sixteen at a time
        {{E + "[25;70H" + E + "[31mA" + E + "[32m B" + tail, std::string(24, '\n') + Sp(69) + "@04@A @02@B", ""}, {}},
        {{E + "[31m" + std::string(15, 'a') + E + "[32mbc" + tail, "@04@" + std::string(15, 'a') + "@02@bc", ""}, {}},
        // a space last in the first sixteen cells: the next is written against the colour before it
        {{E + "[31m" + std::string(15, 'a') + E + "[32m " + E + "[31mB" + tail, "@04@" + std::string(15, 'a') + " B",
          ""},
         {}},
        {{E + "[31m" + std::string(15, 'a') + E + "[32m B" + tail, "@04@" + std::string(15, 'a') + " @02@B", ""}, {}},
        {{x20 + "@1F@" + tail, x20 + "@1@07@F@", ""}, {}},
        {{E + "[31m" + a38 + E + "[32mbbcc" + tail, "@04@" + a38 + "@02@bb\ncc", ""}, {.Columns = 40, .Rows = 25}},
        {{E + "[25;1H" + E + "[31m" + q60 + E + "[32mr" + tail, std::string(24, '\n') + "@04@" + q60 + "@02@r", ""},
         {}},
        // eight bytes after the bracket are a key, nine are not; a marker or no
        // bracket is none
        {{E + "[1;31;44mA" + E + "[0mB" + E + "[1;31;44mC" + tail, "@1C@A@07@B@1C@C", ""}, {}},
        {{E + "[01;31;44mA" + E + "[0mB" + E + "[01;31;44mC" + tail, "@1C@A@07@B@1C@C", ""}, {}},
        {{E + "[31mX" + E + "[?31mY" + E + "[31mZ" + tail, "@04@XYZ", Seq + "m\n"}, {}},
        // sixteen bytes after the bracket are a key, whose last eight count too;
        // seventeen are not
        {{E + "[0;1;38;5;196;44mA" + E + "[0mB" + E + "[0;1;38;5;196;44mC" + tail, "@14@A@07@B@14@C", ""}, {}},
        {{E + "[0;1;38;5;196;104mA" + E + "[0mB" + E + "[0;1;38;5;196;104mC" + tail, "@14@A@07@B@14@C", ""}, {}},
        {{E + "[38;2;255;0;0mA" + E + "[38;2;255;255;0mB" + E + "[38;2;255;0;0mC" + E + "[38;2;255;255;0mD" + tail,
          "@04@A@0E@B@04@C@0E@D", ""},
         {}},
        // keys that fall in one set of the memo: three alike in their first eight
        // bytes, and three short ones, the third pushing the first out
        {{E + "[38;2;255;0;145mA" + E + "[38;2;255;121;2mB" + E + "[38;2;255;0;145mC" + E + "[38;2;255;121;2mD" + E +
              "[38;2;255;209;83mE" + tail,
          "@05@A@0C@B@05@C@0C@D@0E@E", ""},
         {}},
        {{E + "[0;31;40mA" + E + "[33;42mB" + E + "[0;31;40mC" + E + "[33;42mD" + E + "[1;35;41mE" + E + "[0;31;40mF" +
              E + "[33;42mG" + E + "[1;35;41mH" + tail,
          "@04@A@26@B@04@C@26@D@4D@E@04@F@26@G@4D@H", ""},
         {}},
        // five keys of one set: the first found in the set's last place and
        // moved to the front, the fifth pushing out the second, found again
        // after it
        {{E + "[0;30;40mA" + E + "[48;5;1mB" + E + "[32;45mC" + E + "[1;34;41mD" + E + "[0;30;40mE" + E +
              "[38;5;225mF" + E + "[48;5;1mG" + E + "[32;45mH" + E + "[1;34;41mI" + E + "[0;30;40mJ" + tail,
          "@00@A@40@B@52@C@49@D@00@E@0F@F@4F@G@52@H@49@I@00@J", ""},
         {}},
        // an art editor's t colours, one past 255 (which does nothing), one that warns
        {{E + "[1;255;0;0tA" + E + "[0mB" + E + "[1;255;0;0tC" + tail, "@04@A@07@B@04@C", ""}, {}},
        {{E + "[31mA" + E + "[1;256;0;0tB" + E + "[32mC" + E + "[1;256;0;0tD" + tail, "@04@AB@02@CD", ""}, {}},
        {{E + "[2;1;1;1tA" + E + "[2;1;1;1tB" + tail, "AB", Seq + "t\n" + Seq + "t\n"}, {}},
        {{E + "[31mA" + E + "(31mB" + tail, "@04@A1mB", ""}, {}},  // no bracket: a character set chosen
        // a byte 0xC0-0xFF where the final byte would be: 0xED is 'm' with bit 7 set
        {{E + "[32mA" + E + "[31mB" + E + "[32\xed" + "C" + tail, "@02@A@04@B", Seq + "C\n"}, {}},
        {{E + "[31mA" + E + "[" + std::string(1, '\0') + "1mB" + tail, "@04@A@0C@B", ""}, {}},  // a NUL goes on
        {{"A" + E + "[5CB" + E + "[5CC" + tail, "A     B     C", ""}, {}},
        // a remembered colour is no move: a macro byte after it is not where one left the cursor
        {{"A" + E + "[31mB " + E + "[31m\x03" + tail, "A@04@B @NOPAUSE@", ""}, {}},
        {{"A" + E + "[5CB" + E + "[5C" + E + "[31m\x03" + tail, "A     B     @04@@NOPAUSE@", Pictures}, {}},
        {{E + "[?33h" + E + "[105mX" + E + "[?33l" + E + "[105mY" + tail, "@D7@X@57@Y", ""}, {}},
        {{E + "[48;5;59mX" + E + "[?33h" + E + "[48;5;59mY" + tail, "@67@X@87@Y", ""}, {}},
        {{E + "[?33h" + E + "[105mX" + E + "[0mY" + E + "[105mZ" + tail, "@D7@X@07@Y@D7@Z", ""}, {}},
        {{E + "[?33h" + E + "[48;5;59mX" + E + "[?33l" + E + "[48;5;59mY" + tail, "@87@X@67@Y", ""}, {}},
        {{"a" + E + "[5Cbcd" + E + "[5CX" + tail, "a     bcdX\n", ""}, {.Columns = 10, .Rows = 25}},
        // a carriage return ends what a positioning left; a cursor forward ends a wrap pending
        {{E + "[1;5H\r\x02" + tail, "@NOSTOP@", ""}, {}},
        {{E + "[1;1Hab\n\x02" + tail, "ab\n@NOSTOP@", ""}, {.Columns = 80, .Rows = 1}},  // and so does a line feed
        {{"a" + E + "[5Cbcde\x07" + E + "[5CX" + tail, "a     bcdX\n@BELL@", Cursor(1, 10)},
         {.Columns = 10, .Rows = 25, .LateWrap = true}},
        // short runs near the row's end, a wrap pending, a character of UTF-8
        {{"abcdefg" + E + "[31mhijk" + tail, "abcdefg@04@hij\nk", ""}, {.Columns = 10, .Rows = 25}},
        {{"abcdefghij" + E + "[31mk" + tail, "abcdefghij\n@04@k", ""}, {.Columns = 10, .Rows = 25, .LateWrap = true}},
        {{"abc\xc3\xa9" + E + "[31md" + tail, "abc\x82@04@d", ""}, {.Utf8 = true, .Columns = 80, .Rows = 25}},
        // a row of 80 on a wider grid is not a filled row: its line end stays
        {{std::string(80, 'a') + "\r\nb" + tail, std::string(80, 'a') + "\nb", ""}, {.Columns = 132, .Rows = 25}},
        {{std::string(80, 'a') + "\r\n\r\nb" + tail, std::string(80, 'a') + "\n\nb", ""}, {.Columns = 132, .Rows = 25}},
        // a tab at the last column leaves the cursor there
        {{E + "[79C\tb" + tail, Sp(79) + "b", ""}, {}},
        {{E + "[78Ca\tb" + tail, Sp(78) + "ab", ""}, {}},
    };
    for (const auto& t : cases) Check(t.c, t.size);
}

// Rows scrolled out by line feeds: once output is waiting, drawing stops
// until it is taken, so what waits is never much more than a row.
TEST(Render, OutputWaitsForTheCaller) {
    const std::string screen = Repeat(E + "[31mx" + E + "[32my\r\n", 300);
    for (const bool reference : {false, true}) {
        Renderer r;
        StartRender(r, {});
        r.ReferenceOnly = reference;
        r.OutHighWater = 1;
        std::string_view in = screen;
        std::size_t most = 0;
        std::string display;
        while (!in.empty()) {
            in.remove_prefix(RenderBlock(r, in));
            most = std::max(most, Ready(r));
            TakeRendered(r, [&display](std::string_view d, std::string_view) { display += d; });
        }
        EXPECT_LE(most, 2 * std::string("@04@x@02@y\r\n").size()) << reference;
        EXPECT_EQ(display, Repeat("@04@x@02@y\r\n", 300 - 24)) << reference;  // the last rows wait for the end
    }
}

// Warnings wait for the caller as output does, those of sequences the
// drawing loop reads amid text too.
TEST(Render, WarningsWaitForTheCaller) {
    const std::string screen = Repeat("x" + E + "[2;1;1;1t" + E + "[31m", 300);
    for (const bool reference : {false, true}) {
        Renderer r;
        StartRender(r, {});
        r.ReferenceOnly = reference;
        r.MsgHighWater = 1;
        std::string_view in = screen;
        std::size_t most = 0;
        std::string warnings;
        while (!in.empty()) {
            in.remove_prefix(RenderBlock(r, in));
            most = std::max(most, r.Msgs.Size);
            TakeRendered(r, [&warnings](std::string_view, std::string_view w) { warnings += w; });
        }
        std::size_t lines = 0;
        for (std::size_t at = 0; (at = warnings.find(Seq + "t", at)) != std::string::npos; ++at) ++lines;
        EXPECT_EQ(lines, 300u) << reference;
        EXPECT_LE(most, warnings.size() / 300) << reference;  // one at a time
    }
}

TEST(Render, SameResultWhereverTheInputIsCut) {
    const std::string screens[] = {
        "AB" + E + "[44m" + E + "[2JC\x15\r\n@1F@" + E + "[3;5HUP" + E + "]0;x\x07" + E + "[1;31;7mZ",
        Repeat("line " + E + "[1;33m@1F@\x02\r\n", 80) + E + "[2J" + Repeat("x", 300),
        // text that reads as a colour code across a filled row, where the output is handed over
        std::string(77, 'x') + "@1F@2" + E + "[2J" + std::string(77, 'x') + "@1F" + E + "[31m@",
        E + "[?7l" + std::string(300, 'a') + E + "[38;5;9;48:2:0:1:2:3mq\x13" + E + "[24;4:3m",
    };
    for (const auto& screen : screens) {
        const Conversion whole = RenderText(screen);
        for (std::size_t piece : {1u, 2u, 3u, 7u}) {
            for (std::size_t water : {1u, 5u, 64u}) {
                const Conversion got = RenderInPieces(screen, piece, {}, water, water);
                EXPECT_EQ(got.Display, whole.Display) << piece << " " << water;
                EXPECT_EQ(got.Warnings, whole.Warnings) << piece << " " << water;
            }
        }
    }
}

TEST(Render, SizeFromTheRecordAndTheOptions) {
    Sauce rec;
    rec.Present = true;
    rec.DataType = 1;
    rec.FileType = 1;
    rec.TInfo1 = 132;
    rec.TInfo2 = 20000;
    rec.Flags = 1;
    struct {
        ConvertOptions opts;
        Sauce record;
        unsigned cols, rows;
        bool ice;
    } cases[] = {
        {{}, Sauce{}, 80, 25, false},
        {{}, rec, 132, 10000, true},
        {{false, true, 40, 30, false}, rec, 40, 30, true},
        {{false, true, 0, 0, true}, Sauce{}, 80, 25, true},
    };
    for (const auto& c : cases) {
        const ConvertOptions s = SizeFor(c.opts, c.record);
        EXPECT_EQ(s.Columns, c.cols);
        EXPECT_EQ(s.Rows, c.rows);
        EXPECT_EQ(s.Ice, c.ice);
    }
    Sauce small = rec;
    small.TInfo1 = 0;
    small.TInfo2 = 3;
    EXPECT_EQ(SizeFor({}, small).Columns, 80u);
    EXPECT_EQ(SizeFor({}, small).Rows, 25u);
    Sauce picture = rec;
    picture.DataType = 2;
    EXPECT_EQ(SizeFor({}, picture).Columns, 80u);
    EXPECT_FALSE(SizeFor({}, picture).Ice);
}

namespace {

std::string Record(unsigned width, unsigned lines, unsigned char flags) {
    std::string rec(SauceSize, '\0');
    rec.replace(0, 7, "SAUCE00");
    rec[94] = 1;  // character
    rec[95] = 1;  // ANSi
    rec[96] = static_cast<char>(width & 0xFF), rec[97] = static_cast<char>(width >> 8);
    rec[98] = static_cast<char>(lines & 0xFF), rec[99] = static_cast<char>(lines >> 8);
    rec[105] = static_cast<char>(flags);
    return rec;
}

std::string Contents(int fd) {
    std::string s(static_cast<std::size_t>(lseek(fd, 0, SEEK_END)), '\0');
    EXPECT_EQ(ReadAt(fd, s.data(), s.size(), 0).Bytes, s.size());
    return s;
}

// Runs ConvertStream in render mode on bytes from a regular file, or from
// a pipe when piped; returns display and warnings.
Conversion Stream(const std::string& bytes, const ConvertOptions& opts, bool piped, std::size_t limit) {
    std::string out, msg, in;
    const int fo = MakeTempFile("tint-out-", out), fm = MakeTempFile("tint-msg-", msg);
    int fi = -1, p[2] = {-1, -1};
    std::thread writer;
    if (piped) {
        EXPECT_TRUE(MakePipe(p));
        // Written while it is read: a screen may be more than the pipe holds.
        writer = std::thread([&bytes, fd = p[1]] {
            for (std::size_t at = 0; at < bytes.size();) {
                const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
                if (n <= 0) break;
                at += static_cast<std::size_t>(n);
            }
            close(fd);
        });
        fi = p[0];
    } else {
        fi = MakeTempFile("tint-in-", in);
        EXPECT_EQ(write(fi, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        lseek(fi, 0, SEEK_SET);
    }
    Conversion got;
    {
        TextReader r(fi, BlockBytes{3});
        r.ReadLimit = limit;
        r.StripSauce = true;
        TextWriter display(fo, BlockBytes{5}), messages(fm, BlockBytes{5});
        MessageSink sink{&messages, {}};
        EXPECT_EQ(ConvertStream(r, display, sink, opts), ReadStatus::End);
        EXPECT_TRUE(FlushText(display) && FlushText(messages));
        got = {Contents(fo), Contents(fm)};
    }
    if (writer.joinable()) writer.join();
    for (int fd : {fi, fo, fm}) close(fd);
    for (const std::string* name : {&out, &msg}) unlink(name->c_str());
    if (!piped) unlink(in.c_str());
    return got;
}

}  // namespace

// The program's path: the record sets the grid, from a file or a pipe, and
// the result does not depend on the reads.
TEST(Render, StreamTakesItsSizeFromTheRecord) {
    ConvertOptions render;
    render.Render = true;
    ConvertOptions narrow = render;
    narrow.Columns = 20;
    const std::string art = std::string(50, 'x') + "\x1b[105mY\r\n" + "\x1a";
    const struct {
        std::string bytes;
        ConvertOptions opts;
        std::string display;
    } cases[] = {
        {art + Record(40, 0, 0), render, std::string(40, 'x') + "\n" + std::string(10, 'x') + "@57@Y\n"},
        {art + Record(40, 0, 1), render, std::string(40, 'x') + "\n" + std::string(10, 'x') + "@D7@Y\n"},
        {art + Record(40, 0, 0), narrow, "xxxxxxxxxxxxxxxxxxxx\nxxxxxxxxxxxxxxxxxxxx\nxxxxxxxxxx@57@Y\n"},
        {art, render, std::string(50, 'x') + "@57@Y\n"},
        {std::string("a\r\n\x1a") + Record(0, 0, 0), render, "a\n"},
        // longer than what a pipe holds back for the record
        {std::string(20000, 'x') + Record(100, 0, 0), render, std::string(20000, 'x')},  // full rows: no line breaks
    };
    for (const auto& c : cases) {
        for (bool piped : {false, true}) {
            for (std::size_t limit : {1u, 7u, 1u << 20}) {
                const Conversion got = Stream(c.bytes, c.opts, piped, limit);
                EXPECT_EQ(got.Display, Dos(c.display)) << piped << " " << limit;
                EXPECT_EQ(got.Warnings, "") << piped << " " << limit;
            }
        }
    }
}

// A record behind more than a pipe holds back for it comes too late to set
// the grid: a warning says so where it would have changed the drawing.
TEST(Render, ARecordTooLateFromAPipeIsWarnedOf) {
    const std::string late = "the SAUCE record came after 1 MiB of screen; drawn ";
    const std::string size = late + "at the options' size\n", ice = late + "without its iCE flag\n",
                      both = late + "at the options' size and without its iCE flag\n";
    const std::string screen = Repeat(std::string(79, 'x') + "\r\n", 14000) + "\x1a";  // over 1 MiB
    ConvertOptions render;
    render.Render = true;
    ConvertOptions sized = render;
    sized.Columns = 100;
    sized.Rows = 25;
    const struct {
        std::string record;
        ConvertOptions opts;
        bool piped;
        std::string warnings;
    } cases[] = {
        {Record(100, 0, 0), render, true, size},
        {Record(80, 40, 0), render, true, size},
        {Record(80, 0, 1), render, true, ice},  // what it lost is iCE colour
        {Record(100, 0, 1), render, true, both},
        {Record(100, 0, 1), sized, true, ice},   // the options gave both sizes
        {Record(100, 0, 0), render, false, ""},  // a file's record is read first
        {Record(100, 0, 0), sized, true, ""},
        {Record(80, 25, 0), render, true, ""},  // the size it was drawn at anyway
        {"", render, true, ""},
    };
    for (const auto& c : cases) {
        const Conversion got = Stream(screen + c.record, c.opts, c.piped, 1u << 20);
        EXPECT_EQ(got.Warnings, Dos(c.warnings)) << c.piped << " " << c.record.size();
        EXPECT_EQ(got.Display.size(), 14000u * 81) << c.piped << " " << c.record.size();
    }
}

// Renders bytes the way a PC terminal shows them: an 80-column libvterm
// screen, CP437 bytes as their glyphs, and each cell read back as glyph,
// colours, bright and blink. Colours beyond the sixteen of a PC screen (256
// colours, 24-bit) are read back as the nearest of them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct Cell {
    char32_t Glyph = U' ';  // a cell never drawn reads as a space
    int Fg = 7;             // ANSI colour number 0-7
    bool Bright = false;
    int Bg = 0;
    bool Blink = false;
    bool BgBright = false;  // a bright background (100-107), which SameLook leaves out
};

using Grid = std::vector<std::vector<Cell>>;

inline constexpr int GridCols = 80;

// Renders bytes on a screen of the given rows (enough that nothing scrolls).
// With pc set the screen acts as a PC terminal does where libvterm, a VT,
// does not: writing the last column wraps at once, ESC[2J homes, and the
// control bytes that do not act show as their glyphs. With glyphs set,
// Ctrl-B, Ctrl-C, Ctrl-S and Ctrl-U show as their glyphs too, as a board
// shows them when they are no macros.
Grid Render(std::string_view bytes, int rows, bool pc = false, bool glyphs = false);

// Renders bytes on a screen of rows by cols as the display format's PC
// terminal shows them: a row wraps at once when its last column is
// written, so a line break after a full row leaves an empty row; control
// bytes that do not act show as their glyphs, the macro bytes and DEL
// among them, and ESC[2J homes.
Grid RenderWrapping(std::string_view bytes, int rows, int cols);

// Renders bytes on a screen of rows by cols, as Render does (pc: as a PC
// terminal that wraps at once); cursorRow, when given, gets the row the
// cursor ends on.
Grid RenderWide(std::string_view bytes, int rows, int cols, bool pc, int* cursorRow = nullptr);

// Cells compare as a viewer sees them: a space shows only its background.
bool SameLook(const Cell& a, const Cell& b);

// Row numbers (from 0) where the grids differ; at most limit of them.
std::vector<int> DifferingRows(const Grid& a, const Grid& b, std::size_t limit = 5);

// One row as UTF-8 text, for messages.
std::string RowText(const Grid& g, int row);

// The display file for the terminal: nothing for each macro token (a BEL,
// which shows nothing and ends any text around it), and @CLS@ as a clear
// and the home. A colour code is read before a token, as a reader does.
std::string TokensTakeNoCell(std::string_view display);

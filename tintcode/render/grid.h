// The screen that --render draws on: rows of cells, each a byte and a
// colour attribute, kept as two planes so that a run of text is one copy
// and one fill. Rows form a ring, so a scroll moves no cells. Macro tokens
// take no cell: each hangs on the cell where the cursor stood, in a list
// per row in the order they came, from a pool of fixed size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tint {

inline constexpr unsigned MaxColumns = 255;
inline constexpr unsigned MaxRows = 10000;
inline constexpr unsigned MaxTokens = 4096;
inline constexpr std::uint16_t NoToken = 0xFFFF;
// The planes hold this many bytes past the ring's last row, so that
// sixteen cells from any cell may be read and stored back whole.
inline constexpr std::size_t GridSlack = 16;

struct Token {
    const char* Text;  // a token of the macro tables, which outlive the grid
    unsigned char Len;
    unsigned char Attr;  // the drawn colour when it came
    std::uint16_t Col;
    std::uint16_t Next;  // the next token of its row, or of the free list
};

struct Grid {
    unsigned Cols, Rows;                     // in use
    unsigned Cap;                            // rows allocated
    unsigned Top;                            // the ring's index of row 0
    std::vector<unsigned char> Ch, Attr;     // Cap * Cols cells, and GridSlack
    std::vector<std::uint16_t> First, Last;  // by ring index: the row's tokens
    Token Tokens[MaxTokens];
    std::uint16_t Free;  // the unused tokens
    int Touched;         // the last row painted, erased or given a token since the grid was blank; -1 for none
};

void StartGrid(Grid& g, unsigned cols, unsigned rows, unsigned char blank);

inline unsigned RingIndex(const Grid& g, unsigned row) {
    const unsigned i = g.Top + row;
    return i >= g.Cap ? i - g.Cap : i;
}
inline unsigned char* RowCh(Grid& g, unsigned row) {
    return g.Ch.data() + static_cast<std::size_t>(RingIndex(g, row)) * g.Cols;
}
inline unsigned char* RowAttr(Grid& g, unsigned row) {
    return g.Attr.data() + static_cast<std::size_t>(RingIndex(g, row)) * g.Cols;
}
inline std::uint16_t RowTokens(const Grid& g, unsigned row) { return g.First[RingIndex(g, row)]; }

inline void Touch(Grid& g, unsigned row) {
    if (static_cast<int>(row) > g.Touched) g.Touched = static_cast<int>(row);
}

// Cells from..to-1 of a row become spaces in attr; their tokens stay.
void Erase(Grid& g, unsigned row, unsigned from, unsigned to, unsigned char attr);

// A cell of the grid, by its row and column from 0.
struct CellAt {
    unsigned Row, Col;
};

// Hangs a token on a cell; false when the pool is full.
bool AddToken(Grid& g, CellAt at, std::string_view token, unsigned char attr);

// Gives a row's tokens back to the pool, once they are written.
void FreeTokens(Grid& g, unsigned row);

// Row 0 leaves (written, its tokens freed); a row of blank comes in at the
// bottom.
void Scroll(Grid& g, unsigned char blank);

// More rows at the bottom, blank, up to MaxRows.
void AddRows(Grid& g, unsigned rows, unsigned char blank);

// The blanks of a clear: the new one, and the one the cells not touched
// since the last clear hold (Old), unless rows came in since (CameIn),
// which hold another.
struct ClearBlanks {
    unsigned char New, Old;
    bool CameIn;
};

// Every cell blank, every token gone, and the grid as high as the page
// again.
void Clear(Grid& g, unsigned page, ClearBlanks blanks);

}  // namespace tint

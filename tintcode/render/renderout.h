// The writer of --render: what the grid shows, written as a display file,
// and the steps of it that the interpreter calls.
#pragma once

#include <cstdint>
#include <string_view>

#include "grid.h"

namespace tint {

struct Renderer;

// Where the writing of the whole grid stands, at a clear or at the end.
enum class Flush : unsigned char { None, Clear, End, Done };

// What has been written and how it ends, and where the writing of the
// whole grid stands.
struct GridWriter {
    unsigned char Written;      // the colour the written display file is in
    unsigned char Blank;        // the page's blank: its last clear's colour
    unsigned char CodeLikeLen;  // 0-3: bytes written of an at sign and two hexadecimal digits that are text
    bool Filled;                // the last row written filled its last column, at 80 columns or more
    // Rows a clear paints on the board's screen (the grid's first height),
    // and how many of the grid's top rows the page's clear painted: a row
    // below them came in by scrolling.
    unsigned PageRows, Painted;
    std::uint16_t Order[MaxTokens];  // a row's tokens by column, while it is written
    Flush Flushing;
    unsigned FlushRow, FlushEnd;  // rows still to write of the whole grid
    unsigned FlushReached;        // the column the last row written reached
};

// Nothing written yet, on a page of rows in the default colour.
void StartWriter(GridWriter& w, unsigned rows);

// Row 0, which is about to scroll out, written with its row end.
void WriteTopRow(Renderer& r);

// Begins writing the whole grid, for a clear (then @CLS@) or for the end.
void StartFlush(Renderer& r, Flush why);

// Writes on while the output has room; true once all is written.
bool FlushStep(Renderer& r);

// A warning line: text, then what it is about.
void RenderWarn(Renderer& r, std::string_view text, std::string_view about = {});

}  // namespace tint

// The --render conversion: the screen drawn on a grid of cells first, then
// what the grid shows written out as a display file.
//
// Screen file to display file by drawing: the screen is drawn on a grid of
// cells as a PC terminal draws it, and what the grid shows is written as a
// display file, row by row as rows scroll out, whole at a clear and at the
// end. Like the default conversion it is fed in blocks of any size, with
// the display bytes and messages handed over as they are ready and no
// file inside; where a block ends makes no difference to the result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bytebuf.h"
#include "conversion.h"
#include "escape.h"
#include "grid.h"
#include "macros.h"
#include "sgr.h"
#include "utf8.h"

namespace tint {

struct Sauce;

// The grid's size and colour mode: the options where given, else the SAUCE
// record's width, line count and non-blink flag; and how the screen is
// read and drawn, as the options say.
struct RenderSize {
    unsigned Columns = 80;  // 1-255
    unsigned Rows = 25;     // 1-10000
    bool Ice = false;
    bool LateWrap = false;  // writing the last column leaves a wrap pending, as a VT-style terminal does
    bool Utf8 = false;      // the screen is UTF-8: each character is drawn as its CP437 byte
    bool Glyphs = false;    // Ctrl-B, Ctrl-C, Ctrl-S and Ctrl-U are pictures: drawn, not macros
};
RenderSize SizeFor(const ConvertOptions& opts, const Sauce& record);

// Where the interpreter stands between two bytes.
enum class DrawState : unsigned char {
    Ground,     // text and control bytes
    Escape,     // after an ESC, in a sequence or in a control string (dropped): the escape reader has it
    Pair,       // after Ctrl-S or Ctrl-U: the code byte comes next
    PairCR,     // the code byte was a carriage return: a line feed next makes it one
    GlyphNext,  // after Ctrl-B or Ctrl-C right of a drawing character: the next byte says if it is a picture
    Utf8,       // inside a UTF-8 character of a screen read as UTF-8
};

// The sequence being read: where the escape syntax stands, and what of an
// ESC [ sequence has come before its final byte. It is all read first; the
// final byte then carries it out.
struct SeqRead {
    EscReader Esc;
    unsigned char Marker;  // private marker of the sequence, or 0
    bool Started;          // the sequence has a byte after the bracket
    bool Inter;            // it has an intermediate byte
    bool Bad;              // it holds a byte that has no place in it
    unsigned NumParams;    // parameters begun, kept or not
    Param Params[MaxParams];
};

// The memo of recent sequences: DrawMemoSize entries in sets of two, one
// set chosen by the top DrawMemoBits bits of a key's hash.
inline constexpr unsigned DrawMemoBits = 9;
inline constexpr unsigned DrawMemoShift = 64 - DrawMemoBits;
inline constexpr std::size_t DrawMemoSize = std::size_t{2} << DrawMemoBits;
static_assert((~std::uint64_t{0} >> DrawMemoShift) == DrawMemoSize / 2 - 1,
              "a hash shifted by DrawMemoShift picks one of DrawMemoSize / 2 sets");

// Real art repeats a few dozen colour sequences and cursor forwards
// thousands of times: the effect of a short one that gave no warning is
// remembered (the newest first in its set), keyed by its bytes after the bracket (the final byte
// included, sixteen at most, the last eight in Key2), in one memo with iCE off and another with it on: the fields
// of the colour state it set, their values, and the columns it moves.
struct DrawMemo {
    std::uint64_t Key;   // EmptyMemo in a slot that holds none
    std::uint64_t Key2;  // 0 for a key of eight bytes or fewer
    std::uint16_t Assigned, Set;
    std::uint16_t Forward;  // for a cursor forward, the columns it moves
};

// No key is all ones: a key ends at its first byte with bit 6 or 7 set,
// and 0xFF is such a byte.
inline constexpr std::uint64_t EmptyMemo = ~std::uint64_t{0};

// The renderer's large tables, too big for the stack: one set in the
// process, on the heap, made by the first rendering and used by each
// after it (one rendering runs at a time). StartRender clears them.
struct RenderTables {
    DrawMemo Memos[2 * DrawMemoSize];  // with iCE off, then on
};

// The process's tables, made on the first call; throws std::bad_alloc
// when there is no memory for them, and tries again on the next call.
RenderTables& ProcessRenderTables();

// The writer's side: what has been written and how it ends.
struct RowWriter {
    unsigned char Written;      // the colour the written display file is in
    unsigned char Blank;        // the page's blank: its last clear's colour
    unsigned char CodeLikeLen;  // 0-3: bytes written of an at sign and two hexadecimal digits that are text
    bool Filled;                // the last row written filled its last column, at 80 columns or more
};

// Where the writing of the whole grid stands, at a clear or at the end.
enum class Flush : unsigned char { None, Clear, End, Done };

struct Renderer {
    Grid G;
    unsigned Row, Col;  // the cursor, from 0
    unsigned SavedRow, SavedCol;
    bool Wrap, Ice;
    // Without Glyphs: whether a macro byte stood where art draws a picture,
    // and where the last cursor move left the cursor, while it is there.
    bool Glyphs, Moved;
    GlyphWatch Watch;
    unsigned MovedRow, MovedCol;
    // A character has been drawn: Drew since the page began or the last
    // line break after the last column (the late-wrap hint's), PageDrawn
    // before that break on the page. And the cell of the last Ctrl-B or
    // Ctrl-C drawn after one, while what is drawn on it may still make it a
    // picture among characters.
    bool Drew, PageDrawn, PicturePending;
    unsigned PictureRow, PictureCol;  // also where the last token went
    bool Late;                        // --late-wrap: writing the last column leaves the cursor there, a wrap pending
    bool Pending;                     // that wrap: the next character goes to the start of the next row first
    // The late-wrap hint: a character was just drawn in the last column, and
    // how often a CR or LF came straight after one; the last such break
    // counts only once a character is drawn, or the end comes, before a
    // cursor up or a positioning (art that undoes the wrap's row itself).
    bool AtEdge, EdgeBreakWaits;
    unsigned EdgeBreaks;
    // Rows a clear paints on the board's screen (the grid's first height),
    // and how many of the grid's top rows the page's clear painted: a row
    // below them came in by scrolling.
    unsigned PageRows, Painted;

    // The colour state, its fields packed (sgr.h has their bits): the
    // foreground and background 0-15, attribute colour indexes with the
    // bright bit; bold, blink, reverse, conceal; and whether the foreground
    // is the nearest of a palette or 24-bit colour, which bold leaves as it
    // is. Drawn is the attribute it draws with.
    std::uint16_t Pen;
    unsigned char Drawn;

    DrawState State;
    SeqRead Seq;          // in the Escape state
    unsigned char Intro;  // Ctrl-S or Ctrl-U
    bool TokensWarned;

    // A screen read as UTF-8: the character being decoded.
    bool Utf8;
    bool Fresh;  // no byte has been drawn yet: a byte-order mark may come
    Utf8Decoder Dec;
    // A screen read as bytes: whether the text it draws looks like UTF-8.
    Utf8Probe Probe;

    RowWriter W;
    std::uint16_t Order[MaxTokens];  // a row's tokens by column, while it is written
    Flush Flushing;
    unsigned FlushRow, FlushEnd;  // rows still to write of the whole grid
    unsigned FlushReached;        // the column the last row written reached

    std::uint16_t Assigned;  // the fields the sequence being read has set
    DrawMemo* Memos;         // the process's RenderTables' memos, 2 * DrawMemoSize

    ByteBuf Out;
    ByteBuf Msgs;  // the messages (warnings.h): the hints come last
    // Output waits for the caller once this much of it is ready; tests and
    // fuzzers make them small.
    std::size_t OutHighWater, MsgHighWater;
    // Tests: every byte through the byte-by-byte interpreter and writer,
    // with no memo and no scan of several bytes at a time.
    bool ReferenceOnly;
};

#ifdef TINT_REFERENCE_ONLY
inline constexpr bool HasRenderFastPaths = false;
#else
inline constexpr bool HasRenderFastPaths = true;
#endif
// Whether the fast paths may run.
inline bool FastPaths(const Renderer& r) { return HasRenderFastPaths && !r.ReferenceOnly; }

void StartRender(Renderer& r, const RenderSize& size);

// Draws bytes from the front of in; returns how many it took. It stops
// early once enough output is waiting: take it, then call again with the
// rest.
std::size_t RenderBlock(Renderer& r, std::string_view in);

// The end of the input: writes what the grid shows. Returns false when
// output is waiting before the end is written: take it, then call again.
bool EndRender(Renderer& r);

// The display bytes ready to be handed over. Two hexadecimal digits after
// an at sign of text may yet need a colour code between them: the last one
// waits, until the end.
inline std::size_t Ready(const Renderer& r) {
    return r.Out.Size - (r.W.CodeLikeLen == 3 && r.Flushing != Flush::Done ? 1 : 0);
}

// Hands over the display bytes and warnings ready so far, and forgets them.
template <typename Take>
void TakeRendered(Renderer& r, Take take) {
    const std::size_t n = Ready(r);
    take(std::string_view(r.Out.Data, n), View(r.Msgs));
    Drop(r.Out, n);
    r.Msgs.Size = 0;
}

// The whole drawing of a screen text.
Conversion RenderText(std::string_view text, const RenderSize& size = {});

// The drawing of what src delivers, for ConvertStream.
struct TextReader;
struct TextWriter;
enum class ReadStatus;
ReadStatus RenderStream(TextReader& src, TextWriter& display, MessageSink& messages, const ConvertOptions& opts);

}  // namespace tint

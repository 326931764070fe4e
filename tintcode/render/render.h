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
#include "drawmemo.h"
#include "escape.h"
#include "grid.h"
#include "hints.h"
#include "macros.h"
#include "renderout.h"
#include "sgr.h"
#include "utf8.h"

namespace tint {

struct Sauce;

// The options with the grid's size and colour mode as they stand for the
// drawing: the options where given, else the SAUCE record's width, line
// count and non-blink flag; Columns 1-255, Rows 1-10000.
ConvertOptions SizeFor(const ConvertOptions& opts, const Sauce& record);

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
    std::uint16_t Assigned;  // the fields of the colour state it has set
};

// The interpreter (render.cpp) and the parts it uses: the grid, the
// sequence reader, the UTF-8 decoder and probe, the hints, the memo and
// the writer (renderout.cpp), with the display bytes and messages out.
struct Renderer {
    Grid G;
    unsigned Row, Col;  // the cursor, from 0
    unsigned SavedRow, SavedCol;
    bool Wrap, Ice;
    bool Late;     // --late-wrap: writing the last column leaves the cursor there, a wrap pending
    bool Pending;  // that wrap: the next character goes to the start of the next row first
    bool Glyphs;   // --glyphs: the macro bytes are pictures
    bool TokensWarned;

    // The colour state, its fields packed (sgr.h has their bits): the
    // foreground and background 0-15, attribute colour indexes with the
    // bright bit; bold, blink, reverse, conceal; and whether the foreground
    // is the nearest of a palette or 24-bit colour, which bold leaves as it
    // is. DrawnAttr is the attribute it draws with.
    std::uint16_t Pen;

    DrawState State;
    SeqRead Seq;          // in the Escape state
    unsigned char Intro;  // Ctrl-S or Ctrl-U

    // A screen read as UTF-8: the character being decoded.
    bool Utf8;
    bool Fresh;  // no byte has been drawn yet: a byte-order mark may come
    Utf8Decoder Dec;
    // A screen read as bytes: whether the text it draws looks like UTF-8.
    Utf8Probe Probe;

    EdgeHint Edge;
    PictureHint Pictures;
    DrawMemo* Memos;      // the process's memos, 2 * DrawMemoSize
    bool MemoEmptied[2];  // this rendering has emptied the memo for iCE off, on
    GridWriter W;

    ByteBuf Out;
    ByteBuf Msgs;  // the messages (warnings.h): the hints come last
    // Output waits for the caller once this much of it is ready; tests and
    // fuzzers make them small.
    std::size_t OutHighWater, MsgHighWater;
    // Tests: every byte through the byte-by-byte interpreter and writer,
    // with no memo and no scan of several bytes at a time.
    bool ReferenceOnly;
};

// The attribute the colour state draws with.
inline unsigned char DrawnAttr(const Renderer& r) { return DrawnOf.Attr[r.Pen | (r.Ice ? IcePen : 0)]; }

// Whether what was drawn on the cell of the last Ctrl-B or Ctrl-C makes it
// a picture; before the grid is written.
void CheckPicture(Renderer& r);

#ifdef TINT_REFERENCE_ONLY
inline constexpr bool HasRenderFastPaths = false;
#else
inline constexpr bool HasRenderFastPaths = true;
#endif
// Whether the fast paths may run.
inline bool FastPaths(const Renderer& r) { return HasRenderFastPaths && !r.ReferenceOnly; }

// opts: as SizeFor gives them (Columns and Rows 0 stand for 80 and 25).
void StartRender(Renderer& r, const ConvertOptions& opts);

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
    return r.Out.Size - (r.W.CodeLikeLen == 3 && r.W.Flushing != Flush::Done ? 1 : 0);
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
Conversion RenderText(std::string_view text, const ConvertOptions& opts = {});

// The drawing of what src delivers, for ConvertStream.
struct TextReader;
struct TextWriter;
enum class ReadStatus;
ReadStatus RenderStream(TextReader& src, TextWriter& display, MessageSink& messages, const ConvertOptions& opts);

}  // namespace tint

// What both conversions share: how the command line asks to convert, the
// messages, and the whole result of a screen converted at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

#include "bytebuf.h"

namespace tint {

struct TextWriter;

// How to convert, as the command line says.
struct ConvertOptions {
    bool Utf8 = false;      // the screen is UTF-8: each character becomes its CP437 byte
    bool Render = false;    // draw the screen on a grid first, then write what it shows
    unsigned Columns = 0;   // the grid's width; 0: the SAUCE record's, else 80
    unsigned Rows = 0;      // the grid's height; 0: 25, or the record's line count when larger
    bool Ice = false;       // blink is a bright background
    bool LateWrap = false;  // writing the last column leaves a wrap pending (with Render)
    bool Glyphs = false;    // Ctrl-B, Ctrl-C, Ctrl-S and Ctrl-U are pictures, copied as other control bytes are
};

// One warning's text and how many times it came.
struct CountedWarning {
    std::string Text;
    std::uint64_t Times = 0;
};

// Where a conversion's messages go, each written as a line of its own.
// With no Prefix (one file) each goes to Out as it comes. With a Prefix
// (the source's name and ": ", a run of several files) a warning that
// comes again is written once, with its count, in the order each first
// came: they wait until the first hint or EndMessages. Quiet leaves the
// warnings out; the hints still go out. Every message is counted either way.
struct MessageSink {
    TextWriter* Out;
    std::string_view Prefix;
    bool Quiet = false;
    std::uint64_t Lines = 0;  // every message put
    std::uint64_t Hints = 0;  // the hints among them
    // With a Prefix: the warnings waiting, and where each text stands.
    std::deque<CountedWarning> Counted = {};
    std::unordered_map<std::string_view, CountedWarning*> Seen = {};
    ByteBuf Formatted = {};  // the lines made of them, written to Out a block at a time
};
// Most warnings that wait, each of another text.
inline constexpr std::size_t MostCounted = 4096;
// Takes a conversion's messages, as its buffer of them holds them (warnings.h).
void PutMessages(MessageSink& m, std::string_view msgs);
// Writes the warnings that wait; the sink takes new ones after.
void EndMessages(MessageSink& m);
inline std::uint64_t WarningLines(const MessageSink& m) { return m.Lines - m.Hints; }

// Warning lines wait for the caller once this much of them is ready, in
// both conversions (each struct's MsgHighWater, which tests make small).
inline constexpr std::size_t MsgHighWaterMark = std::size_t{64} << 10;

// The whole conversion of a screen text, as the display file and the
// messages hold it (CR LF line ends).
struct Conversion {
    std::string Display;
    std::string Warnings;
};

}  // namespace tint

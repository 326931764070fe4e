// Display file to ANSI text: every colour code becomes the SGR sequence that
// sets its whole attribute; every other byte passes through, but carriage
// returns, which are dropped, and line feeds, which are written as CR LF.
// Fed in blocks of any size; the only state between blocks is the start of
// a colour code that a block cut off.
#pragma once

#include <string_view>

#include "bytebuf.h"

namespace tint {

struct Expander {
    char Held[3];  // an at sign and the hexadecimal digits after it so far
    unsigned HeldLen;
};

void StartExpansion(Expander& e);

// Appends the expansion of the bytes in to out.
void ExpandBlock(Expander& e, std::string_view in, ByteBuf& out);

// The end of the input: what was held goes out as plain text.
void EndExpansion(Expander& e, ByteBuf& out);

// The expansion of a whole text.
void ExpandText(std::string_view text, ByteBuf& out);

// Expands all that src delivers into out. Returns how the reading ended
// (End or Error); it stops early when out can no longer be written.
struct TextReader;
struct TextWriter;
enum class ReadStatus;
ReadStatus ExpandStream(TextReader& src, TextWriter& out);

}  // namespace tint

// Display file to ANSI text: every colour code becomes the SGR sequence that
// sets its whole attribute; every other byte passes through. Pure and
// stateless, so any text made of whole lines can be expanded at once.
#pragma once

#include <string_view>

#include "bytebuf.h"

namespace tint {

// Appends the expansion of text to out.
void ExpandText(std::string_view text, ByteBuf& out);

// Expands all that src delivers into out. Returns how the reading ended
// (End or Error); it stops early when out can no longer be written.
struct TextReader;
struct TextWriter;
enum class ReadStatus;
ReadStatus ExpandStream(TextReader& src, TextWriter& out);

}  // namespace tint

// The viewer's whole path: the colour codes expanded, then the text made
// fit for where it goes (termguard.h).
#pragma once

#include "termguard.h"

namespace tint {

// Expands all that src delivers and writes it to out as opts say. Returns
// how the reading ended (End or Error); it stops early when out can no
// longer be written.
struct TextReader;
struct TextWriter;
enum class ReadStatus;
ReadStatus ShowStream(TextReader& src, TextWriter& out, const ShowOptions& opts);

}  // namespace tint

// The program's two conversions: the default one, which follows the
// screen's bytes, and --render, which draws the screen on a grid first.
#pragma once

#include "conversion.h"

namespace tint {

struct TextReader;
enum class ReadStatus;

// Converts all that src delivers, as opts asks: the display text goes to
// display, the warnings to messages. Returns End, or Error when a read
// failed; it stops reading (and returns End) once display can no longer be
// written, which the caller sees in display.Error.
ReadStatus ConvertStream(TextReader& src, TextWriter& display, MessageSink& messages, const ConvertOptions& opts = {});

}  // namespace tint

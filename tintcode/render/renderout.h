// Inside --render: the writer's steps that the interpreter calls. Not part
// of the interface.
#pragma once

#include <string_view>

#include "render.h"

namespace tint {

// Writes row 0, which is about to scroll out, with its row end.
void WriteTopRow(Renderer& r);

// Begins writing the whole grid, for a clear (then @CLS@) or for the end.
void StartFlush(Renderer& r, Flush why);

// Writes on while the output has room; true once all is written.
bool FlushStep(Renderer& r);

// The interpreter's (render.cpp): whether what was drawn on the cell of the
// last Ctrl-B or Ctrl-C makes it a picture; before the grid is written.
void CheckPicture(Renderer& r);

// A warning line: text, then what it is about.
void RenderWarn(Renderer& r, std::string_view text, std::string_view about = {});

}  // namespace tint

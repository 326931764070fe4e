// A view on a terminal leaves it in the terminal's own colours, however the
// view ends: the last colour of a file (conceal, black on black) would
// otherwise stay for the user's prompt.
#pragma once

#include <string_view>

namespace tint {

// Sent at the end of a view.
inline constexpr std::string_view ResetColours = "\x1b[0m";

// From here on every signal whose default action ends the program first
// writes ResetColours to fd, then ends the program as it would have. A
// signal ignored at start stays ignored; a build with sanitizers leaves the
// crash signals to them.
void ResetColoursOnSignals(int fd);

}  // namespace tint

// A view on a terminal leaves it as it found it, however the view ends: in
// the terminal's own colours (the last colour of a file, conceal or black
// on black, would otherwise stay for the user's prompt). Its mode, when
// the view read keys from it, the room puts back (OpenKeys).
#pragma once

#include <string_view>

namespace tint {

// Sent at the end of a view.
inline constexpr std::string_view ResetColours = "\x1b[0m";

// From here on every event that ends the program first writes ResetColours
// to fd, then ends the program as it would have.
void ResetColoursOnSignals(int fd);

}  // namespace tint

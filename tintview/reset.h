// A view on a terminal leaves it as it found it, however the view ends: in
// the terminal's own colours (the last colour of a file, conceal or black
// on black, would otherwise stay for the user's prompt), and in its own
// mode when the view read keys from it.
#pragma once

#include <termios.h>

#include <string_view>

namespace tint {

// Sent at the end of a view.
inline constexpr std::string_view ResetColours = "\x1b[0m";

// From here on every signal whose default action ends the program first
// writes ResetColours to fd, then ends the program as it would have. A
// signal ignored at start stays ignored; a build with sanitizers leaves the
// crash signals to them.
void ResetColoursOnSignals(int fd);

// From here on the terminal tty, which is in mode, is put back in saved
// before every signal that ends the program (with the colours, as above),
// and while the program is stopped (Ctrl-Z); mode is set again when it goes
// on (SIGCONT). Until ModeRestored.
void RestoreModeOnSignals(int tty, const termios& saved, const termios& mode);
void ModeRestored();

}  // namespace tint

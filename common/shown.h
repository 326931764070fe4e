// Text from outside (a file name, a byte of a screen) as a message shows
// it: nothing in it may act on the terminal the message goes to.
#pragma once

#include <string>
#include <string_view>

namespace tint {

// The text with every byte that a terminal takes as a control shown as
// "?": those below 0x20, DEL, the UTF-8 forms of U+0080-U+009F (C2 80 to
// C2 9F, one "?" for the pair), and the bytes 0x80-0x9F on their own,
// which an 8-bit terminal takes as the same controls.
std::string Shown(std::string_view text);

// One byte as a warning shows it: the byte itself, or "?" as above.
inline char ShownByte(unsigned char b) { return b < 0x20 || (b >= 0x7F && b <= 0x9F) ? '?' : static_cast<char>(b); }

}  // namespace tint

// Text from outside (a file name, a byte of a screen) as a message shows
// it: nothing in it may act on the terminal the message goes to.
#pragma once

#include <string>
#include <string_view>

namespace tint {

// The text with every byte that a terminal takes as a control shown as
// "?": those below 0x20, DEL, the UTF-8 forms of U+0080-U+009F (C2 80 to
// C2 9F, one "?" for the pair), and the bytes 0x80-0x9F on their own,
// which an 8-bit terminal takes as the same controls. So is each UTF-8
// character that draws nothing or changes how the text reads (unseen.h),
// such as U+202E, which shows what follows it right to left.
std::string Shown(std::string_view text);

// The value of the UTF-8 character of n bytes, 2 to 4, that text begins with.
char32_t Utf8Value(std::string_view text, std::size_t n);

// Whether the UTF-8 character of n bytes that text begins with is a C1
// control, U+0080-U+009F.
inline bool IsC1(std::string_view text, std::size_t n) {
    return n == 2 && static_cast<unsigned char>(text[0]) == 0xC2 && static_cast<unsigned char>(text[1]) <= 0x9F;
}

// One byte as a warning shows it: the byte itself, or "?" as above.
inline char ShownByte(unsigned char b) { return b < 0x20 || (b >= 0x7F && b <= 0x9F) ? '?' : static_cast<char>(b); }

}  // namespace tint

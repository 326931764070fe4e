// SAUCE: the 128-byte record that art tools put at the end of a screen
// file (title, author, width, line count, flags), with an optional block
// of 64-byte comment lines before it. The record describes the file and is
// no part of the screen: the converter's reader leaves it out.
#pragma once

#include <cstddef>
#include <string_view>

namespace tint {

inline constexpr std::size_t SauceSize = 128;
// The most a record and its comments can take: the record, "COMNT" and
// 255 comment lines. A reader that cannot seek holds back this much.
inline constexpr std::size_t SauceMaxSize = SauceSize + 5 + std::size_t{255} * 64;

struct Sauce {
    bool Present = false;
    unsigned char DataType = 0;  // 1: character
    unsigned char FileType = 0;  // for characters: 0 ASCII, 1 ANSi, 2 ANSiMation...
    unsigned TInfo1 = 0;         // for characters: the width in columns
    unsigned TInfo2 = 0;         // for characters: the number of lines
    unsigned char Flags = 0;     // bit 0: non-blink mode (iCE colour)
};

// The record at the end of tail, the last bytes of a file as stored (all
// of them, or at least SauceMaxSize): how many of tail's last bytes it
// takes with its comments, or 0 when tail does not end in one.
std::size_t FindSauce(std::string_view tail, Sauce& record);

}  // namespace tint

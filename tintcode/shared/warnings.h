// The warning lines both conversions write, and the texts they share: a
// line is its text, then what it is about, then CR LF.
#pragma once

#include <cstdint>
#include <string_view>

#include "bytebuf.h"
#include "textfile.h"

namespace tint {

inline constexpr std::string_view InvalidSeq = "invalid ESC sequence: ";
inline constexpr std::string_view InvalidParam = "invalid parameter in ESC sequence: ";
// Each followed by what it is about.
inline constexpr std::string_view InvalidUtf8 = "invalid UTF-8 byte: ";
inline constexpr std::string_view NoCp437 = "no CP437 character for ";
// The hints at the end of a screen, after every warning.
inline constexpr std::string_view LooksUtf8Hint = "the screen looks like UTF-8; tintcode --utf8 converts it to CP437";
inline constexpr std::string_view GlyphsHint =
    "this screen may draw control bytes as pictures: tintcode --glyphs keeps them";
inline constexpr std::string_view UnfollowedHint =
    "this screen moves the cursor in ways only tintcode --render follows";
inline constexpr std::string_view RenderColorsHint = "this screen sets colours in ways only tintcode --render follows";
inline constexpr std::string_view LateWrapHint =
    "this screen may be drawn for a terminal that wraps late: tintcode --render --late-wrap";
inline constexpr std::string_view HintTexts[] = {LooksUtf8Hint, GlyphsHint, UnfollowedHint, RenderColorsHint,
                                                 LateWrapHint};

// Whether a message line (its text, without its line end) is a hint.
inline bool IsHint(std::string_view text) {
    for (const std::string_view hint : HintTexts)
        if (text == hint) return true;
    return false;
}

// A warning line into msgs.
inline void PutWarning(ByteBuf& msgs, std::string_view text, std::string_view about = {}) {
    Reserve(msgs, text.size() + about.size() + LineEndSize);
    Put(msgs, text.data(), text.size());
    if (!about.empty()) Put(msgs, about.data(), about.size());
    Put(msgs, LineEnd);
}
// ... about a byte, shown as itself or "?" for a control byte;
void PutByteWarning(ByteBuf& msgs, std::string_view text, unsigned char b);
// ... about a byte, in two hexadecimal digits;
void PutHexWarning(ByteBuf& msgs, std::string_view text, unsigned char b);
// ... about a character, as U+XXXX.
void PutCharWarning(ByteBuf& msgs, std::string_view text, char32_t u);
// A hint line into msgs, counted in hints: a line that advises an option,
// which --each counts apart from the warnings.
void PutHint(ByteBuf& msgs, std::uint32_t& hints, std::string_view text);

// The macro token of a Ctrl-S or Ctrl-U pair (intro) and its code byte;
// empty when the code byte names no macro, with the warning put in msgs.
std::string_view PairToken(ByteBuf& msgs, unsigned char intro, unsigned char code);

}  // namespace tint

// The messages both conversions give, and the texts they share: each a
// record of its kind and its text (what it says, then what it is about),
// which the program formats as a line of its own where it writes it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "bytebuf.h"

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
// A message is a warning, or a hint: one that advises an option, which
// comes at the end of a screen's messages and which --each counts apart.
enum class MessageKind : unsigned char { Warning, Hint };

// A message as a conversion puts it in its buffer of messages: the kind's
// byte, the text's length in two bytes (low first), then the text.
inline constexpr std::size_t MessageHead = 3;
struct Message {
    MessageKind Kind;
    std::string_view Text;
};

// A message of kind into msgs, its text the two parts joined.
inline void PutMessage(ByteBuf& msgs, MessageKind kind, std::string_view text, std::string_view about = {}) {
    const std::size_t n = text.size() + about.size();
    Reserve(msgs, MessageHead + n);
    const char head[MessageHead] = {static_cast<char>(kind), static_cast<char>(n & 0xFF),
                                    static_cast<char>((n >> 8) & 0xFF)};
    Put(msgs, head, MessageHead);
    Put(msgs, text.data(), text.size());
    if (!about.empty()) Put(msgs, about.data(), about.size());
}

// The message at the front of msgs, taken off it; false when there is none.
inline bool NextMessage(std::string_view& msgs, Message& m) {
    if (msgs.size() < MessageHead) return false;
    const auto n =
        static_cast<std::size_t>(static_cast<unsigned char>(msgs[1]) | static_cast<unsigned char>(msgs[2]) << 8);
    m = {static_cast<MessageKind>(msgs[0]), msgs.substr(MessageHead, n)};
    msgs.remove_prefix(MessageHead + n);
    return true;
}

// The messages as the lines a file of them holds (CR LF line ends), after s.
void AppendLines(std::string& s, std::string_view msgs);

// A warning into msgs.
inline void PutWarning(ByteBuf& msgs, std::string_view text, std::string_view about = {}) {
    PutMessage(msgs, MessageKind::Warning, text, about);
}
// ... about a byte, shown as itself or "?" for a control byte;
void PutByteWarning(ByteBuf& msgs, std::string_view text, unsigned char b);
// ... about a byte, in two hexadecimal digits;
void PutHexWarning(ByteBuf& msgs, std::string_view text, unsigned char b);
// ... about a character, as U+XXXX.
void PutCharWarning(ByteBuf& msgs, std::string_view text, char32_t u);
// A hint into msgs.
inline void PutHint(ByteBuf& msgs, std::string_view text) { PutMessage(msgs, MessageKind::Hint, text); }

// The macro token of a Ctrl-S or Ctrl-U pair (intro) and its code byte;
// empty when the code byte names no macro, with the warning put in msgs.
std::string_view PairToken(ByteBuf& msgs, unsigned char intro, unsigned char code);

}  // namespace tint

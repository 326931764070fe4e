#include "shown.h"

#include "unseen.h"

namespace tint {

// Length of the UTF-8 character that text begins with, 0 when it begins
// with none (a stray or cut byte, an ASCII one, or bytes of UTF-8's shape
// that are no character: an overlong form, a surrogate, one past U+10FFFF,
// which are shown byte by byte, so that a C1 byte among them is masked).
static std::size_t Utf8Length(std::string_view text) {
    const auto b = static_cast<unsigned char>(text[0]);
    const std::size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
    if (n == 0 || n > text.size()) return 0;
    for (std::size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 0;
    const auto c = static_cast<unsigned char>(text[1]);
    if ((b == 0xE0 && c < 0xA0) || (b == 0xED && c >= 0xA0) || (b == 0xF0 && c < 0x90) || (b == 0xF4 && c >= 0x90))
        return 0;
    return n;
}

char32_t Utf8Value(std::string_view text, std::size_t n) {
    static constexpr unsigned char Lead[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t c = static_cast<unsigned char>(text[0]) & Lead[n];
    for (std::size_t i = 1; i < n; ++i) c = c << 6 | (static_cast<unsigned char>(text[i]) & 0x3F);
    return c;
}

std::string Shown(std::string_view text) {
    std::string s;
    s.reserve(text.size());
    while (!text.empty()) {
        const auto b = static_cast<unsigned char>(text[0]);
        std::size_t n = b >= 0xC2 ? Utf8Length(text) : 0;
        if (n > 0 && (IsC1(text, n) || IsUnseen(Utf8Value(text, n)))) {
            s += '?';  // a C1 control in UTF-8, or a character that draws nothing
        } else if (n > 0) {
            s.append(text.substr(0, n));
        } else {
            s += ShownByte(b);
            n = 1;
        }
        text.remove_prefix(n);
    }
    return s;
}

}  // namespace tint

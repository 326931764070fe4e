#include "shown.h"

namespace tint {

std::string Shown(std::string_view text) {
    std::string s;
    s.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            s += '?';
            ++i;
            continue;
        }
        s += ShownByte(b);
    }
    return s;
}

}  // namespace tint

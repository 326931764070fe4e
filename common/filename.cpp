// File names as the command line gives them, and why a file could not be
// opened, in the system's words or the refusal's own.
#include "filename.h"

#include <locale.h>
#include <cstring>

namespace tint {

std::string UpperName(std::string_view name) {
    std::string s(name);
    for (char& c : s) c = UpperLetter(c);
    return s;
}

std::size_t ExtensionDot(std::string_view name) {
    const std::size_t sep = name.find_last_of("/\\");
    const std::size_t part = sep == std::string_view::npos ? 0 : sep + 1;
    return name.find('.', part + 1);
}

std::string WithDefaultExt(std::string_view name, std::string_view ext) {
    std::string s(name);
    if (ExtensionDot(s) == std::string::npos) s += ext;
    return s;
}

std::string SwapExt(std::string_view name, std::string_view ext) {
    return std::string(name.substr(0, ExtensionDot(name))).append(ext);
}

std::string Reason(const Failure& why) {
    if (!why.Words.empty()) return std::string(why.Words);
    // The programs never set a locale for their messages, but the words
    // must not depend on that.
    static const locale_t C = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return C != static_cast<locale_t>(nullptr) ? strerror_l(why.Errno, C) : "unknown error";
}

}  // namespace tint

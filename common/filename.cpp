// File names as the command line gives them, and why a file could not be
// opened, in the system's words or the refusal's own.
#include "filename.h"

#include "system.h"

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

std::string WithDefaultExt(std::string_view name, FileExt ext) {
    std::string s(name);
    if (ExtensionDot(s) == std::string::npos) s += ExtOf(ext);
    return s;
}

std::string SwapExt(std::string_view name, FileExt ext) {
    return std::string(name.substr(0, ExtensionDot(name))).append(ExtOf(ext));
}

std::string Reason(const Failure& why) { return why.Words.empty() ? SystemReason(why.Errno) : std::string(why.Words); }

}  // namespace tint

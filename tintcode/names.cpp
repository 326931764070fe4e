// The names of tintcode's files and folders.
#include "names.h"

#include <cerrno>

namespace tint {

std::string_view LastPart(std::string_view name) {
    std::size_t start = name.size();
    while (start > 0 && !EndsFolderPart(name[start - 1])) --start;
    return name.substr(start);
}

bool EndsInSeparator(std::string_view name) { return !name.empty() && EndsFolderPart(name.back()); }

std::string FolderPrefix(std::string_view dir) {
    std::string name(dir);
    if (EndsInSeparator(name) || IsDriveAlone(name)) return name;
    std::size_t last = name.size();
    while (last > 0 && !EndsFolderPart(name[last - 1])) --last;
    return name += last > 0 ? name[last - 1] : '/';
}

// Whether the name ends, ASCII case ignored, in suffix.
static bool EndsCaseless(std::string_view name, std::string_view suffix) {
    return name.size() >= suffix.size() && UpperName(name.substr(name.size() - suffix.size())) == UpperName(suffix);
}

// The extensions of screen files, which a display file never replaces and
// a folder's listing takes.
// All of one length, which DisplayName cuts.
static constexpr std::string_view ScreenExts[] = {".ANS", ".SCR", ".ASC", ".ICE"};

bool IsScreenName(std::string_view name) {
    for (const std::string_view ext : ScreenExts)
        if (EndsCaseless(name, ext)) return true;
    return false;
}

// Whether the display file's name says it is a screen: one of the screen
// extensions, or the source's own last suffix (from its last full stop).
bool NamesAScreen(const DstAndSrc& names) {
    const std::string_view dst = names.Dst, part = LastPart(names.Src);
    const std::size_t dot = part.rfind('.');
    return IsScreenName(LastPart(dst)) ||
           (dot != std::string_view::npos && dot > 0 && EndsCaseless(LastPart(dst), part.substr(dot)));
}

bool NamesAFolder(std::string_view name) { return EndsInSeparator(name) || IsFolder(name); }

// The name of the display file that the source src gets in the folder dir:
// made from what follows the last '/' or '\' of src, so that no backslash of
// a listed name can lead out of dir. A last part that names no file (empty,
// "." or "..") stays as it is, for the display file's lookup to refuse.
std::string DisplayName(std::string_view src, Naming how) {
    if (how == Naming::Short) return SwapExt(src, FileExt::Display);
    const std::size_t sep = src.find_last_of("/\\");
    const std::string_view part = sep == std::string_view::npos ? src : src.substr(sep + 1);
    // a hidden file's leading full stop is no suffix: .ans gets .ans.BBS
    const std::size_t cut = part.size() > ScreenExts[0].size() && IsScreenName(part) ? ScreenExts[0].size() : 0;
    return std::string(src.substr(0, src.size() - cut)).append(".BBS");
}

std::string InFolder(const SrcInFolder& names, Naming how) {
    const std::string_view src = names.Src;
    std::string name = FolderPrefix(names.Dir);
    const std::size_t sep = src.find_last_of("/\\");
    const std::string_view part = sep == std::string_view::npos ? src : src.substr(sep + 1);
    if (part.empty() || part == "." || part == "..") return name.append(part);
    return name + DisplayName(part, how);
}

bool NoFilePart(std::string_view name) { return name.empty() || EndsInSeparator(name); }

Failure NoFile(std::string_view name) { return Failure{!name.empty() && IsFolder(name) ? EISDIR : ENOENT, {}}; }

}  // namespace tint

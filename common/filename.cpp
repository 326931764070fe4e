#include "filename.h"

#include <dirent.h>
#include <sys/stat.h>

namespace tint {

static char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperName(std::string_view name) {
    std::string s(name);
    for (char& c : s) c = Upper(c);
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

// Whether path names an entry a component may stand for: any entry for the
// last component (a link still to be followed included), a folder for the
// others.
static bool Fits(const std::string& path, bool folder) {
    struct stat st;
    if (folder) return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return lstat(path.c_str(), &st) == 0;
}

// The entry of dir that equals upper ignoring ASCII case and fits, first in
// byte order.
static std::string FirstMatch(const std::string& dir, std::string_view upper, bool folder) {
    std::string best;
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return best;
    while (const dirent* e = readdir(d)) {
        std::string_view name = e->d_name;
        if (name.size() != upper.size() || UpperName(name) != upper) continue;
        if (best.empty() || name < best) {
            if (Fits(dir + std::string(name), folder)) best = name;
        }
    }
    closedir(d);
    return best;
}

std::string FindPath(std::string_view typed, std::string_view upper) {
    if (Fits(std::string(typed), false)) return std::string(typed);
    std::string path;
    bool missing = false;  // once a folder is missing, nothing below it exists
    for (std::size_t at = 0; at <= upper.size();) {
        std::size_t slash = upper.find('/', at);
        if (slash == std::string_view::npos) slash = upper.size();
        const bool folder = slash < upper.size();
        const std::string_view u = upper.substr(at, slash - at);
        const std::string dir = path;
        if (u.empty() || u == "." || u == ".." || missing || Fits(dir + std::string(u), folder)) {
            path += u;
        } else if (std::string found = FirstMatch(dir, u, folder); !found.empty()) {
            path += found;
        } else {
            path += u;
            missing = true;
        }
        if (folder) path += '/';
        at = slash + 1;
    }
    return path;
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace tint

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

std::string WithDefaultExt(std::string_view name, std::string_view ext) {
    std::string s(name);
    if (s.find('.') == std::string::npos) s += ext;
    return s;
}

static bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The entry of dir that equals upper ignoring ASCII case, first in byte order.
static std::string FirstMatch(const std::string& dir, std::string_view upper) {
    std::string best;
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return best;
    while (const dirent* e = readdir(d)) {
        std::string_view name = e->d_name;
        if (name.size() != upper.size() || UpperName(name) != upper) continue;
        if (best.empty() || name < best) best = name;
    }
    closedir(d);
    return best;
}

std::string FindPath(std::string_view typed, std::string_view upper) {
    std::string path;
    bool missing = false;  // once a folder is missing, nothing below it exists
    for (std::size_t at = 0; at <= upper.size();) {
        std::size_t slash = upper.find('/', at);
        if (slash == std::string_view::npos) slash = upper.size();
        const std::string_view u = upper.substr(at, slash - at);
        const std::string_view t = typed.substr(at, slash - at);
        const std::string dir = path;
        if (u.empty() || u == "." || u == ".." || missing || Exists(dir + std::string(u))) {
            path += u;
        } else if (Exists(dir + std::string(t))) {
            path += t;
        } else if (std::string found = FirstMatch(dir, u); !found.empty()) {
            path += found;
        } else {
            path += u;
            missing = true;
        }
        if (slash < upper.size()) path += '/';
        at = slash + 1;
    }
    return path;
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace tint

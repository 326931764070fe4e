#include "values.h"

#include <cstdint>

#include "caller.h"
#include "cp437.h"
#include "shown.h"
#include "tokenscan.h"
#include "unseen.h"

namespace tint {

std::string NameProblem(std::string_view name) {
    if (!IsTokenName(name)) {
        std::string why = "a token's name is three to seven capital letters, ";
        if (name.empty()) return why + "and the name before the = is empty";
        // A space would not show at the end of the line: such a name is
        // quoted, and one that a space begins or ends says where it came from.
        if (name.find(' ') == std::string_view::npos) return why + "not " + Shown(name);
        why += "not \"" + Shown(name) + '"';
        if (name.front() == ' ' || name.back() == ' ') why += " (no spaces around the =)";
        return why;
    }
    if (IsCallerAction(name)) return "@" + std::string(name) + "@ is acted on by --caller: it takes no value";
    return {};
}

std::string SetValue(TokenValues& values, std::string_view setting) {
    const std::size_t eq = setting.find('=');
    if (eq == std::string_view::npos) return "a value is set as NAME=VALUE, not " + Shown(setting);
    const std::string_view name = setting.substr(0, eq);
    std::string why = NameProblem(name);
    if (!why.empty()) return why;
    const std::string_view value = setting.substr(eq + 1);
    for (TokenValue& v : values.List) {
        if (v.Name == name) {
            v.Value = value;
            return {};
        }
    }
    values.List.push_back({std::string(name), std::string(value)});
    return {};
}

static void AppendUtf8(std::string& out, char32_t u) {
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | u >> 6);
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | u >> 12);
        out += static_cast<char>(0x80 | (u >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | u >> 18);
        out += static_cast<char>(0x80 | (u >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (u >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

std::string ReadValues(TokenValues& values, std::string_view text, Encoding enc, unsigned& line) {
    line = 0;
    // A byte order mark says the file is UTF-8, whatever the output is.
    if (constexpr std::string_view mark = "\xef\xbb\xbf"; text.starts_with(mark)) {
        text.remove_prefix(mark.size());
        enc = Encoding::Utf8;
    }
    while (!text.empty()) {
        ++line;
        const std::size_t lf = text.find('\n');
        std::string_view row = text.substr(0, lf);
        text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
        if (row.ends_with('\r')) row.remove_suffix(1);
        if (row.empty() || row.front() == '#') continue;
        std::string setting;
        if (enc == Encoding::Cp437) {
            // Into UTF-8, each byte as the character it shows as; the
            // controls stay controls, which show as such.
            for (const char c : row) {
                const auto b = static_cast<unsigned char>(c);
                AppendUtf8(setting, b < 0x80 ? char32_t{b} : Cp437ToUnicode[b]);
            }
        } else {
            setting = row;
        }
        std::string why = SetValue(values, setting);
        if (!why.empty()) return why;
    }
    return {};
}

const std::string* FindValue(const TokenValues& values, std::string_view name) {
    for (const TokenValue& v : values.List)
        if (v.Name == name) return &v.Value;
    return nullptr;
}

// The character at the front of s, which moves past it; -1 for a byte that
// begins no character of UTF-8 (overlong forms, surrogates and all past
// U+10FFFF included), which moves past that byte alone.
static long NextChar(std::string_view& s) {
    const auto b = static_cast<unsigned char>(s.front());
    unsigned need = 0;
    char32_t u = 0, min = 0;
    if (b < 0x80) {
        s.remove_prefix(1);
        return b;
    }
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1, u = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2, u = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3, u = b & 0x07, min = 0x10000;
    }
    if (need == 0 || s.size() <= need) {
        s.remove_prefix(1);
        return -1;
    }
    for (unsigned i = 1; i <= need; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if ((c & 0xC0) != 0x80) {
            s.remove_prefix(1);
            return -1;
        }
        u = u << 6 | (c & 0x3F);
    }
    if (u < min || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) {
        s.remove_prefix(1);
        return -1;
    }
    s.remove_prefix(1 + need);
    return static_cast<long>(u);
}

std::string ShownValue(std::string_view utf8, Encoding enc) {
    std::string out;
    while (!utf8.empty()) {
        const long c = NextChar(utf8);
        // A C1 control, or a character that draws nothing or turns the text
        // around it (U+202E), as the page and the messages show it.
        if (c < 0 || (c >= 0x80 && c <= 0x9F) || IsUnseen(static_cast<char32_t>(c))) {
            out += '?';
            continue;
        }
        const auto u = static_cast<char32_t>(c);
        if (enc == Encoding::Utf8) {
            // The controls as the glyphs of their bytes; NUL as a space.
            AppendUtf8(out, u == 0 ? U' ' : u < 0x20 || u == 0x7F ? Cp437ToUnicode[u] : u);
            continue;
        }
        const int b = Cp437Byte(u);
        out += b < 0x20 || b == 0x7F ? '?' : static_cast<char>(b);
    }
    return out;
}

}  // namespace tint

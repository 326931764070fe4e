// Text as the programs read and write it, for checking their output.
#pragma once

#include <string>
#include <string_view>

// The text as the reading rules make it: cut at the first Ctrl-Z, every
// carriage return gone.
inline std::string Cleaned(std::string_view text) {
    std::string s;
    for (char c : text.substr(0, text.find('\x1A')))
        if (c != '\r') s += c;
    return s;
}

// Text as the programs write it: every line feed as CR LF.
inline std::string Dos(std::string_view text) {
    std::string s;
    s.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') s += '\r';
        s += c;
    }
    return s;
}

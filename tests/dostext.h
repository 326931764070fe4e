// Text as the programs read and write it, for checking their output.
#pragma once

#include <string>
#include <string_view>

#include "textfile.h"

// The text as the reader delivers it: carriage returns gone, cut at Ctrl-Z.
inline std::string Cleaned(std::string text) {
    bool ctrlZ = false;
    text.resize(tint::CleanText(text.data(), text.size(), ctrlZ));
    return text;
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

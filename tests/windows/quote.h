// One word of a command line, quoted as the C runtime and
// CommandLineToArgvW read it back: between quotes, the backslashes before
// a quote (and at the end) doubled.
#pragma once

#include <cstddef>
#include <string>

inline std::wstring QuotedWord(const std::wstring& word) {
    std::wstring q = L"\"";
    std::size_t slashes = 0;
    for (const wchar_t c : word) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        q.append(c == L'"' ? 2 * slashes + 1 : slashes, L'\\');
        slashes = 0;
        q += c;
    }
    q.append(2 * slashes, L'\\');
    return q + L"\"";
}

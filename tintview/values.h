// The values a view fills tokens with (--set NAME=VALUE, --values FILE). A
// value is text: it is shown, never read for codes, tokens or controls, so
// a value cannot clear the screen, change a colour or command the
// terminal. Values are kept in UTF-8 and shown in the output's encoding.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "expand.h"

namespace tint {

struct TokenValue {
    std::string Name;   // three to seven capitals, without the at signs
    std::string Value;  // UTF-8
};

// In the order given; a name given again takes its last value.
struct TokenValues {
    std::vector<TokenValue> List;
};

// Why a name cannot be given a value (empty when it can): it is not three
// to seven capital letters, or names a token the caller's view acts on.
std::string NameProblem(std::string_view name);

// Takes "NAME=VALUE" into values; returns why it cannot (empty when it did).
std::string SetValue(TokenValues& values, std::string_view setting);

// Takes the lines of a values file: NAME=VALUE, blank lines, and comments
// that begin with "#"; each line ends with LF or CR LF. The file is
// in CP437 when enc says so, else UTF-8; a file that begins with a byte
// order mark is UTF-8. Returns why a line cannot be
// taken, with the line's number in line, or empty when all were.
std::string ReadValues(TokenValues& values, std::string_view text, Encoding enc, unsigned& line);

// The value of name, or nullptr.
const std::string* FindValue(const TokenValues& values, std::string_view name);

// A value as the output shows it: in UTF-8 each character but the controls,
// which show as their CP437 glyphs (U+0080-U+009F as "?"); in CP437 each
// character's byte, "?" for one that has none and for the controls. A byte
// that is no part of UTF-8 shows as "?".
std::string ShownValue(std::string_view utf8, Encoding enc);

}  // namespace tint

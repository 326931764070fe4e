// The macro tokens of the display format: the words in at signs that a
// board replaces with its own text as it shows a screen. Each comes from
// one thing in a screen file, which tintcode reads it from, and means one
// thing to the caller, which the page tells.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace tint {

inline constexpr unsigned char CtrlS = 0x13;
inline constexpr unsigned char CtrlU = 0x15;

// What a token stands for in a screen file.
enum class TokenFrom : unsigned char {
    Clear,   // the clear screen, ESC[2J
    Single,  // the control byte Code alone
    CtrlS,   // Ctrl-S and the code byte Code after it
    CtrlU,   // Ctrl-U and the code byte Code after it
};

struct MacroToken {
    std::string_view Text;  // the token, at signs and all
    TokenFrom From;
    unsigned char Code;
    std::string_view Meaning;  // what the board puts in its place
};

inline constexpr MacroToken MacroTokens[] = {
    {"@CLS@", TokenFrom::Clear, 0, "clears the screen"},
    {"@NOSTOP@", TokenFrom::Single, 0x02, "the caller cannot stop the screen"},
    {"@NOPAUSE@", TokenFrom::Single, 0x03, "no pause at the end of each page"},
    {"@BELL@", TokenFrom::Single, 0x07, "rings the caller's bell"},
    {"@TIME@", TokenFrom::CtrlS, 0x02, "the time of day"},
    {"@NODE@", TokenFrom::CtrlS, 0x03, "the caller's node number"},
    {"@DATE@", TokenFrom::CtrlS, 0x04, "today's date"},
    {"@BBS@", TokenFrom::CtrlS, 0x05, "the board's name"},
    {"@TFILE@", TokenFrom::CtrlS, 0x06, "files uploaded today"},
    {"@PREVON@", TokenFrom::CtrlS, 0x0C, "when the caller was on before"},
    {"@TMSG@", TokenFrom::CtrlS, 0x0E, "messages posted today"},
    {"@PAUSE@", TokenFrom::CtrlS, 0x10, "waits for a key"},
    {"@SYSOP@", TokenFrom::CtrlS, 0x13, "the sysop's name"},
    {"@TCALLS@", TokenFrom::CtrlS, 0x14, "calls today"},
    {"@TUSER@", TokenFrom::CtrlS, 0x15, "new users today"},
    {"@VER@", TokenFrom::CtrlS, 0x16, "the board's version"},
    {"@BDATE@", TokenFrom::CtrlU, 0x02, "the caller's birth date"},
    {"@CPU@", TokenFrom::CtrlU, 0x03, "the caller's computer"},
    {"@CALLS@", TokenFrom::CtrlU, 0x04, "the caller's number of calls"},
    {"@LEFT@", TokenFrom::CtrlU, 0x05, "the caller's time left"},
    {"@FROM@", TokenFrom::CtrlU, 0x06, "where the caller calls from"},
    {"@UPK@", TokenFrom::CtrlU, 0x07, "kilobytes the caller uploaded"},
    {"@DOWNK@", TokenFrom::CtrlU, 0x08, "kilobytes the caller downloaded"},
    {"@DOWNS@", TokenFrom::CtrlU, 0x0A, "files the caller downloaded"},
    {"@FIRST@", TokenFrom::CtrlU, 0x0B, "the caller's first name"},
    {"@LASTON@", TokenFrom::CtrlU, 0x0C, "when the caller was last on"},
    {"@USER@", TokenFrom::CtrlU, 0x0E, "the caller's name"},
    {"@UPS@", TokenFrom::CtrlU, 0x0F, "files the caller uploaded"},
    {"@PHONE@", TokenFrom::CtrlU, 0x10, "the caller's phone number"},
    {"@MEMO@", TokenFrom::CtrlU, 0x11, "the caller's memo"},
    {"@MAXDL@", TokenFrom::CtrlU, 0x12, "the caller's download limit"},
    {"@SINCE@", TokenFrom::CtrlU, 0x13, "when the caller first called"},
    {"@TIMEON@", TokenFrom::CtrlU, 0x14, "the caller's time on today"},
    {"@LASTNEW@", TokenFrom::CtrlU, 0x16, "when the caller last looked for new files"},
    {"@SEC@", TokenFrom::CtrlU, 0x17, "the caller's security level"},
};

// The fewest and the most capitals between a token's at signs.
inline constexpr std::size_t TokenShortest = [] {
    std::size_t n = MacroTokens[0].Text.size() - 2;
    for (const MacroToken& t : MacroTokens) n = std::min(n, t.Text.size() - 2);
    return n;
}();
inline constexpr std::size_t TokenLimit = [] {
    std::size_t n = 0;
    for (const MacroToken& t : MacroTokens) n = std::max(n, t.Text.size() - 2);
    return n;
}();

// The token of text, or nullptr when text is none.
constexpr const MacroToken* FindToken(std::string_view text) {
    for (const MacroToken& t : MacroTokens)
        if (t.Text == text) return &t;
    return nullptr;
}

}  // namespace tint

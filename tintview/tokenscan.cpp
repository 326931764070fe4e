/*
 * Splits text into plain runs and token names, keeping a possible token in Held from one call to
 * the next. HeldLen is the whole state: 0 when nothing is held, else one at sign and HeldLen - 1
 * capitals. NextPiece is called until it gives More, then again with the next block; EndPieces
 * gives up what is still held at the end.
 */
#include "tokenscan.h"

#include <cstring>

namespace tint {

static bool IsCapital(char c) { return c >= 'A' && c <= 'Z'; }

bool IsTokenName(std::string_view name) {
    if (name.size() < TokenShortest || name.size() > TokenLimit) return false;
    for (const char c : name)
        if (!IsCapital(c)) return false;
    return true;
}

// What was held is text after all; the byte that showed it is read again.
static Piece GiveHeld(TokenScan& s) {
    std::memcpy(s.Given, s.Held, s.HeldLen);
    const std::string_view text(s.Given, s.HeldLen);
    s.HeldLen = 0;
    return {PieceKind::Text, text};
}

Piece NextPiece(TokenScan& s, std::string_view& in, const TokenNames& names) {
    if (s.HeldLen == 0) {
        if (in.empty()) return {PieceKind::More, {}};
        const void* at = std::memchr(in.data(), '@', in.size());
        const std::size_t n =
            at == nullptr ? in.size() : static_cast<std::size_t>(static_cast<const char*>(at) - in.data());
        // This text points into the caller's buffer, not into s.
        if (n > 0) {
            const std::string_view text = in.substr(0, n);
            in.remove_prefix(n);
            return {PieceKind::Text, text};
        }
        s.Held[0] = '@';
        s.HeldLen = 1;
        in.remove_prefix(1);
    }
    while (!in.empty()) {
        const char c = in.front();
        const unsigned caps = s.HeldLen - 1;
        // Held has no room for an eighth capital: "@ABCDEFGH" gives "@ABCDEFG" as text, then "H".
        if (IsCapital(c) && caps < TokenLimit) {
            s.Held[s.HeldLen++] = c;
            in.remove_prefix(1);
            continue;
        }
        if (c == '@' && caps >= TokenShortest) {
            const std::string_view name(s.Held + 1, caps);
            if (names.Counts(names.Ctx, name)) {
                std::memcpy(s.Given, name.data(), caps);
                s.HeldLen = 0;
                in.remove_prefix(1);
                return {PieceKind::Token, {s.Given, caps}};
            }
        }
        return GiveHeld(s);  // c opens a token or is text: it is read again
    }
    // Held is kept: "@CL" here and "S@" in the next block still make CLS.
    return {PieceKind::More, {}};
}

std::string_view EndPieces(TokenScan& s) { return GiveHeld(s).Bytes; }

}  // namespace tint

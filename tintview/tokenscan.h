// Finds the tokens of a text: an at sign, three to seven capital letters,
// an at sign. Fed the expanded text, whose at signs are the display file's
// own text (a colour code leaves none), so a token is found just where the
// expansion left it as text: "@CLS@1F@" holds no token, "@CLS@@1F@" one.
// Which names count is the caller's to say; any other "@NAME@" is text,
// and its closing at sign may open a token of its own. Fed in pieces of any
// size; the state between them is the start of a token cut off.
#pragma once

#include <string_view>

#include "tokens.h"

namespace tint {

// Whether name (capitals, without the at signs) is a token that counts.
struct TokenNames {
    bool (*Counts)(const void* ctx, std::string_view name);
    const void* Ctx;
};

struct TokenScan {
    char Held[1 + TokenLimit];  // an at sign and the capitals after it so far
    unsigned HeldLen = 0;
    char Given[1 + TokenLimit];  // held bytes given back as text, or the last token's name
};

enum class PieceKind : unsigned char { Text, Token, More };

// Text: bytes to pass on as they are. Token: a token's name, without its
// at signs (valid until the next call). More: in is used up.
struct Piece {
    PieceKind Kind;
    std::string_view Bytes;
};

// The next piece of in, which moves past it.
Piece NextPiece(TokenScan& s, std::string_view& in, const TokenNames& names);

// The end of the text: what is held, as text (maybe empty).
std::string_view EndPieces(TokenScan& s);

// Whether name is capital letters, as many as the board's tokens have
// (three to seven).
bool IsTokenName(std::string_view name);

}  // namespace tint

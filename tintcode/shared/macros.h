// The control-code macros of a screen file: the single control bytes that
// stand for a macro token, and the Ctrl-S and Ctrl-U pairs with the code
// byte after them. Both ways of converting read them from here.
#pragma once

#include <cstddef>
#include <string_view>

#include "tokens.h"

namespace tint {

// The CP437 drawing characters: shades, lines and blocks. A macro byte
// right of one may be a picture that art draws with.
inline bool IsDrawing(unsigned char b) { return b >= 0xB0 && b <= 0xDF; }

// The watch, without --glyphs, for a macro byte (Ctrl-B, Ctrl-C, Ctrl-S,
// Ctrl-U) where art draws a picture: one where the last cursor move left
// the cursor, or one right of a drawing character with another right of it
// (the code byte of a pair, or the byte after Ctrl-B or Ctrl-C). Each
// conversion says where its cursor and characters are.
struct GlyphWatch {
    bool MayBeGlyphs;   // one was met: the hint is due
    bool AfterDrawing;  // the macro byte being read came right after a drawing character
};

// A macro byte: atMove, where the last cursor move left the cursor;
// leftDrawing, right of a drawing character. AfterDrawing says after it
// whether the byte after it decides.
inline void WatchMacroByte(GlyphWatch& w, bool atMove, bool leftDrawing) {
    w.AfterDrawing = !w.MayBeGlyphs && !atMove && leftDrawing;
    w.MayBeGlyphs = w.MayBeGlyphs || atMove;
}

// The byte after a macro byte, which drawing says is a drawing character.
inline void WatchByteAfter(GlyphWatch& w, bool drawing) {
    if (w.AfterDrawing && drawing) w.MayBeGlyphs = true;
}

// A character that shows something, a letter as a block: no space (0x20,
// 0xFF), no control byte and no DEL.
inline bool IsPrintable(unsigned char b) { return b > 0x20 && b != 0x7F && b != 0xFF; }

// Ctrl-B or Ctrl-C among characters, as art draws a heart in a word: one
// next to a character other than a space, or to another of them. One
// before the first character drawn on the page (pageDrawn false) never
// counts, as a board puts them at a screen's start. beside: a character or
// another of them just before it. Returns whether what comes on its cell
// after it is still to be looked at, by WatchAfterPicture.
inline bool WatchPictureByte(GlyphWatch& w, bool pageDrawn, bool beside) {
    if (w.MayBeGlyphs || !pageDrawn) return false;
    w.MayBeGlyphs = beside;
    return !beside;
}

// What came after such a byte: shows, a character other than a space.
inline void WatchAfterPicture(GlyphWatch& w, bool shows) {
    if (shows) w.MayBeGlyphs = true;
}

// The token of a single control byte (Ctrl-B, Ctrl-C, Ctrl-G), or empty.
std::string_view SingleMacro(unsigned char b);

// The token of the pair intro (Ctrl-S or Ctrl-U) and code, or empty when
// the code byte names no macro. High code bytes count as negative.
std::string_view PairMacro(unsigned char intro, unsigned char code);

// The warning for a pair whose code byte names no macro: its text, and the
// code byte as the warning shows it (its signed value widened to 16 bits,
// in hexadecimal, capitals, no leading zeros) in digits; returns how many.
std::string_view PairWarning(unsigned char intro);
std::size_t ShownCode(unsigned char code, char (&digits)[4]);

}  // namespace tint

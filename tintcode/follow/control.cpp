// Control bytes that open no escape sequence: the single-byte macros, the
// Ctrl-S and Ctrl-U pairs with their code byte, and everything else copied.
#include <algorithm>

#include "macros.h"
#include "scan.h"

namespace tint {

// Whether the output since the offset mark is colour codes alone.
static bool OnlyCodesSince(const Converter& c, std::uint64_t mark) {
    std::uint64_t at = c.Pend.Handed + c.Pend.Out.Size;
    if (mark > at) return false;
    for (std::size_t k = c.Pend.CodeCount; at > mark && k > 0 && c.Pend.Codes[k - 1] + ColorCodeSize == at; --k)
        at -= ColorCodeSize;
    return at == mark;
}

// A macro byte where art draws a picture: straight after a cursor move or
// positioning (colour codes between aside), or after a drawing character,
// which makes a picture when another follows.
static void WatchMacroByte(Converter& c) {
    const char last = c.Pend.Out.Size > 0 ? c.Pend.Out.Data[c.Pend.Out.Size - 1] : c.Pend.LastHanded;
    WatchMacroByte(c.Watch, OnlyCodesSince(c, c.MovedAt), IsDrawing(static_cast<unsigned char>(last)));
}

// The offset of the first output byte from at on that is not in a colour
// code.
static std::uint64_t PastCodes(const Converter& c, std::uint64_t at) {
    std::size_t k = c.Pend.CodeCount;
    while (k > 0 && c.Pend.Codes[k - 1] >= at) --k;
    for (; k < c.Pend.CodeCount && c.Pend.Codes[k] == at; ++k) at += ColorCodeSize;
    return at;
}

// The output byte at an offset, if it is still held.
static unsigned char OutputByte(const Converter& c, std::uint64_t at) {
    if (at >= c.Pend.Handed) return static_cast<unsigned char>(c.Pend.Out.Data[at - c.Pend.Handed]);
    return at + 1 == c.Pend.Handed ? static_cast<unsigned char>(c.Pend.LastHanded) : 0;
}

// Ctrl-B or Ctrl-C among characters (WatchPictureByte): here a character
// other than a space just before it, or another of them, only colour codes
// between; the page has a character once a row with one has ended, or the
// row being built has one. Returns whether what follows is still to be
// looked at.
static bool PictureByte(Converter& c) {
    std::uint64_t at = c.Pend.Handed + c.Pend.Out.Size;
    for (std::size_t k = c.Pend.CodeCount; k > 0 && c.Pend.Codes[k - 1] + ColorCodeSize == at; --k) at -= ColorCodeSize;
    const bool beside = at == c.PictureEnd || (at != c.Pend.TokenEnd && at > 0 && IsPrintable(OutputByte(c, at - 1)));
    return WatchPictureByte(c.Watch, c.PageDrawn || !c.RowFresh, beside);
}

void LookAfterPicture(Converter& c, std::uint64_t limit, bool closed) {
    const std::uint64_t at = PastCodes(c, c.PictureEnd);
    if (at >= limit) {  // nothing after it yet
        if (closed) c.PictureEnd = NoPicture;
        return;
    }
    // Only text, spaces and line ends stand before limit.
    WatchAfterPicture(c.Watch, IsPrintable(OutputByte(c, at)));
    c.PictureEnd = NoPicture;
}

void CheckPicture(Converter& c, bool end) {
    if (c.PictureEnd != NoPicture) LookAfterPicture(c, c.Pend.Handed + c.Pend.Out.Size, end);
}

// The code byte of a pair, taken as it comes, the line feed included.
void PairCode(Converter& c, unsigned char code) {
    const unsigned char intro = c.Scan.State == ScanState::CtrlS ? CtrlS : CtrlU;
    WatchByteAfter(c.Watch, IsDrawingNext(c, code));
    if (const std::string_view token = PairToken(c.Msgs, intro, code); !token.empty()) AppendToken(c, token);
    c.Scan.State = ScanState::Text;
    if (code == LF) EndOfLine(c);                           // the pair took the line feed that ends its line
    if (c.Utf8 && code >= 0x80) SwallowCharacter(c, code);  // a character of UTF-8 is one code
}

void CtrlCode(Converter& c, unsigned char b) {
    switch (b) {
    case 0x02:
    case 0x03:
    case CtrlS:
    case CtrlU:
        if (c.Glyphs) {  // a picture: its CP437 glyph
            AppendChar(c, b);
            break;
        }
        WatchMacroByte(c);
        if (b == CtrlS || b == CtrlU) {
            c.Scan.State = b == CtrlS ? ScanState::CtrlS : ScanState::CtrlU;
            break;
        }
        {
            const bool watch = PictureByte(c);
            AppendToken(c, SingleMacro(b));
            if (watch) c.PictureEnd = c.Pend.TokenEnd;
        }
        if (c.Watch.AfterDrawing) c.Scan.State = ScanState::GlyphNext;
        break;
    case 0x07: AppendToken(c, SingleMacro(b)); break;  // a beep, on a terminal as on the board
    default: AppendChar(c, b); break;
    }
}

}  // namespace tint

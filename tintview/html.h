// Display files to one HTML page: each file a section, each screen (up to
// a clear) a <pre> in which every byte is its CP437 glyph and every run of
// cells in one colour a span with a class for its foreground and one for
// its background, its rows as wide as the screen's. Nothing from a file
// becomes markup: the page has no script, no link and no style but its
// own. Fed in blocks of any size, with flat memory; the state between
// blocks is the colour in force, the open span, the column and the start
// of a colour code or macro token that a block cut off.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bytebuf.h"

namespace tint {

// The cell width and row height of a screen in pixels, which the style
// sets and the tests measure the page by.
inline constexpr int HtmlCellWidth = 10;
inline constexpr int HtmlRowHeight = 19;

// The width of a screen in cells unless the page is told another: a row
// wraps at its last column, as the terminal does.
inline constexpr unsigned HtmlColumns = 80;

// The colour of no span, before the next cell: no colour's (above 0xFF),
// with no background of a colour's (bit 4 of its high digit) and, as 07,
// no span open (its low byte).
inline constexpr unsigned NoSpan = 0x107;

// A token's value as the page shows it: text, its markup characters as
// references, a cell each character.
struct HtmlValue {
    std::string Name;  // without the at signs
    std::string Text;
    std::size_t Room;  // the most bytes it may take on the page
};

struct TokenValues;
std::vector<HtmlValue> PageValues(const TokenValues& values);

struct HtmlWriter {
    bool Ice;        // iCE colours: the blink bit is a bright background
    unsigned Color;  // the colour attribute in force
    // The colour of what is written now: an open span's, 0x07 in none (no
    // span is open then), NoSpan before the next cell (none is open either).
    unsigned SpanColor;
    bool PreOpen;          // the screen's <pre> is written
    unsigned PendingRows;  // line feeds before the screen's first cell, written with it
    unsigned Col;          // cells so far in the row, for the tab stops and the wrap
    unsigned Columns;      // the screen's width: the row wraps when Col reaches it
    unsigned HeldLen;
    char Held[12];  // an at sign and what came after it, up to a token and a colour code behind it
    // Tests: every byte through the byte-by-byte steps, with no fast route.
    // StartSection clears it.
    bool ReferenceOnly;
    // The values that fill tokens, which stand for them in the colour in
    // force; set before the first section.
    const std::vector<HtmlValue>* Values = nullptr;
    std::size_t ValueRoom = 0;  // the most bytes a value takes
};

// The page's head, up to and with the opening of its body.
void StartPage(ByteBuf& out, std::string_view title, bool ice);

// The closing of the body and the page.
void EndPage(ByteBuf& out);

// A section's id, what a link to it names (SectionId makes one from a
// file's name): a type of its own, so that it is never taken for the name.
struct SectionAnchor {
    std::string_view Text;
    SectionAnchor(const char* text) : Text(text) {}
    SectionAnchor(const std::string& text) : Text(text) {}
};

// Opens the section of one file: its id and the heading with its name.
// Its screens are columns cells wide (1 or more).
void StartSection(HtmlWriter& w, SectionAnchor id, std::string_view name, bool ice, unsigned columns, ByteBuf& out);

// Appends the page form of the bytes of in (the display file's text, with
// its carriage returns) to out.
void HtmlBlock(HtmlWriter& w, std::string_view in, ByteBuf& out);

// The end of the file: what was held goes out as text, the screen and the
// section close.
void EndSection(HtmlWriter& w, ByteBuf& out);

// Text from outside (a file name, the title) as page text: every byte that
// could act as "?", every byte that is no part of UTF-8 as U+FFFD, and the
// characters of markup as references.
std::string HtmlText(std::string_view text);

// An id for a section from a file's name: its letters, digits, '.', '_'
// and '-', every other run of bytes as one '-'; never empty.
std::string SectionId(std::string_view name);

// The meaning of a macro token, or empty for a text that is no token the
// page knows.
std::string_view TokenMeaning(std::string_view token);

// Writes the sections of a file read from src into out. Returns how the
// reading ended (End or Error); it stops early when out can no longer be
// written.
struct TextReader;
struct TextWriter;
enum class ReadStatus;
ReadStatus HtmlStream(TextReader& src, TextWriter& out, HtmlWriter& w);

}  // namespace tint

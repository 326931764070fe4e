// Screen file to display file: the line scanner and its state. Pure: lines
// in, display-file bytes and warning lines out, no file or stream inside.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "bytebuf.h"
#include "display.h"

namespace tint {

struct Converter {
    unsigned Color;  // current colour attribute, always 0x00-0xFF
    long Line;       // number of the display-file line being built
    bool EOL;        // write the pending output when this line ends
    // Display-file bytes: [0, Pending) are written and wait for the caller
    // to take them; [Pending, size) is the pending output, which cursor
    // back may still take back and a line join carries into the next line.
    ByteBuf Out;
    std::size_t Pending;
    std::string Warnings;  // warning lines, each ending in a line feed
};

void StartConversion(Converter& c);

// Converts one line: its bytes through its line feed, or a last line that
// has none. Lines are whole: no sequence is ever cut.
void ConvertLine(Converter& c, std::string_view line);

// Writes out what is still pending at the end of the input.
void EndConversion(Converter& c);

// Hands over the written part of Out and the warnings, emptying both.
// take(out, warnings) is called with the two pieces.
template <typename Take>
void TakeOutput(Converter& c, Take take) {
    take(View(c.Out).substr(0, c.Pending), std::string_view(c.Warnings));
    Drop(c.Out, c.Pending);
    c.Pending = 0;
    c.Warnings.clear();
}

// Converts all that src delivers: the display text goes to display, the
// warnings to messages. Returns how the reading ended (End or Error); it
// stops early when display can no longer be written.
struct TextReader;
struct TextWriter;
enum class ReadStatus;
ReadStatus ConvertStream(TextReader& src, TextWriter& display, TextWriter& messages);

// The whole conversion of a text already read under the text-file rules.
struct Conversion {
    std::string Display;
    std::string Warnings;
};
Conversion ConvertText(std::string_view text);

// The steps the scanner hands bytes to. Each gets the line and the position
// of its first byte, and returns the position after what it consumed. The
// scanner has made room for MaxStepOutput bytes: the most one step
// appends is a cursor forward of 869 spaces between two colour codes.
inline constexpr std::size_t MaxStepOutput = 1024;
std::size_t EscSeq(Converter& c, std::string_view line, std::size_t Src);
std::size_t CtrlCode(Converter& c, std::string_view line, std::size_t Src);

// Appends the colour code of Color to the pending output.
inline void AppendColorCode(Converter& c) {
    FormatColorCode(c.Color, c.Out.Data + c.Out.Size);
    c.Out.Size += ColorCodeSize;
}
// Ends the pending output: it becomes part of the written display file.
inline void WritePending(Converter& c) { c.Pending = c.Out.Size; }

// Byte at i, or NUL past the end of the line.
inline unsigned char At(std::string_view line, std::size_t i) {
    return i < line.size() ? static_cast<unsigned char>(line[i]) : 0;
}

}  // namespace tint

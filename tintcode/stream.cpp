// The converter between a text reader and two text writers: the loop the
// program runs, kept here so tests and fuzzers drive the same path.
#include "convert.h"
#include "textfile.h"

namespace tint {

ReadStatus ConvertStream(TextReader& src, TextWriter& display, TextWriter& messages) {
    Converter conv;
    StartConversion(conv);
    auto take = [&](std::string_view text, std::string_view warnings) {
        WriteText(display, text);
        WriteText(messages, warnings);
    };
    std::string_view lines;
    ReadStatus status = ReadStatus::End;
    // Once the display file cannot be written, reading on would be wasted.
    while (display.Error == 0 && (status = ReadText(src, lines)) == ReadStatus::Lines) {
        while (!lines.empty()) ConvertLine(conv, NextLine(lines));
        TakeOutput(conv, take);
    }
    EndConversion(conv);
    TakeOutput(conv, take);
    return status;
}

}  // namespace tint

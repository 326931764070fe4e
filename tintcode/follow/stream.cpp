// The default conversion between a text reader and a text writer: the loop
// the program runs, kept here so tests and fuzzers drive the same path.
#include "convert.h"
#include "textfile.h"

namespace tint {

ReadStatus FollowStream(TextReader& src, TextWriter& display, MessageSink& messages, const ConvertOptions& opts) {
    Converter conv;
    StartConversion(conv, opts.Utf8, opts.Glyphs);
    auto take = [&](std::string_view text, std::string_view warnings) {
        WriteRaw(display, text);
        PutMessages(messages, warnings);
    };
    std::string_view block;
    ReadStatus status = ReadStatus::End;
    // Once the display file cannot be written, reading on would be wasted.
    while (display.Error == 0 && (status = ReadText(src, block)) == ReadStatus::Block) {
        Feed(conv, block, take);
    }
    if (status == ReadStatus::Block) status = ReadStatus::End;
    EndConversion(conv);
    TakeOutput(conv, take);
    messages.Hints += conv.Hints;
    return status;
}

}  // namespace tint

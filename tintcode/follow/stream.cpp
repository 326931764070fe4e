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
    const ReadStatus status = ReadBlocks(src, display, [&](std::string_view block) { Feed(conv, block, take); });
    EndConversion(conv);
    TakeOutput(conv, take);
    return status;
}

}  // namespace tint

// The converter between a text reader and two text writers: the loop the
// program runs, kept here so tests and fuzzers drive the same path.
#include "convert.h"
#include "render.h"
#include "textfile.h"

namespace tint {

// The default conversion.
static ReadStatus ConvertBytes(TextReader& src, TextWriter& display, TextWriter& messages, const ConvertOptions& opts) {
    Converter conv;
    StartConversion(conv, opts.Utf8, opts.Glyphs);
    auto take = [&](std::string_view text, std::string_view warnings) {
        WriteRaw(display, text);
        WriteRaw(messages, warnings);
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
    return status;
}

ReadStatus ConvertStream(TextReader& src, TextWriter& display, TextWriter& messages, const ConvertOptions& opts) {
    return opts.Render ? RenderStream(src, display, messages, opts) : ConvertBytes(src, display, messages, opts);
}

}  // namespace tint

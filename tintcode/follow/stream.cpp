// The converter between a text reader and two text writers: the loop the
// program runs, kept here so tests and fuzzers drive the same path.
#include "convert.h"
#include "render.h"
#include "textfile.h"

namespace tint {

// The default conversion.
static ReadStatus ConvertBytes(TextReader& src, TextWriter& display, MessageSink& messages,
                               const ConvertOptions& opts) {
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
    return status;
}

// Every hint names the option it advises, as "tintcode --" and its name.
static bool IsHint(std::string_view line) { return line.find("tintcode -") != std::string_view::npos; }

void PutMessages(MessageSink& m, std::string_view lines) {
    if (!m.Quiet && m.Prefix.empty()) WriteRaw(*m.Out, lines);
    const bool apart = !m.Quiet && !m.Prefix.empty();
    while (!lines.empty()) {
        const std::size_t end = lines.find(LF);
        const std::string_view line = lines.substr(0, end == std::string_view::npos ? lines.size() : end + 1);
        ++(IsHint(line) ? m.Hints : m.Warnings);
        if (apart) {
            WriteRaw(*m.Out, m.Prefix);
            WriteRaw(*m.Out, line);
        }
        lines.remove_prefix(line.size());
    }
}

ReadStatus ConvertStream(TextReader& src, TextWriter& display, MessageSink& messages, const ConvertOptions& opts) {
    return opts.Render ? RenderStream(src, display, messages, opts) : ConvertBytes(src, display, messages, opts);
}

ReadStatus ConvertStream(TextReader& src, TextWriter& display, TextWriter& messages, const ConvertOptions& opts) {
    MessageSink sink{&messages, {}};
    return ConvertStream(src, display, sink, opts);
}

}  // namespace tint

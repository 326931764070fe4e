// Drawing between a text reader and two text writers, as ConvertStream
// runs it for --render.
#include <string>

#include "render.h"
#include "renderout.h"
#include "sauce.h"
#include "textfile.h"

namespace tint {

// A SAUCE record sets the grid's size, so the drawing waits until the
// record is known: at the first read of a regular file, at the end of a
// pipe. Up to this much of a pipe waits for its end; a longer screen from a
// pipe is drawn at the size the options give, without its record, and a
// record found at its end then gets a warning where it would have changed
// the drawing.
inline constexpr std::size_t PipeHold = std::size_t{1} << 20;

ReadStatus RenderStream(TextReader& src, TextWriter& display, MessageSink& messages, const ConvertOptions& opts) {
    auto known = [&src] { return src.Seekable || !src.StripSauce || src.AtEnd; };
    std::string held;
    std::string_view block;
    ReadStatus status;
    while ((status = ReadText(src, block)) == ReadStatus::Block) {
        if (held.empty() && known()) break;  // drawn straight from the reader's block
        held += block;
        block = {};
        if (known() || held.size() >= PipeHold) break;
    }

    const bool unknown = !known();  // drawn before the record could be known
    const ConvertOptions size = SizeFor(opts, src.Record);
    Renderer r;
    StartRender(r, size);
    auto take = [&](std::string_view text, std::string_view warnings) {
        WriteRaw(display, text);
        PutMessages(messages, warnings);
    };
    // Output is taken only once a block of it waits, so that it goes out as
    // it is rather than through the writer's buffer too.
    auto draw = [&](std::string_view in) {
        while (!in.empty()) {
            in.remove_prefix(RenderBlock(r, in));
            if (!in.empty()) TakeRendered(r, take);
        }
    };
    draw(held);
    std::string().swap(held);  // given back before the output grows: the peak is the grid and one of them
    draw(block);
    if (status == ReadStatus::Block) status = ReadBlocks(src, display, draw);
    // What the record would have changed: the size, and iCE colour, which
    // only the record's flag can have turned on.
    if (const ConvertOptions would = SizeFor(opts, src.Record); unknown && src.Record.Present) {
        const bool sized = would.Columns != size.Columns || would.Rows != size.Rows, ice = would.Ice != size.Ice;
        if (sized || ice) {
            RenderWarn(r, "the SAUCE record came after 1 MiB of screen; drawn ",
                       sized && ice ? "at the options' size and without its iCE flag"
                       : sized      ? "at the options' size"
                                    : "without its iCE flag");
        }
    }
    while (!EndRender(r)) TakeRendered(r, take);
    TakeRendered(r, take);
    return status;
}

}  // namespace tint

// Feeds bytes to the drawing translator as a screen file. Besides not
// crashing, the display text and warnings must not depend on where the
// input is cut: fed in small pieces with output that waits often, or read
// in small chunks through the reader the program uses, SAUCE record and
// all; and drawn with no fast path, the same again. The display file never
// holds an ESC or a NUL.
#include <cstdint>

#include "conversions.h"
#include "harness.h"
#include "render.h"
#include "render_pieces.h"
#include "sauce.h"

static bool Same(const tint::Conversion& a, const tint::Conversion& b) {
    return a.Display == b.Display && a.Warnings == b.Warnings;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::string screen(reinterpret_cast<const char*>(data) + 3, size - 3);
    // A small grid, so that rows scroll and positionings grow it.
    tint::ConvertOptions opts;
    opts.Render = true;
    opts.Columns = 1 + data[0] % 100;
    opts.Rows = data[1] % 4 == 0 ? 0 : 1 + data[1] % 40;
    opts.Ice = (data[2] & 1) != 0;
    opts.Glyphs = (data[2] & 2) != 0;
    opts.LateWrap = (data[0] & 0x80) != 0;
    opts.Utf8 = (data[1] & 0x80) != 0;

    // As the reader gives it: without its record, up to the first Ctrl-Z.
    tint::Sauce record;
    std::string text = screen.substr(0, screen.size() - tint::FindSauce(screen, record));
    text = text.substr(0, text.find('\x1A'));
    const tint::ConvertOptions grid = tint::SizeFor(opts, record);

    const tint::Conversion whole = tint::RenderText(text, grid);
    fuzz::Check(whole.Display.find('\x1b') == std::string::npos, "no ESC in the display file");
    fuzz::Check(whole.Display.find('\0') == std::string::npos, "no NUL in the display file");

    fuzz::Check(Same(RenderInPieces(text, 1 + data[2] % 16, grid, 1 + data[1] % 64, 1 + data[0] % 64), whole),
                "renderer independent of blocks");
    fuzz::Check(Same(RenderInPieces(text, text.size() + 1, grid, 0, 0, true), whole), "fast paths and reference agree");

    // The program's path: reader, renderer, writers.
    const int src = fuzz::MemFile(screen), dst = fuzz::MemFile(), msg = fuzz::MemFile();
    {
        tint::TextReader r(src);
        r.StripSauce = true;
        fuzz::Chunked(r, data[2]);
        tint::TextWriter display(dst, tint::BlockBytes{1 + data[1] % 32u}),
            messages(msg, tint::BlockBytes{1 + data[0] % 32u});
        tint::MessageSink sink{&messages, {}};
        fuzz::Check(tint::ConvertStream(r, display, sink, opts) == tint::ReadStatus::End, "read to the end");
        fuzz::Check(tint::FlushText(display) && tint::FlushText(messages), "written");
    }
    fuzz::Check(fuzz::Contents(dst) == whole.Display, "display text independent of reads");
    fuzz::Check(fuzz::Contents(msg) == whole.Warnings, "warnings independent of reads");
    close(src), close(dst), close(msg);
    return 0;
}

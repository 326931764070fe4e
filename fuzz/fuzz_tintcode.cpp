// Feeds bytes to the converter as a screen file. Besides not crashing, the
// display text and warnings must not depend on where the input is cut: fed
// to the scanner in small pieces, read in small chunks through the reader
// the program uses, or with its carriage returns dropped beforehand.
#include <cstdint>

#include "conversions.h"
#include "convert.h"
#include "harness.h"
#include "pieces.h"

static bool Same(const tint::Conversion& a, const tint::Conversion& b) {
    return a.Display == b.Display && a.Warnings == b.Warnings;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string screen(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::string text = screen.substr(0, screen.find('\x1A'));

    const tint::Conversion whole = tint::ConvertText(text);
    fuzz::Check(Same(tint::ConvertText(Cleaned(screen)), whole), "carriage returns dropped wherever they stand");

    // The scanner alone, in pieces, with output that waits often; and the
    // byte-by-byte scanner without the fast route, which must agree.
    const std::size_t piece = 1 + data[0] % 16;
    const Feeding waits{1 + std::size_t{data[1]} % 64, 1 + std::size_t{data[0]} % 64};
    fuzz::Check(Same(ConvertInPieces(text, piece, waits), whole), "scanner independent of blocks");
    Feeding reference = waits;
    reference.Reference = true;
    fuzz::Check(Same(ConvertInPieces(text, piece, reference), whole), "fast route and reference agree");
    reference.Utf8 = true;
    Feeding utf8 = waits;
    utf8.Utf8 = true;
    fuzz::Check(Same(ConvertInPieces(text, piece, utf8), ConvertInPieces(text, 1 << 20, reference)),
                "UTF-8 screens: fast route and reference agree");
    // Control bytes as pictures: the same, and the hints alike.
    Feeding glyphs = waits;
    glyphs.Glyphs = true;
    reference.Utf8 = false;
    reference.Glyphs = true;
    fuzz::Check(Same(ConvertInPieces(text, piece, glyphs), ConvertInPieces(text, 1 << 20, reference)),
                "--glyphs: fast route and reference agree");

    // No ESC of a display file starts what the screen never held: after it,
    // past the control bytes a terminal carries out inside a sequence, no
    // [ and none of ] P X ^ _ that open a control string.
    for (std::size_t at = whole.Display.find('\x1b'); at != std::string::npos;
         at = whole.Display.find('\x1b', at + 1)) {
        std::size_t next = at + 1;
        while (next < whole.Display.size() && static_cast<unsigned char>(whole.Display[next]) < 0x20 &&
               whole.Display[next] != '\x1b')
            ++next;
        fuzz::Check(next == whole.Display.size() ||
                        std::string_view("[]PX^_").find(whole.Display[next]) == std::string_view::npos,
                    "no sequence the screen never held in the display file");
    }

    // The program's path: reader, scanner, writers.
    const int src = fuzz::MemFile(screen), dst = fuzz::MemFile(), msg = fuzz::MemFile();
    {
        tint::TextReader r(src);
        fuzz::Chunked(r, data[1]);
        tint::TextWriter display(dst, tint::BlockBytes{1 + data[1] % 32u}),
            messages(msg, tint::BlockBytes{1 + data[0] % 32u});
        tint::MessageSink sink{&messages, {}};
        fuzz::Check(tint::ConvertStream(r, display, sink) == tint::ReadStatus::End, "read to the end");
        fuzz::Check(tint::FlushText(display) && tint::FlushText(messages), "written");
    }
    fuzz::Check(fuzz::Contents(dst) == whole.Display, "display text independent of reads");
    fuzz::Check(fuzz::Contents(msg) == whole.Warnings, "warnings independent of reads");
    close(src), close(dst), close(msg);
    return 0;
}

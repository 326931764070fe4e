// Feeds bytes to the viewer as a display file. Besides not crashing, the
// output must be the same byte for byte whether the file goes through the
// fast route or the reference alone, whole, in small blocks, or read in
// small chunks into a writer with a small buffer; and expanding the output
// again must change nothing: an expansion never leaves a complete colour
// code behind.
#include <cstdint>

#include "expand.h"
#include "harness.h"
#include "pieces.h"

static std::string Expand(std::string_view text, tint::Route way = tint::Route::Fast) {
    tint::ByteBuf out;
    tint::ExpandText(text, out, way);
    return std::string(tint::View(out));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string display(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::string text = display.substr(0, display.find('\x1A'));

    const std::string whole = Expand(text);
    fuzz::Check(Expand(text, tint::Route::Reference) == whole, "the fast route gives what the reference gives");
    fuzz::Check(Expand(Cleaned(display)) == whole, "carriage returns dropped wherever they stand");
    fuzz::Check(Expand(whole) == whole, "expansion is idempotent");

    fuzz::Check(ExpandInPieces(text, 1 + data[0] % 8) == whole, "expansion independent of blocks");

    const int src = fuzz::MemFile(display), dst = fuzz::MemFile();
    {
        tint::TextReader r(src);
        fuzz::Chunked(r, data[1]);
        tint::TextWriter out(dst, 1 + data[1] % 32);
        fuzz::Check(tint::ExpandStream(r, out) == tint::ReadStatus::End, "read to the end");
        fuzz::Check(tint::FlushText(out), "written");
    }
    fuzz::Check(fuzz::Contents(dst) == whole, "output independent of reads");
    close(src), close(dst);
    return 0;
}

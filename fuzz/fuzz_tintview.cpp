// Feeds bytes to the viewer as a display file. Besides not crashing, the
// output must be the same whether the file is read in one piece or in
// small chunks, and expanding the output again must change nothing: an
// expansion never leaves a complete colour code behind.
#include <cstdint>

#include "expand.h"
#include "harness.h"

static std::string Expand(std::string_view text) {
    tint::ByteBuf out;
    tint::ExpandText(text, out);
    return std::string(tint::View(out));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string display(reinterpret_cast<const char*>(data) + 2, size - 2);

    const std::string whole = Expand(Cleaned(display));
    fuzz::Check(Expand(whole) == whole, "expansion is idempotent");

    const int src = fuzz::MemFile(display), dst = fuzz::MemFile();
    tint::TextReader r;
    fuzz::OpenChunked(r, src, data[0], data[1]);
    tint::TextWriter out;
    tint::OpenTextWriter(out, dst, 1 + data[1] % 32);
    fuzz::Check(tint::ExpandStream(r, out) == tint::ReadStatus::End, "read to the end");
    fuzz::Check(tint::FlushText(out), "written");
    tint::CloseTextReader(r);

    fuzz::Check(fuzz::Contents(dst) == Dos(whole), "output independent of reads");
    close(src), close(dst);
    return 0;
}

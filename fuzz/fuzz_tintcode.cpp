// Feeds bytes to the converter as a screen file. Besides not crashing, the
// display text and warnings must be the same whether the file is read in
// one piece or in small chunks through the reader the program uses.
#include <cstdint>

#include "convert.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string screen(reinterpret_cast<const char*>(data) + 2, size - 2);

    const tint::Conversion whole = tint::ConvertText(Cleaned(screen));

    const int src = fuzz::MemFile(screen), dst = fuzz::MemFile(), msg = fuzz::MemFile();
    tint::TextReader r;
    fuzz::OpenChunked(r, src, data[0], data[1]);
    tint::TextWriter display, messages;
    tint::OpenTextWriter(display, dst, 1 + data[1] % 32);
    tint::OpenTextWriter(messages, msg, 1 + data[0] % 32);
    fuzz::Check(tint::ConvertStream(r, display, messages) == tint::ReadStatus::End, "read to the end");
    fuzz::Check(tint::FlushText(display) && tint::FlushText(messages), "written");
    tint::CloseTextReader(r);

    fuzz::Check(fuzz::Contents(dst) == Dos(whole.Display), "display text independent of reads");
    fuzz::Check(fuzz::Contents(msg) == Dos(whole.Warnings), "warnings independent of reads");
    close(src), close(dst), close(msg);
    return 0;
}

// The viewer between a text reader and a text writer: the loop the program
// runs, kept here so tests and fuzzers drive the same path.
#include "expand.h"
#include "textfile.h"

namespace tint {

ReadStatus ExpandStream(TextReader& src, TextWriter& out, Encoding enc, bool ice) {
    Expander e;
    StartExpansion(e, Route::Fast, enc, ice);
    ByteBuf DstBfr;
    const ReadStatus status = ReadBlocks(src, out, [&](std::string_view block) {
        DstBfr.Size = 0;
        ExpandBlock(e, block, DstBfr);
        WriteRaw(out, View(DstBfr));
    });
    DstBfr.Size = 0;
    EndExpansion(e, DstBfr);
    WriteRaw(out, View(DstBfr));
    return status;
}

}  // namespace tint

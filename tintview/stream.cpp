// The viewer between a text reader and a text writer: the loop the program
// runs, kept here so tests and fuzzers drive the same path.
#include "expand.h"
#include "textfile.h"

namespace tint {

ReadStatus ExpandStream(TextReader& src, TextWriter& out) {
    ByteBuf DstBfr;
    std::string_view lines;
    ReadStatus status;
    while ((status = ReadText(src, lines)) == ReadStatus::Lines && out.Error == 0) {
        DstBfr.Size = 0;
        ExpandText(lines, DstBfr);
        WriteText(out, View(DstBfr));
    }
    return status;
}

}  // namespace tint

// The viewer's whole path between a text reader and a text writer: the
// colour codes expanded, then the text made fit for where it goes. Kept
// here so tests and fuzzers drive the same path as the program.
#include "expand.h"
#include "filter.h"
#include "textfile.h"

namespace tint {

ReadStatus ShowStream(TextReader& src, TextWriter& out, const ShowOptions& opts) {
    if (!opts.Screen && !opts.Utf8) return ExpandStream(src, out, opts.Ice);  // the bytes as they are
    Expander e;
    StartExpansion(e, Route::Fast, opts.Ice);
    TermFilter f;
    StartFilter(f, opts);
    ByteBuf expanded, shown;
    std::string_view block;
    ReadStatus status;
    while ((status = ReadText(src, block)) == ReadStatus::Block && out.Error == 0) {
        expanded.Size = shown.Size = 0;
        ExpandBlock(e, block, expanded);
        FilterBlock(f, View(expanded), shown);
        WriteRaw(out, View(shown));
    }
    if (status == ReadStatus::Block) status = ReadStatus::End;
    expanded.Size = shown.Size = 0;
    EndExpansion(e, expanded);
    FilterBlock(f, View(expanded), shown);
    EndFilter(f, shown);
    WriteRaw(out, View(shown));
    return status;
}

}  // namespace tint

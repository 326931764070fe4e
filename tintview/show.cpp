// The viewer's whole path between a text reader and a text writer: the
// colour codes expanded, then the text made fit for where it goes. Kept
// here so tests and fuzzers drive the same path as the program.
#include "show.h"
#include "expand.h"
#include "textfile.h"

namespace tint {

ReadStatus ShowStream(TextReader& src, TextWriter& out, const ShowOptions& opts) {
    // Off a terminal the filter guards nothing and changes no byte but for
    // writing UTF-8, which the expansion does itself in the same pass.
    if (!opts.Screen) return ExpandStream(src, out, opts.Utf8 ? Encoding::Utf8 : Encoding::Cp437, opts.Ice);
    Expander e;
    StartExpansion(e, Route::Fast, Encoding::Cp437, opts.Ice);
    TermFilter f;
    StartFilter(f, opts);
    ByteBuf expanded, shown;
    const ReadStatus status = ReadBlocks(src, out, [&](std::string_view block) {
        expanded.Size = shown.Size = 0;
        ExpandBlock(e, block, expanded);
        FilterBlock(f, View(expanded), shown);
        WriteRaw(out, View(shown));
    });
    expanded.Size = shown.Size = 0;
    EndExpansion(e, expanded);
    FilterBlock(f, View(expanded), shown);
    EndFilter(f, shown);
    WriteRaw(out, View(shown));
    return status;
}

}  // namespace tint

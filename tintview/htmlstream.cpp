// The page writer's path from a text reader to a text writer, kept here so
// the program and the tests drive the same loop.
#include <algorithm>

#include "html.h"
#include "textfile.h"

namespace tint {

ReadStatus HtmlStream(TextReader& src, TextWriter& out, HtmlWriter& w) {
    // A block is taken in pieces: the buffer has room for the most a piece
    // could become, but only what it does become is ever written to. A
    // page of a whole block is large enough to go out without a copy.
    // Long values make a piece's page long: then a piece holds fewer
    // bytes, so that its page stays near a megabyte (a few tokens at the
    // least) however many tokens a block fills.
    const std::size_t Piece =
        w.ValueRoom == 0 ? TextBlockSize
                         : std::clamp<std::size_t>((std::size_t{1} << 20) / w.ValueRoom * 5, 64, TextBlockSize);
    ByteBuf page;
    return ReadBlocks(src, out, [&](std::string_view block) {
        while (!block.empty()) {
            const std::string_view piece = block.substr(0, Piece);
            page.Size = 0;
            HtmlBlock(w, piece, page);
            WriteRaw(out, View(page));
            block.remove_prefix(piece.size());
        }
    });
}

}  // namespace tint

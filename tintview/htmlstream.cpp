// The page writer's path from a text reader to a text writer, kept here so
// the program and the tests drive the same loop.
#include "html.h"
#include "textfile.h"

namespace tint {

ReadStatus HtmlStream(TextReader& src, TextWriter& out, HtmlWriter& w) {
    // A block is taken in pieces, so the page's buffer stays small.
    constexpr std::size_t Piece = std::size_t{16} << 10;
    ByteBuf page;
    std::string_view block;
    ReadStatus status;
    while ((status = ReadText(src, block)) == ReadStatus::Block && out.Error == 0) {
        while (!block.empty()) {
            const std::string_view piece = block.substr(0, Piece);
            page.Size = 0;
            HtmlBlock(w, piece, page);
            WriteRaw(out, View(page));
            block.remove_prefix(piece.size());
        }
    }
    if (status == ReadStatus::Block) status = ReadStatus::End;
    return status;
}

}  // namespace tint

#include "drawmemo.h"

#include <algorithm>
#include <memory>

namespace tint {

static_assert(sizeof(RenderTables::Memos) / sizeof(DrawMemo) == 2 * DrawMemoSize,
              "the memo's size and its hash's shift go together");

DrawMemo* ProcessMemos() {
    static const std::unique_ptr<RenderTables> tables(new RenderTables);
    std::fill(tables->Memos, tables->Memos + 2 * DrawMemoSize, DrawMemo{EmptyMemo, 0, 0, 0, 0});
    return tables->Memos;
}

}  // namespace tint

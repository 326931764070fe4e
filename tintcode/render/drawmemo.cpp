/*
 * Holds the one heap block behind both memos and resets a single memo on request.
 */
#include "drawmemo.h"

#include <algorithm>
#include <memory>

namespace tint {

static_assert(sizeof(RenderTables::Memos) / sizeof(DrawMemo) == 2 * DrawMemoSize,
              "the memo's size and its hash's shift go together");

DrawMemo* ProcessMemos() {
    // Plain new leaves the entries uninitialised: a memo needs EmptyMemos before its first lookup.
    static const std::unique_ptr<RenderTables> tables(new RenderTables);
    return tables->Memos;
}

void EmptyMemos(DrawMemo* memo) { std::fill(memo, memo + DrawMemoSize, DrawMemo{EmptyMemo, 0, 0, 0, 0}); }

}  // namespace tint

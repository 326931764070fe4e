/*
 * Keeps the two cell planes, the token list of each row and the shared token pool in step while
 * rows are erased, scrolled, added and cleared. StartGrid must run first, as the rest relies on
 * its Cap, Top and free list. Callers count rows from the screen's top; RingIndex turns that into
 * the place in the planes and in First and Last.
 */
#include "grid.h"

#include <algorithm>
#include <cstring>

namespace tint {

// Rows From..To-1.
struct RowSpan {
    unsigned From, To;
};

static void FillRows(Grid& g, RowSpan rows, unsigned char blank) {
    for (unsigned r = rows.From; r < rows.To; ++r) {
        const unsigned i = RingIndex(g, r);
        const std::size_t at = static_cast<std::size_t>(i) * g.Cols;
        std::memset(g.Ch.data() + at, ' ', g.Cols);
        std::memset(g.Attr.data() + at, blank, g.Cols);
        // Forgets the lists without giving their tokens back, so a row's tokens must be freed
        // before it is filled.
        g.First[i] = g.Last[i] = NoToken;
    }
}

void StartGrid(Grid& g, unsigned cols, unsigned rows, unsigned char blank) {
    g.Cols = cols;
    g.Rows = rows;
    g.Cap = rows;
    g.Top = 0;
    g.Ch.assign(static_cast<std::size_t>(rows) * cols + GridSlack, ' ');
    g.Attr.assign(static_cast<std::size_t>(rows) * cols + GridSlack, blank);
    g.First.assign(rows, NoToken);
    g.Last.assign(rows, NoToken);
    for (unsigned i = 0; i < MaxTokens; ++i)
        g.Tokens[i].Next = static_cast<std::uint16_t>(i + 1 < MaxTokens ? i + 1 : NoToken);
    g.Free = 0;
    g.Touched = -1;
}

void Erase(Grid& g, unsigned row, unsigned from, unsigned to, unsigned char attr) {
    if (from >= to) return;
    std::memset(RowCh(g, row) + from, ' ', to - from);
    std::memset(RowAttr(g, row) + from, attr, to - from);
    Touch(g, row);
}

bool AddToken(Grid& g, CellAt at, std::string_view token, unsigned char attr) {
    const unsigned row = at.Row;
    if (g.Free == NoToken) return false;
    const std::uint16_t t = g.Free;
    Token& tok = g.Tokens[t];
    g.Free = tok.Next;
    // Free has already moved on, since this overwrites Next. Text is only pointed to, and Len
    // holds at most 255.
    tok = {token.data(), static_cast<unsigned char>(token.size()), attr, static_cast<std::uint16_t>(at.Col), NoToken};
    const unsigned i = RingIndex(g, row);
    if (g.Last[i] == NoToken) {
        g.First[i] = t;
    } else {
        g.Tokens[g.Last[i]].Next = t;
    }
    g.Last[i] = t;
    Touch(g, row);
    return true;
}

void FreeTokens(Grid& g, unsigned row) {
    const unsigned i = RingIndex(g, row);
    if (g.First[i] == NoToken) return;
    // Splices the whole list in front of the free ones without walking it: row list 5, 9 and Free
    // at 12 give 5, 9, 12.
    g.Tokens[g.Last[i]].Next = g.Free;
    g.Free = g.First[i];
    g.First[i] = g.Last[i] = NoToken;
}

void Scroll(Grid& g, unsigned char blank) {
    FreeTokens(g, 0);
    g.Top = RingIndex(g, 1);
    // Counted from the new Top, so this is the row that just came in.
    FillRows(g, {g.Rows - 1, g.Rows}, blank);
    // The rows moved up by one, so the mark follows; from 0 it becomes -1.
    if (g.Touched >= 0) --g.Touched;
}

void AddRows(Grid& g, unsigned rows, unsigned char blank) {
    rows = std::min(rows, MaxRows);
    if (rows <= g.Rows) return;
    // With 25 rows allocated, asking for 30 allocates 50.
    if (rows > g.Cap) {
        // A new ring, from row 0 on, with room to grow again.
        const unsigned cap = std::min(MaxRows, std::max(rows, 2 * g.Cap));
        const std::size_t cols = g.Cols;
        std::vector<unsigned char> ch(cap * cols + GridSlack), attr(cap * cols + GridSlack);
        std::vector<std::uint16_t> first(cap, NoToken), last(cap, NoToken);
        for (unsigned r = 0; r < g.Rows; ++r) {
            std::memcpy(ch.data() + r * cols, RowCh(g, r), cols);
            std::memcpy(attr.data() + r * cols, RowAttr(g, r), cols);
            first[r] = g.First[RingIndex(g, r)];
            last[r] = g.Last[RingIndex(g, r)];
        }
        g.Ch.swap(ch);
        g.Attr.swap(attr);
        g.First.swap(first);
        g.Last.swap(last);
        // Cap and Top change only after the copy, which finds the old rows through them.
        g.Cap = cap;
        g.Top = 0;
    }
    const unsigned old = g.Rows;
    g.Rows = rows;
    FillRows(g, {old, rows}, blank);
}

void Clear(Grid& g, unsigned page, ClearBlanks blanks) {
    // Runs before Rows shrinks, or tokens below the page would be lost to the pool.
    for (unsigned r = 0; r < g.Rows; ++r) FreeTokens(g, r);
    g.Rows = std::min(g.Rows, page);  // rows below the page come in again as they did
    // Rows never touched hold the old blank, unless they came in since the
    // last clear: they need filling only then or when the new blank shows
    // another background.
    const bool other = blanks.CameIn || ((blanks.New ^ blanks.Old) & 0xF0) != 0;
    // Old 07 and new 0F share a background, so only touched rows are filled; 17 fills all.
    const unsigned to = other ? g.Rows : static_cast<unsigned>(g.Touched + 1);
    FillRows(g, {0, std::min(to, g.Rows)}, blanks.New);
    g.Touched = -1;
}

}  // namespace tint

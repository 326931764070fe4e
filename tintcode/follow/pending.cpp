// The pending output edited in place: the colour codes cursor back can
// still reach trimmed, and characters taken back by cursor back.
#include <algorithm>
#include <cstring>

#include "scan.h"

namespace tint {

void TrimCodes(PendingLine& l) {
    const std::uint64_t end = l.Handed + l.Out.Size;
    const std::uint64_t reach = end - std::max(BackLimit(l), l.TokenEnd);  // at most BackWindow
    std::size_t keep = 0;
    while (keep < l.CodeCount && end - l.Codes[l.CodeCount - 1 - keep] < reach + ColorCodeSize) ++keep;
    std::memmove(l.Codes, l.Codes + (l.CodeCount - keep), keep * sizeof l.Codes[0]);
    l.CodeCount = keep;
}

// Cursor back takes back characters from the end of the pending output,
// never more than it holds and never past a macro token. The colour codes
// it passes over stay, moved up to where the characters it took back began.
// What it leaves at the end is codes alone, which the next one steps over
// at once while they are still there: so a screen of many cursor backs
// over many codes costs no more than its bytes.
void CursorBack(Converter& c, int num) {
    if (num <= 0) return;
    // What follows a picture byte is looked at before it can be taken
    // back, as it is when the output is handed over in between: so where
    // the blocks end makes no difference.
    CheckPicture(c, false);
    const std::uint64_t end = c.Pend.Handed + c.Pend.Out.Size;
    c.Pend.Furthest = std::max(c.Pend.Furthest, end);
    const std::uint64_t limit = std::max(BackLimit(c.Pend), c.Pend.TokenEnd);
    std::uint64_t at = end;
    std::size_t code = c.Pend.CodeCount;  // codes from this one on are at or after at
    std::uint64_t low = end;              // the first character taken back
    std::size_t lowCode = code;           // codes from this one on are after it
    while (num > 0 && at > limit) {
        if (at == c.Pend.RunEnd && c.Pend.RunStart < c.Pend.RunEnd) {
            if (c.Pend.RunStart < limit) {  // nothing before them can be taken
                at = c.Pend.RunStart;
                break;
            }
            const std::size_t n = static_cast<std::size_t>((c.Pend.RunEnd - c.Pend.RunStart) / ColorCodeSize);
            if (code >= n && c.Pend.Codes[code - n] == c.Pend.RunStart) {
                code -= n;
                at = c.Pend.RunStart;
                continue;
            }
        }
        if (code > 0 && c.Pend.Codes[code - 1] + ColorCodeSize == at) {
            --code;
            at -= ColorCodeSize;
        } else {
            --at;
            --num;
            low = at;
            lowCode = code;
        }
    }
    // The codes after the first character taken back move up behind it, a
    // group of codes that stand one after another at a time.
    std::uint64_t to = low;
    for (std::size_t k = lowCode, g; k < c.Pend.CodeCount; k = g) {
        for (g = k + 1; g < c.Pend.CodeCount && c.Pend.Codes[g] == c.Pend.Codes[g - 1] + ColorCodeSize;) ++g;
        const std::uint64_t from = c.Pend.Codes[k];
        const std::uint64_t bytes = (g - k) * ColorCodeSize;
        if (from != to) {
            std::memmove(c.Pend.Out.Data + (to - c.Pend.Handed), c.Pend.Out.Data + (from - c.Pend.Handed), bytes);
            for (std::size_t i = k; i < g; ++i) c.Pend.Codes[i] = to + (i - k) * ColorCodeSize;
        }
        to += bytes;
    }
    if (low < end) c.Pend.Out.Size = static_cast<std::size_t>(to - c.Pend.Handed);
    c.Pend.RunStart = at;
    c.Pend.RunEnd = low < end ? to : end;
}

}  // namespace tint

// What --render watches for its hints: breaks at a wrap's edge (the
// late-wrap hint) and macro bytes where art draws pictures (the glyphs
// hint). Plain counts and flags; the interpreter says what happened.
#pragma once

#include "grid.h"
#include "macros.h"

namespace tint {

// The late-wrap hint: a character was just drawn in the last column
// (AtEdge), and how often a CR or LF came straight after one; the last
// such break counts only once a character is drawn, or the end comes,
// before a cursor up or a positioning (art that undoes the wrap's row
// itself). A character has been drawn: Drew since the page began or the
// last such break, PageDrawn before that break on the page.
struct EdgeHint {
    bool AtEdge, BreakWaits;
    unsigned Breaks;
    bool Drew, PageDrawn;
};

// A CR or LF straight after a character in the last column. The break
// before it counts now: a character has been drawn since, the one in the
// last column; this one waits for the next.
inline void EdgeBreak(EdgeHint& h) {
    if (h.BreakWaits) ++h.Breaks;
    h.BreakWaits = true;
    h.PageDrawn = h.PageDrawn || h.Drew;
    h.Drew = false;
}

// A cursor up or a positioning: a break waiting counts only if a character
// came between.
inline void EdgeBreakMoved(EdgeHint& h) {
    if (h.BreakWaits && h.Drew) ++h.Breaks;
    h.BreakWaits = false;
}

inline bool DrewOnPage(const EdgeHint& h) { return h.PageDrawn || h.Drew; }
inline void NewPage(EdgeHint& h) { h.Drew = h.PageDrawn = false; }

// Three breaks at the edge, the one waiting counted at the end: the screen
// was drawn for a terminal that wraps late.
inline bool WrapsLate(const EdgeHint& h) { return h.Breaks + (h.BreakWaits ? 1 : 0) >= 3; }

// The glyphs hint, without --glyphs: whether a macro byte stood where art
// draws a picture (Watch); where the last cursor move left the cursor,
// while it is there (MoveNoted); and the cell of the last Ctrl-B or Ctrl-C
// drawn after one, while what is drawn on it may still make it a picture
// among characters (PicturePending). PictureRow and PictureCol are also
// where the last token went.
struct PictureHint {
    GlyphWatch Watch;
    bool MoveNoted;
    CellAt Move;
    bool PicturePending;
    unsigned PictureRow, PictureCol;
};

inline void NoteMove(PictureHint& h, CellAt cursor) {
    h.MoveNoted = true;
    h.Move = cursor;
}
inline bool AtMove(const PictureHint& h, CellAt cursor) {
    return h.MoveNoted && cursor.Row == h.Move.Row && cursor.Col == h.Move.Col;
}

}  // namespace tint

// What a terminal is sent of a display text: tintview's, its colour codes
// expanded, and tintcode's on standard output. On a terminal the file may
// not command it: control strings are dropped, the cursor and
// colour sequences of ANSI screens go out, and any other ESC is shown as
// "^[", ENQ, SO and SI as "^E", "^N" and "^O". For a UTF-8 terminal every
// byte becomes its CP437 character in UTF-8, but for LF, CR, BS, TAB and
// ESC, which act, and NUL, which shows as a space. Fed in blocks of any
// size; a sequence or string that a block cuts carries over in the state.
#pragma once

#include <string_view>

#include "bytebuf.h"
#include "escape.h"

namespace tint {

// Bytes 0x80-0x9F, which a terminal of 8-bit controls takes for C1
// controls, are shown as "?" when the bytes themselves go out: every one,
// unless the user says the terminal shows CP437, where most are letters;
// then only those that begin a sequence or string there, or make it answer
// or move. Of the screen sequences, an erase of the scroll-back (a J whose
// first parameter is 3), a font change (an m with any parameter 10-19,
// which on some consoles changes what the bytes draw) and any with a
// parameter of more than four digits (which a terminal may wrap to a small
// number) are not sent either.
struct ShowOptions {
    bool Screen = false;         // guard the terminal as above
    bool Utf8 = false;           // write UTF-8 rather than the bytes themselves
    bool Cp437Terminal = false;  // the terminal is said to show CP437
    bool Ice = false;            // iCE colours: the blink bit is a bright background
    // The terminal acts on no sequence (a Windows console older than
    // Windows 10): the screen sequences are dropped too, the text alone
    // goes out.
    bool NoSequences = false;
};

// Most bytes after the ESC of a screen sequence that are held: the bracket
// and its parameters.
inline constexpr unsigned MaxCsiParams = 32;

struct TermFilter {
    ShowOptions Opts;
    // Where the escape syntax stands: Ground is plain text; a control
    // string is dropped; an ESC[ sequence is held until its final byte
    // shows what it is.
    EscReader Seq;
    unsigned HeldLen;
    char Held[1 + MaxCsiParams];  // "[" and the parameter bytes so far
};

void StartFilter(TermFilter& f, const ShowOptions& opts);

// Appends what the bytes of in become to out.
void FilterBlock(TermFilter& f, std::string_view in, ByteBuf& out);

// The end of the text: a sequence still open is shown as text.
void EndFilter(TermFilter& f, ByteBuf& out);

}  // namespace tint

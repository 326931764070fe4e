// The caller's view: the expanded text with the board's tokens acted on as
// a board acts on them, and tokens with a value filled. Between the
// expansion and the terminal: fed the expanded text in blocks, it gives
// the bytes to send and says where the view must stop (a new screen, a
// wait for a key), which the program's edge carries out. The actions'
// sequences are the view's own: they go around the terminal guard, which
// first shows what it held as text, so a file cannot wrap one of them in
// a sequence of its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bytebuf.h"
#include "expand.h"
#include "termguard.h"
#include "tokenscan.h"
#include "values.h"

namespace tint {

// The tokens the view acts on.
enum class CallerAction : unsigned char { None, Clear, Bell, NoStop, NoPause, Pause };
CallerAction ActionOf(std::string_view name);
inline bool IsCallerAction(std::string_view name) { return ActionOf(name) != CallerAction::None; }

// What the actions send. A clear, in the colour in force; the prompt of a
// pause, in 07, the cursor and colour in force saved before it; and once
// the key is pressed the prompt written over with spaces in 07 and the
// cursor and colour put back.
inline constexpr std::string_view ClearSequence = "\x1b[2J\x1b[H";
inline constexpr std::string_view BellSequence = "\a";
inline constexpr std::string_view PausePrompt =
    "\x1b"
    "7\x1b[0;40;37m-- press a key --";
inline constexpr std::string_view PauseErase =
    "\x1b"
    "8\x1b[0;40;37m                 \x1b"
    "8";

struct CallerView {
    bool Actions;      // act on the board's tokens (--caller); else only fill values
    ShowOptions Show;  // Screen: the text goes through the terminal guard
    Encoding Enc;      // the output's
    const TokenValues* Values;
    std::vector<std::string> Shown;  // each value as the output shows it
    TokenScan Scan;
    TermFilter Guard;
    bool ClearDue;  // a clear was found: the next call sends it first
};

// The encoding of the expanded text the view is fed: on a guarded
// terminal the guard writes the UTF-8, so the expansion gives CP437.
inline Encoding FedEncoding(const ShowOptions& show) {
    return show.Utf8 && !show.Screen ? Encoding::Utf8 : Encoding::Cp437;
}

void StartCaller(CallerView& v, bool actions, const ShowOptions& show, const TokenValues& values);

enum class CallerStop : unsigned char {
    End,    // in is used up
    Clear,  // a new screen begins: what is in out comes before its clear
    Pause,  // out ends with the prompt: wait for a key, then EndPause
    Full,   // out holds OutLimit bytes or more: send them, then go on
};

// What one call gives at most before it stops, past one value: long values
// in many tokens would otherwise make a block's output unbounded.
inline constexpr std::size_t OutLimit = std::size_t{1} << 20;

// Appends what the expanded text in shows to out, up to its end or a stop,
// and moves in past what it took.
CallerStop CallerBlock(CallerView& v, std::string_view& in, ByteBuf& out);

// The key was pressed (or the view goes on without one): the prompt goes.
void EndPause(CallerView& v, ByteBuf& out);

// The end of the text: what was held goes out as text.
void EndCaller(CallerView& v, ByteBuf& out);

}  // namespace tint

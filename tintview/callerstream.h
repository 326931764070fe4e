// The caller's view between a text reader and a line: the expansion, the
// tokens acted on and filled (caller.h), the bytes paced (pace.h), and the
// waits for a key. Kept here so tests drive the same loop as the program.
#pragma once

#include "caller.h"
#include "pace.h"

namespace tint {

struct CallerRun {
    bool Actions = false;  // act on the board's tokens
    ShowOptions Show;
    const TokenValues* Values = nullptr;
    unsigned Baud = 0;  // 0: no pacing
    bool Keys = false;  // keys can be read: a pause waits for one
};

// Shows all that src delivers through line. Returns how the reading ended
// (End or Error); it stops early when line can no longer be written.
struct TextReader;
enum class ReadStatus;
ReadStatus CallerStream(TextReader& src, const Line& line, const CallerRun& run);

}  // namespace tint

// The keys of the caller's view, read from the terminal itself (not from
// standard input, which may be the display file): with canonical input
// and echo off, so that one key is read as it is pressed and not shown,
// and with the signals kept, so that Ctrl-C still interrupts. The mode is
// put back at the end, on every signal and while stopped (reset.h).
#pragma once

#include <cstdint>

namespace tint {

// Opens the terminal and sets its mode: its descriptor, or -1 when there is
// no terminal to read.
int OpenKeys();

// Puts the terminal back in its mode and closes it.
void CloseKeys(int fd);

// The monotonic clock, in nanoseconds.
std::uint64_t MonotonicNs();

// Sleeps until the monotonic clock reads until (never wakes for Forever but
// for a key); with fd not -1, a key pressed first ends the wait, and is
// taken: true.
bool WaitForKey(int fd, std::uint64_t until);

}  // namespace tint

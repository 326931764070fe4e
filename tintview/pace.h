// A modem line's speed: the view's bytes go out as fast as a line of so
// many bits a second carries them (ten bits a byte), in a burst of what is
// due every ten milliseconds, the line asleep between. Where the bytes go,
// the clock and the sleep are the line's (Line), so that a test runs the
// pacing on a clock of its own. A key pressed while a screen goes out
// shows the rest of it at once.
#pragma once

#include <cstdint>
#include <string_view>

namespace tint {

inline constexpr std::uint64_t BurstNs = 10'000'000;  // between bursts
inline constexpr std::uint64_t Forever = ~std::uint64_t{0};

// The edge the bytes go out through. Now is a monotonic clock in
// nanoseconds; Wait sleeps until the time given (Forever: until a key) and
// says whether a key was pressed first, which it takes. Write returns
// false once the bytes can no longer be written.
struct Line {
    void* Ctx;
    bool (*Write)(void* ctx, std::string_view bytes);
    std::uint64_t (*Now)(void* ctx);
    bool (*Wait)(void* ctx, std::uint64_t until);
};

inline constexpr unsigned MinBaud = 300, MaxBaud = 115200;

struct Pacer {
    std::uint64_t Baud;   // bits a second; 0 for no pacing
    bool Utf8;            // a character counts as one byte, as the board sends it
    std::uint64_t Start;  // when this screen's bytes began to go out
    std::uint64_t Sent;   // bytes counted since
    std::uint64_t Next;   // when the next burst may go
    bool Skip;            // a key was pressed: the rest of the screen goes at once
};

void StartPacer(Pacer& p, unsigned baud, bool utf8, std::uint64_t now);

// A new screen: its bytes are paced again from now.
void NewScreen(Pacer& p, std::uint64_t now);

// How many bytes the line has carried by now since the screen began.
std::uint64_t DueBy(const Pacer& p, std::uint64_t now);

// When the line has carried n bytes since the screen began.
std::uint64_t DueAt(const Pacer& p, std::uint64_t n);

// Sends bytes through the line at its speed; false once writing failed.
bool SendPaced(Pacer& p, const Line& line, std::string_view bytes);

}  // namespace tint

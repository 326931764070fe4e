#include "pace.h"

#include <algorithm>

namespace tint {

constexpr std::uint64_t BitsPerByte = 10, NsPerSecond = 1'000'000'000;
constexpr std::uint64_t BitNs = BitsPerByte * NsPerSecond;  // a byte's bits at one bit a second

void StartPacer(Pacer& p, unsigned baud, bool utf8, std::uint64_t now) {
    p.Baud = baud;
    p.Utf8 = utf8;
    NewScreen(p, now);
}

void NewScreen(Pacer& p, std::uint64_t now) {
    p.Start = now;
    p.Sent = 0;
    p.Next = now;
    p.Skip = false;
}

// Worked out in whole parts and the rest, so that no product overflows.
std::uint64_t DueBy(const Pacer& p, std::uint64_t now) {
    const std::uint64_t t = now - p.Start;
    return t / BitNs * p.Baud + t % BitNs * p.Baud / BitNs;
}

std::uint64_t DueAt(const Pacer& p, std::uint64_t n) {
    return p.Start + n / p.Baud * BitNs + (n % p.Baud * BitNs + p.Baud - 1) / p.Baud;
}

// The length of the front of bytes that holds count bytes as the board
// sends them (in UTF-8, a character is one), and how many it holds.
static std::size_t Cut(const Pacer& p, std::string_view bytes, std::uint64_t& count) {
    if (!p.Utf8) {
        count = std::min<std::uint64_t>(count, bytes.size());
        return count;
    }
    std::uint64_t n = 0;
    std::size_t i = 0;
    for (; i < bytes.size(); ++i) {
        const bool starts = (static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80;
        if (starts && n == count) break;
        n += starts ? 1 : 0;
    }
    count = n;
    return i;
}

bool SendPaced(Pacer& p, const Line& line, std::string_view bytes) {
    while (!bytes.empty()) {
        if (p.Baud == 0 || p.Skip) return line.Write(line.Ctx, bytes);
        const std::uint64_t now = line.Now(line.Ctx);
        if (now < p.Next) {
            p.Skip = line.Wait(line.Ctx, p.Next);
            continue;
        }
        std::uint64_t due = DueBy(p, now) - p.Sent;
        if (due == 0) {  // a slow line: less than a byte a burst
            p.Next = DueAt(p, p.Sent + 1);
            continue;
        }
        const std::size_t n = Cut(p, bytes, due);
        if (!line.Write(line.Ctx, bytes.substr(0, n))) return false;
        p.Sent += due;
        bytes.remove_prefix(n);
        p.Next = std::max(now + BurstNs, DueAt(p, p.Sent + 1));
    }
    return true;
}

}  // namespace tint

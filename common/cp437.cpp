#include "cp437.h"

#include <algorithm>
#include <array>

namespace tint {

namespace {

struct Entry {
    char32_t U;
    unsigned char Byte;
};

// Characters other tools write for a CP437 glyph that Unicode has elsewhere.
constexpr Entry LookAlikes[] = {
    {0x03B2, 0xE1},  // β for ß
    {0x2126, 0xEA},  // the ohm sign for Ω
    {0x03D5, 0xED},  // the phi symbol for φ
    {0x2208, 0xEE},  // element of, for ε
};

constexpr std::size_t Entries = 256 + std::size(LookAlikes);

// Every character with a byte, sorted for a binary search.
constexpr std::array<Entry, Entries> Sorted = [] {
    std::array<Entry, Entries> t{};
    for (unsigned b = 0; b < 256; ++b) t[b] = {Cp437ToUnicode[b], static_cast<unsigned char>(b)};
    std::copy(std::begin(LookAlikes), std::end(LookAlikes), t.begin() + 256);
    std::sort(t.begin(), t.end(), [](const Entry& a, const Entry& b) { return a.U < b.U; });
    return t;
}();

static_assert(std::adjacent_find(Sorted.begin(), Sorted.end(),
                                 [](const Entry& a, const Entry& b) { return a.U == b.U; }) == Sorted.end(),
              "two bytes show as one character");

}  // namespace

int Cp437Byte(char32_t u) {
    if (u >= 0x20 && u < 0x7F) return static_cast<int>(u);
    const auto* e =
        std::lower_bound(Sorted.begin(), Sorted.end(), u, [](const Entry& a, char32_t v) { return a.U < v; });
    return e != Sorted.end() && e->U == u ? e->Byte : -1;
}

}  // namespace tint

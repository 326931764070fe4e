/*
 * Reduces palette entries and 24-bit colours to the VGA index with the smallest squared distance;
 * the first sixteen palette entries are mapped without a search.
 */
#include "palette.h"

#include "display.h"

namespace tint {

// The 16 VGA colours by attribute colour index.
static constexpr unsigned char Vga[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// With the count known to the compiler the loop is unrolled.
template <unsigned Count>
static unsigned NearestOf(Rgb c) {
    unsigned best = 0, bestDist = ~0u;
    for (unsigned i = 0; i < Count; ++i) {
        const int dr = static_cast<int>(c.R) - Vga[i][0], dg = static_cast<int>(c.G) - Vga[i][1],
                  db = static_cast<int>(c.B) - Vga[i][2];
        const auto dist = static_cast<unsigned>(dr * dr + dg * dg + db * db);
        if (dist < bestDist) best = i, bestDist = dist;
    }
    return best;
}

// Any count but 16 searches the eight dark colours.
unsigned Nearest(unsigned r, unsigned g, unsigned b, unsigned count) {
    return count == 16 ? NearestOf<16>({r, g, b}) : NearestOf<8>({r, g, b});
}

unsigned PaletteIndex(unsigned n, unsigned count) {
    // With count 8 a bright entry falls to its dark colour: 9 gives the same index as 1.
    if (n < 16) return ANSItoWC[n % 8] | (n >= 8 && count == 16 ? BrightBit : 0);
    if (n >= 232) {
        const unsigned grey = 8 + 10 * (n - 232);
        return Nearest(grey, grey, grey, count);
    }
    static constexpr unsigned Level[6] = {0, 95, 135, 175, 215, 255};
    // Entry 196 becomes 180, so levels 5, 0, 0 and the colour 255, 0, 0; dark red at index 4 is
    // nearer than bright red at 12.
    n -= 16;
    return Nearest(Level[n / 36], Level[n / 6 % 6], Level[n % 6], count);
}

}  // namespace tint

// Colours beyond the sixteen of a PC screen (the 256-colour palette and
// 24-bit colours), taken as the nearest of the VGA colours.
#pragma once

namespace tint {

// A 24-bit colour, each part 0-255.
struct Rgb {
    unsigned R, G, B;
};

// Attribute colour index of the VGA colour nearest to r, g, b among the
// first count (8 or 16); a tie goes to the lower index.
unsigned Nearest(unsigned r, unsigned g, unsigned b, unsigned count);

// Attribute colour index of palette entry n (0-255) among the first count
// VGA colours: 0-15 directly, 16-231 the colour cube, 232-255 the greys.
unsigned PaletteIndex(unsigned n, unsigned count);

}  // namespace tint

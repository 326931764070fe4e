#include "drawncolor.h"

#include <cstdint>

#include "display.h"
#include "sgr.h"

namespace tint {

unsigned DrawnColor(const unsigned char* h, std::size_t n, ColorBefore from) {
    const unsigned color = from.Attr;
    const bool bold = from.Bold;
    Param params[MaxParams];
    unsigned begun = 0;  // parameters begun, kept or not
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char b = h[i];
        // CAN ends the sequence, and so do Ctrl-S and Ctrl-U, which begin
        // their pair.
        if (b == 0x18 || b == 0x13 || b == 0x15) return color;
        if (b < 0x20 || b == 0x7F) continue;  // a control byte acts, DEL is ignored: the sequence goes on
        // An intermediate byte, a private marker or any other byte: the
        // sequence is none --render carries out.
        if (b < '0' || b > ';') return color;
        ParamByte(params, begun, b);
    }
    // The colour as --render would hold it, iCE off: bright from bold is
    // bold on a dark colour; bold with a dark colour is bold on a palette
    // colour, which bold leaves as it is.
    unsigned pen = bold ? (color & 7) | BoldBit : color & 0x0F;
    pen |= (color & 0x70) | ((color & BlinkBit) != 0 ? BlinkOn : 0);
    if (bold && (color & BrightBit) == 0) pen |= NearestFgBit;
    auto fields = static_cast<std::uint16_t>(pen);
    std::uint16_t assigned = 0;
    SetColors(fields, assigned, params, begun, IceColor::Off);
    return DrawnOf.Attr[fields];
}

}  // namespace tint

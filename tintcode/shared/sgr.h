// The colour rules of --render, in one place: the parameters of a sequence
// as it keeps them, the colour state an m sequence (SGR) sets, and the
// attribute each colour state draws with. --render draws with them, and
// the default conversion asks them which colour a sequence it warned about
// would have drawn.
#pragma once

#include <algorithm>
#include <cstdint>

#include "palette.h"

namespace tint {

// The parameters of a sequence: at most MaxParams are kept, each
// saturating at MaxParamValue.
inline constexpr unsigned MaxParams = 32;
inline constexpr unsigned MaxParamValue = 65535;
struct Param {
    std::uint16_t Val;
    unsigned char FirstByte;  // its first byte, shown by its warning
    bool Digits;              // not omitted
    bool Sub;                 // joined to the one before by a colon
};

// A parameter byte (a digit, ; or :) of a sequence of which begun
// parameters are begun, kept or not, in params.
inline void ParamByte(Param* params, unsigned& begun, unsigned char b) {
    if (begun == 0) params[begun++] = {0, 0, false, false};
    if (b >= '0' && b <= '9') {
        if (begun > MaxParams) return;
        Param& p = params[begun - 1];
        if (!p.Digits) p.FirstByte = b;
        p.Digits = true;
        p.Val = static_cast<std::uint16_t>(std::min<unsigned>(p.Val * 10u + (b - '0'), MaxParamValue));
        return;
    }
    if (begun <= MaxParams && !params[begun - 1].Digits) params[begun - 1].FirstByte = b;  // ; or :
    if (++begun <= MaxParams) params[begun - 1] = {0, b, false, b == ':'};
}

// The colour state, its fields packed in 13 bits: the foreground and
// background 0-15, attribute colour indexes with the bright bit; bold,
// blink, reverse, conceal; and whether the foreground is the nearest of a
// palette or 24-bit colour, which bold leaves as it is.
inline constexpr std::uint16_t FgBits = 0x000F, BgBits = 0x00F0, BoldBit = 0x0100, BlinkOn = 0x0200,
                               ReverseBit = 0x0400, ConcealBit = 0x0800, NearestFgBit = 0x1000, AllBits = 0x1FFF;
inline constexpr std::uint16_t ResetPen = 0x0007;  // foreground 7, background 0, no flag
inline constexpr unsigned IcePen = 0x2000;         // in the index of DrawnOf: iCE is on

// The attribute that each colour state draws with, with iCE off and on.
struct DrawnTable {
    unsigned char Attr[2 * IcePen];
};
extern const DrawnTable DrawnOf;

// Whether iCE colour is on: blink is a bright background, and a
// background may be any of the sixteen colours.
enum class IceColor : bool { Off, On };

// The colour that a palette or 24-bit colour sets.
enum class ColorLayer : bool { Background, Foreground };

// The colour state pen after the m sequence of begun parameters (none is
// the omitted 0) in params, iCE on or off; assigned gains the fields it
// set. Returns the parameters not carried out, a bit for each by its
// index, for their warnings.
std::uint32_t SetColors(std::uint16_t& pen, std::uint16_t& assigned, Param* params, unsigned begun, IceColor ice);

// The colour state pen with the layer's colour set to the nearest of the
// 24-bit colour c, as an art editor's t sequence sets it.
void SetRgb(std::uint16_t& pen, std::uint16_t& assigned, ColorLayer layer, Rgb c, IceColor ice);

}  // namespace tint

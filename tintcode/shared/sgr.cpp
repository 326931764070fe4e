#include "sgr.h"

#include "display.h"
#include "palette.h"

namespace tint {

constexpr DrawnTable DrawnOf = [] {
    DrawnTable t{};
    for (unsigned i = 0; i < 2 * IcePen; ++i) {
        const unsigned fg = i & FgBits, bg = (i & BgBits) >> 4;
        const bool ice = (i & IcePen) != 0;
        unsigned a = fg | ((i & BoldBit) != 0 && fg < 8 && (i & NearestFgBit) == 0 ? BrightBit : 0);
        a |= (bg & 7u) << 4;
        if ((i & BlinkOn) != 0 || (bg >= 8 && ice)) a |= BlinkBit;
        if ((i & ReverseBit) != 0) a = (a & (BrightBit | BlinkBit)) | ((a >> 4) & 7) | ((a & 7) << 4);
        if ((i & ConcealBit) != 0) {
            // The text takes the colour it stands on, a bright one under iCE.
            a = (a & 0xF0) | ((a >> 4) & 7) | (ice && (a & BlinkBit) != 0 ? BrightBit : 0);
        }
        t.Attr[i] = static_cast<unsigned char>(a);
    }
    return t;
}();

namespace {

// An m sequence being carried out: its kept parameters and the colour
// state it sets.
struct Sgr {
    std::uint16_t Pen;
    std::uint16_t Assigned;
    const Param* P;
    unsigned N;
    bool Ice;
    std::uint32_t Bad;  // the parameters not carried out

    void Set(std::uint16_t field, unsigned value) {
        Pen = static_cast<std::uint16_t>((Pen & ~field) | value);
        Assigned |= field;
    }
    void Warn(unsigned k) { Bad |= std::uint32_t{1} << k; }

    void Ext(bool fg, unsigned index) {
        if (fg) {
            Set(FgBits | NearestFgBit, index | NearestFgBit);
        } else {
            Set(BgBits, index << 4);
        }
    }
    // Without iCE a background is one of the eight dark colours.
    unsigned Count(bool fg) const { return fg || Ice ? 16 : 8; }
    void Palette(bool fg, unsigned n) { Ext(fg, PaletteIndex(n, Count(fg))); }
    void Rgb24(bool fg, Rgb c) { Ext(fg, Nearest(c.R, c.G, c.B, Count(fg))); }

    static bool Byte255(const Param& p) { return p.Digits && p.Val <= 255; }
    // The parameter at k as a plain argument, 0-255: there, with digits,
    // and with no sub-parameters joined to it.
    bool ByteArg(unsigned k) const { return k < N && Byte255(P[k]) && !(k + 1 < N && P[k + 1].Sub); }
    // Where the parameter after the one at k begins, its sub-parameters passed.
    unsigned NextGroup(unsigned k) const {
        for (++k; k < N && P[k].Sub;) ++k;
        return k;
    }

    // 38 or 48 in its colon form, with its n sub-parameters a: false when
    // it is none of 5:n, 2:r:g:b and 2:id:r:g:b.
    bool ExtSub(bool fg, const Param* a, unsigned n) {
        if (n < 2 || !a[0].Digits) return false;
        if (a[0].Val == 5 && n == 2 && Byte255(a[1])) {
            Palette(fg, a[1].Val);
            return true;
        }
        if (a[0].Val != 2 || (n != 4 && n != 5)) return false;
        const Param* c = a + (n - 3);
        if (!Byte255(c[0]) || !Byte255(c[1]) || !Byte255(c[2])) return false;
        Rgb24(fg, {c[0].Val, c[1].Val, c[2].Val});
        return true;
    }

    // 38 or 48 at i in its semicolon form; returns where the next parameter
    // is. Each argument is a parameter with its sub-parameters, if any: one
    // that has them counts as missing.
    unsigned ExtSemi(unsigned i) {
        const bool fg = P[i].Val == 38;
        const unsigned sel = NextGroup(i), a1 = NextGroup(sel);
        if (!ByteArg(sel)) {
            Warn(i);
            return a1;
        }
        const unsigned a2 = NextGroup(a1), a3 = NextGroup(a2);
        switch (P[sel].Val) {
        case 5:
            if (ByteArg(a1)) {
                Palette(fg, P[a1].Val);
            } else {
                Warn(i);
            }
            return a2;
        case 2:
            if (ByteArg(a1) && ByteArg(a2) && ByteArg(a3)) {
                Rgb24(fg, {P[a1].Val, P[a2].Val, P[a3].Val});
            } else {
                Warn(i);
            }
            return NextGroup(a3);
        default: Warn(i); return a1;  // the selector goes with it
        }
    }

    void Apply() {
        for (unsigned i = 0; i < N;) {
            unsigned j = i + 1;
            while (j < N && P[j].Sub) ++j;
            const unsigned v = P[i].Val;
            if (j - i > 1) {  // with sub-parameters
                if ((v != 38 && v != 48) || !ExtSub(v == 38, P + i + 1, j - i - 1)) Warn(i);
                i = j;
                continue;
            }
            if (v == 38 || v == 48) {
                i = ExtSemi(i);
                continue;
            }
            if (v == 0) {
                Set(AllBits, ResetPen);
            } else if (v == 1 || v == 22) {
                Set(BoldBit, v == 1 ? BoldBit : 0);
            } else if (v == 5 || v == 6 || v == 25) {
                Set(BlinkOn, v != 25 ? BlinkOn : 0);
            } else if (v == 7 || v == 27) {
                Set(ReverseBit, v == 7 ? ReverseBit : 0);
            } else if (v == 8 || v == 28) {
                Set(ConcealBit, v == 8 ? ConcealBit : 0);
            } else if (v >= 30 && v <= 37) {
                Set(FgBits | NearestFgBit, ANSItoWC[v - 30]);
            } else if (v == 39) {
                Set(FgBits | NearestFgBit, 7);
            } else if (v >= 90 && v <= 97) {
                Set(FgBits | NearestFgBit, ANSItoWC[v - 90] | BrightBit);
            } else if (v >= 40 && v <= 47) {
                Set(BgBits, ANSItoWC[v - 40] << 4);
            } else if (v == 49) {
                Set(BgBits, 0);
            } else if (v >= 100 && v <= 107) {
                Set(BgBits, (ANSItoWC[v - 100] | BrightBit) << 4);
            } else {
                Warn(i);
            }
            i = j;
        }
    }
};

}  // namespace

std::uint32_t SetColors(std::uint16_t& pen, std::uint16_t& assigned, Param* params, unsigned begun, IceColor ice) {
    if (begun == 0) params[0] = {0, 'm', false, false};  // ESC[m: the omitted 0
    Sgr s{pen, assigned, params, std::min(std::max(begun, 1u), MaxParams), ice == IceColor::On, 0};
    s.Apply();
    pen = s.Pen;
    assigned = s.Assigned;
    return s.Bad;
}

void SetRgb(std::uint16_t& pen, std::uint16_t& assigned, ColorLayer layer, Rgb c, IceColor ice) {
    Sgr s{pen, assigned, nullptr, 0, ice == IceColor::On, 0};
    s.Rgb24(layer == ColorLayer::Foreground, c);
    pen = s.Pen;
    assigned = s.Assigned;
}

}  // namespace tint

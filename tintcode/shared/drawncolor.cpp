#include "drawncolor.h"

#include <algorithm>

#include "display.h"
#include "palette.h"

namespace tint {

namespace {

// As --render keeps them: at most MaxKept parameters, each saturating.
inline constexpr unsigned MaxKept = 32;
inline constexpr unsigned MaxValue = 65535;

struct Parameter {
    unsigned Val;
    bool Digits;  // not omitted
    bool Sub;     // joined to the one before by a colon
};

// The colour state as --render keeps it, iCE off.
struct Pen {
    unsigned Fg, Bg;  // attribute colour indexes, the bright bit included
    bool Bold, Blink, Reverse, Conceal;
    bool NearestFg;  // the foreground is a palette or 24-bit colour, which bold leaves
};

unsigned Drawn(const Pen& p) {
    unsigned a = p.Fg | (p.Bold && p.Fg < 8 && !p.NearestFg ? BrightBit : 0);
    a |= (p.Bg & 7u) << 4;
    if (p.Blink) a |= BlinkBit;
    if (p.Reverse) a = (a & (BrightBit | BlinkBit)) | ((a >> 4) & 7) | ((a & 7) << 4);
    if (p.Conceal) a = (a & 0xF0) | ((a >> 4) & 7);
    return a;
}

struct Reading {
    const Parameter* P;
    unsigned N;
    Pen Now;

    // A parameter that stands alone, with no sub-parameters after it.
    bool Plain(unsigned k) const { return k < N && P[k].Digits && P[k].Val <= 255 && (k + 1 >= N || !P[k + 1].Sub); }
    // Past the parameter at k and its sub-parameters.
    unsigned Next(unsigned k) const {
        for (++k; k < N && P[k].Sub;) ++k;
        return k;
    }
    void Ext(bool fg, unsigned index) {
        if (fg) {
            Now.Fg = index;
            Now.NearestFg = true;
        } else {
            Now.Bg = index;
        }
    }
    // 38 or 48 with its n sub-parameters at a: 5:n, 2:r:g:b or 2:id:r:g:b.
    void ExtSub(bool fg, const Parameter* a, unsigned n) {
        auto byte = [](const Parameter& q) { return q.Digits && q.Val <= 255; };
        const unsigned count = fg ? 16 : 8;
        if (n < 2 || !a[0].Digits) return;
        if (a[0].Val == 5 && n == 2 && byte(a[1])) Ext(fg, PaletteIndex(a[1].Val, count));
        if (a[0].Val != 2 || (n != 4 && n != 5)) return;
        const Parameter* c = a + (n - 3);
        if (byte(c[0]) && byte(c[1]) && byte(c[2])) Ext(fg, Nearest(c[0].Val, c[1].Val, c[2].Val, count));
    }
    // 38 or 48 at i with its arguments after semicolons, each a plain
    // parameter: one with sub-parameters counts as missing. Returns where
    // the next parameter is.
    unsigned ExtSemi(unsigned i) {
        const bool fg = P[i].Val == 38;
        const unsigned count = fg ? 16 : 8;
        if (!Plain(i + 1)) return i + 1 < N ? Next(i + 1) : N;
        const unsigned k = Next(i + 1);
        switch (P[i + 1].Val) {
        case 5:
            if (Plain(k)) Ext(fg, PaletteIndex(P[k].Val, count));
            return k < N ? Next(k) : N;
        case 2: {
            unsigned at = k;
            bool all = true;
            unsigned rgb[3] = {0, 0, 0};
            for (unsigned& v : rgb) {
                all = all && Plain(at);
                if (at < N) {
                    v = P[at].Val;
                    at = Next(at);
                }
            }
            if (all) Ext(fg, Nearest(rgb[0], rgb[1], rgb[2], count));
            return at;
        }
        default: return k;  // the selector goes with it
        }
    }
    void Apply() {
        for (unsigned i = 0; i < N;) {
            const unsigned j = Next(i);
            const unsigned v = P[i].Val;
            if (j - i > 1) {
                if (v == 38 || v == 48) ExtSub(v == 38, P + i + 1, j - i - 1);
                i = j;
                continue;
            }
            if (v == 38 || v == 48) {
                i = ExtSemi(i);
                continue;
            }
            if (v == 0) {
                Now = {DefaultColor, 0, false, false, false, false, false};
            } else if (v == 1 || v == 22) {
                Now.Bold = v == 1;
            } else if (v == 5 || v == 6 || v == 25) {
                Now.Blink = v != 25;
            } else if (v == 7 || v == 27) {
                Now.Reverse = v == 7;
            } else if (v == 8 || v == 28) {
                Now.Conceal = v == 8;
            } else if ((v >= 30 && v <= 37) || v == 39 || (v >= 90 && v <= 97)) {
                Now.Fg = v == 39 ? DefaultColor : ANSItoWC[v % 10] | (v >= 90 ? BrightBit : 0);
                Now.NearestFg = false;
            } else if ((v >= 40 && v <= 47) || v == 49 || (v >= 100 && v <= 107)) {
                Now.Bg = v == 49 ? 0 : ANSItoWC[v % 10];
            }
            i = j;
        }
    }
};

}  // namespace

unsigned DrawnColor(const unsigned char* h, std::size_t n, unsigned color, bool bold) {
    Parameter params[MaxKept];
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
        if (begun == 0) params[begun++] = {0, false, false};
        if (b <= '9') {
            if (begun > MaxKept) continue;
            Parameter& p = params[begun - 1];
            p.Digits = true;
            p.Val = std::min(p.Val * 10 + (b - '0'), MaxValue);
        } else if (++begun <= MaxKept) {
            params[begun - 1] = {0, false, b == ':'};
        }
    }
    if (begun == 0) params[begun++] = {0, false, false};  // ESC[m: the omitted 0
    Reading r{params, std::min(begun, MaxKept), {}};
    // The colour as --render would hold it: bright from bold is bold on a
    // dark colour; bold with a dark colour is bold on a palette colour.
    r.Now.Fg = bold ? color & 7 : color & 0x0F;
    r.Now.Bg = (color >> 4) & 7;
    r.Now.Bold = bold;
    r.Now.Blink = (color & BlinkBit) != 0;
    r.Now.NearestFg = bold && (color & BrightBit) == 0;
    r.Apply();
    return Drawn(r.Now);
}

}  // namespace tint

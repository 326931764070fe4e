#include "termguard.h"

#include <array>
#include <cstdint>

#include "cp437.h"

namespace tint {

namespace {

constexpr unsigned char ENQ = 0x05;
constexpr unsigned char SO = 0x0E;
constexpr unsigned char SI = 0x0F;

// Room a step may need beyond three bytes for each byte taken: a held
// sequence given back as text.
constexpr std::size_t Slack = 2 + 1 + MaxCsiParams + 3;

// A byte as text.
char* PutChar(const TermFilter& f, char* Dst, unsigned char b) {
    if (!f.Opts.Utf8) {
        *Dst++ = static_cast<char>(b);
        return Dst;
    }
    const Utf8Char& c = TerminalUtf8[b];
    for (unsigned i = 0; i < 3; ++i) Dst[i] = c.Bytes[i];  // three whole bytes: the room is there
    return Dst + static_cast<unsigned char>(c.Bytes[Utf8SizeAt]);
}

// An ESC that is not sent, and what was held after it.
char* PutShownEsc(TermFilter& f, char* Dst) {
    *Dst++ = '^';
    *Dst++ = static_cast<char>(CsiOpener);
    for (unsigned i = 0; i < f.HeldLen; ++i) Dst = PutChar(f, Dst, static_cast<unsigned char>(f.Held[i]));
    f.HeldLen = 0;
    f.Seq.St = EscState::Ground;
    return Dst;
}

// The final bytes of the sequences ANSI screens use: cursor moves and
// places, erases, colours, and the saved place.
constexpr bool IsScreenFinal(unsigned char b) {
    switch (b) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'H':
    case 'f':
    case 'J':
    case 'K':
    case 'm':
    case 's':
    case 'u': return true;
    default: return false;
    }
}

constexpr bool IsScreenParam(unsigned char b) { return (b >= '0' && b <= '9') || b == ';' || b == ':'; }

// The most digits a parameter may have, leading zeros included: terminals
// keep 16, 31 or 32 bits of a number and wrap or cut the rest, so a longer
// one (ESC[65539J, ESC[4294967299J) may read as a small one there.
constexpr unsigned MaxParamDigits = 4;

// Of the screen sequences, those still not sent: any with a parameter
// longer than MaxParamDigits, whose value a terminal may read otherwise;
// the erase of the scroll-back, ESC[3J; and the font changes ESC[10m to
// ESC[19m, wherever they stand among the parameters. A parameter is read
// as a terminal reads it: leading zeros count for nothing, ":" separates
// as ";" does.
bool IsWithheld(const TermFilter& f, unsigned char final) {
    unsigned value = 0, digits = 0;
    bool first = true, withheld = false;
    for (unsigned i = 1; i <= f.HeldLen; ++i) {  // Held[0] is the bracket
        const char c = i < f.HeldLen ? f.Held[i] : ';';
        if (c >= '0' && c <= '9') {
            if (++digits > MaxParamDigits) return true;
            value = value * 10 + static_cast<unsigned>(c - '0');
            continue;
        }
        if (final == 'J' && first && value == 3) withheld = true;
        if (final == 'm' && value >= 10 && value <= 19) withheld = true;
        value = digits = 0;
        first = false;
    }
    return withheld;
}

// The bytes 0x80-0x9F shown as "?" on a terminal said to show CP437, one bit
// each: IND, NEL, HTS, RI, SS2, SS3, DCS, SOS, DECID, CSI, OSC, PM and APC.
constexpr std::uint32_t ActingInCp437 = [] {
    std::uint32_t bits = 0;
    for (unsigned b : {0x84, 0x85, 0x88, 0x8D, 0x8E, 0x8F, 0x90, 0x98, 0x9A, 0x9B, 0x9D, 0x9E, 0x9F})
        bits |= std::uint32_t{1} << (b - 0x80);
    return bits;
}();

}  // namespace

void StartFilter(TermFilter& f, const ShowOptions& opts) {
    f.Opts = opts;
    f.Seq.St = EscState::Ground;
    f.HeldLen = 0;
}

void FilterBlock(TermFilter& f, std::string_view in, ByteBuf& out) {
    // Each byte taken gives at most three; what an earlier block left held
    // fits the slack.
    Reserve(out, 3 * in.size() + Slack);
    const bool screen = f.Opts.Screen;
    // Under UTF-8 ENQ, SO, SI and 0x80-0x9F are characters: their bytes
    // never go out.
    const bool controls = screen && !f.Opts.Utf8;
    const std::uint32_t c1 = !controls ? 0 : f.Opts.Cp437Terminal ? ActingInCp437 : ~std::uint32_t{0};
    const char* Src = in.data();
    const char* const end = Src + in.size();
    char* Dst = out.Data + out.Size;
    while (Src < end) {
        const auto b = static_cast<unsigned char>(*Src);
        if (f.Seq.St == EscState::Ground) {
            if (b == ESC && screen) {
                StartEscape(f.Seq);
            } else if (controls && (b == ENQ || b == SO || b == SI)) {
                *Dst++ = '^';
                *Dst++ = static_cast<char>(b + 0x40);
            } else if ((b & 0xE0) == 0x80 && (c1 >> (b & 0x1F) & 1) != 0) {
                *Dst++ = '?';
            } else {
                Dst = PutChar(f, Dst, b);
            }
            ++Src;
            continue;
        }
        switch (ReadEscape<GuardRules>(f.Seq, b)) {
        case EscEvent::CsiBegan:
            f.Held[0] = static_cast<char>(CsiOpener);
            f.HeldLen = 1;
            ++Src;
            break;
        case EscEvent::Param:
            if (IsScreenParam(b) && f.HeldLen < sizeof f.Held) {
                f.Held[f.HeldLen++] = static_cast<char>(b);
                ++Src;
            } else {
                Dst = PutShownEsc(f, Dst);  // b is looked at again
            }
            break;
        case EscEvent::Final:
            if (IsScreenFinal(b) && !IsWithheld(f, b)) {
                if (!f.Opts.NoSequences) {
                    *Dst++ = static_cast<char>(ESC);
                    for (unsigned i = 0; i < f.HeldLen; ++i) *Dst++ = f.Held[i];
                    *Dst++ = static_cast<char>(b);
                }
                f.HeldLen = 0;
                ++Src;
            } else {
                Dst = PutShownEsc(f, Dst);  // b is looked at again
            }
            break;
        case EscEvent::EscEnded:  // an ESC that opens nothing sent
        case EscEvent::InterBegan:
        case EscEvent::Inter:
        case EscEvent::Other:
        case EscEvent::Control:
        case EscEvent::Ignored: Dst = PutShownEsc(f, Dst); break;  // b is looked at again
        case EscEvent::Cut:
            // In a sequence, what was held is shown; a string is dropped. A
            // line end that cut a string is not part of it (the CR that
            // the expansion puts before each LF counts as one), and before
            // one an ESC was the string's last byte.
            if (f.HeldLen > 0) Dst = PutShownEsc(f, Dst);
            break;
        case EscEvent::Reread: break;  // the string's ESC begins what follows: b is looked at again
        case EscEvent::StringBegan:
        case EscEvent::StringByte:
        case EscEvent::StringEnded: ++Src; break;
        }
    }
    out.Size = static_cast<std::size_t>(Dst - out.Data);
}

void EndFilter(TermFilter& f, ByteBuf& out) {
    Reserve(out, Slack);
    char* Dst = out.Data + out.Size;
    if (f.Seq.St == EscState::Esc || f.Seq.St == EscState::Csi) Dst = PutShownEsc(f, Dst);
    out.Size = static_cast<std::size_t>(Dst - out.Data);
    f.Seq.St = EscState::Ground;
}

}  // namespace tint

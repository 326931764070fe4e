// The syntax of escape sequences and control strings, read a byte at a
// time: what opens each, where each ends and what cuts it short. Bytes go
// in, events come out; what a sequence does is for each user to decide.
//
// ESC [ opens a control sequence (CSI): parameter bytes 0x30-0x3F,
// intermediate bytes 0x20-0x2F, then its final byte 0x40-0x7E. ESC ]
// opens an OSC string, which BEL or ESC \ ends; ESC P, X, ^ and _ open
// strings that only ESC \ ends. ESC and bytes 0x20-0x2F run to a final byte
// 0x30-0x7E, where the user's rules say so; any other ESC x is a two-byte
// escape. The users' rules differ where a control byte, a DEL or a line
// end stands inside: each difference is a field of EscRules, a template
// parameter, so that a user's step compiles to its own rules alone.
#pragma once

namespace tint {

inline constexpr unsigned char BEL = 0x07;
inline constexpr unsigned char CAN = 0x18;
inline constexpr unsigned char ESC = 0x1B;
inline constexpr unsigned char DEL = 0x7F;

// The byte after an ESC that opens a control sequence; that of an OSC
// string; and that of the string terminator, ESC \.
inline constexpr unsigned char CsiOpener = '[';
inline constexpr unsigned char OscOpener = ']';
inline constexpr unsigned char StringTerminator = '\\';

// An ESC followed by one of these opens a control string: OSC, DCS, SOS,
// PM or APC.
constexpr bool OpensString(unsigned char b) { return b == OscOpener || b == 'P' || b == 'X' || b == '^' || b == '_'; }

constexpr bool IsIntermediate(unsigned char b) { return b >= 0x20 && b <= 0x2F; }
constexpr bool IsParamByte(unsigned char b) { return b >= 0x30 && b <= 0x3F; }
// A private marker: < = > ?, which only the first byte after the bracket is.
constexpr bool IsPrivateMarker(unsigned char b) { return b >= 0x3C && b <= 0x3F; }
// The byte that ends a control sequence.
constexpr bool IsFinal(unsigned char b) { return b >= 0x40 && b <= 0x7E; }

// Where the reader stands between two bytes.
enum class EscState : unsigned char {
    Ground,     // in no sequence
    Esc,        // after an ESC
    EscInter,   // ESC and bytes 0x20-0x2F: on to the byte that ends it
    Csi,        // in an ESC [ sequence
    String,     // in a control string that only ESC \ ends (DCS, SOS, PM, APC)
    OscString,  // in an OSC string, which BEL ends too
    StringEsc,  // after an ESC in a control string
};

// What a byte was, read in the state before it. After Final, EscEnded,
// StringEnded and Cut the reader is in Ground; after Reread in Esc;
// otherwise in a sequence or string still.
enum class EscEvent : unsigned char {
    CsiBegan,     // ESC [
    StringBegan,  // ESC and a string opener: OSC when it is "]"
    InterBegan,   // ESC and an intermediate byte
    EscEnded,     // the byte after an ESC that opens none of these: a two-byte escape, or what its user makes of it
    Param,        // a parameter byte of a CSI
    Inter,        // an intermediate byte of a CSI or an ESC sequence
    Final,        // the final byte: the sequence is whole
    Other,        // a byte of a CSI with no place there (0x80-0xFF, DEL, a kept control byte)
    Control,      // a control byte carried out inside a sequence, which reads on
    Ignored,      // a byte that counts for nothing
    StringByte,   // a byte of a control string, its ESC included
    StringEnded,  // BEL or ESC \ ended the control string
    Cut,          // the byte cut the sequence or string short and is not part of it
    // An ESC in a string and then this byte: the string ended there, and
    // the ESC begins what follows, which the byte is read in again.
    Reread,
};

// A control byte (below 0x20) inside an escape or control sequence:
enum class SeqControls : unsigned char {
    Kept,        // is part of the sequence, but an LF or ESC cuts it short
    CarriedOut,  // is carried out (ESC begins a new sequence) and the sequence reads on, but CAN cuts it short
    Cuts,        // cuts it short
};

struct EscRules {
    SeqControls Controls;
    bool Intermediates;  // ESC and bytes 0x20-0x2F run to a final byte, rather than the ESC opening nothing
    bool DelIgnored;     // DEL after an ESC or in a sequence counts for nothing, rather than being a byte like others
    bool CrCutsString;   // CR cuts a control string short, as LF always does
};

struct EscReader {
    EscState St;
};

// An ESC met in ground.
inline void StartEscape(EscReader& rd) { rd.St = EscState::Esc; }

// A control byte b inside a sequence (not a control string).
template <EscRules R>
EscEvent SeqControl(EscReader& rd, unsigned char b) {
    bool cuts = false;
    switch (R.Controls) {
    case SeqControls::Kept: cuts = b == '\n' || b == ESC; break;
    case SeqControls::CarriedOut: cuts = b == CAN; break;
    case SeqControls::Cuts: cuts = true; break;
    }
    if (cuts) {
        rd.St = EscState::Ground;
        return EscEvent::Cut;
    }
    return R.Controls == SeqControls::Kept ? EscEvent::Other : EscEvent::Control;
}

// A line end in a control string: LF, and CR under CrCutsString.
template <EscRules R>
constexpr bool CutsString(unsigned char b) {
    return b == '\n' || (R.CrCutsString && b == '\r');
}

// One byte, in any state but Ground.
template <EscRules R>
EscEvent ReadEscape(EscReader& rd, unsigned char b) {
    switch (rd.St) {
    case EscState::Ground: return EscEvent::Ignored;  // the user's: no sequence is open
    case EscState::Esc:
        if (b == CsiOpener) {
            rd.St = EscState::Csi;
            return EscEvent::CsiBegan;
        }
        if (OpensString(b)) {
            rd.St = b == OscOpener ? EscState::OscString : EscState::String;
            return EscEvent::StringBegan;
        }
        if (R.DelIgnored && b == DEL) return EscEvent::Ignored;
        if (R.Intermediates && IsIntermediate(b)) {
            rd.St = EscState::EscInter;
            return EscEvent::InterBegan;
        }
        rd.St = EscState::Ground;
        return EscEvent::EscEnded;
    case EscState::EscInter:
        if (b < 0x20) return SeqControl<R>(rd, b);
        if (b >= 0x30 && b <= 0x7E) {
            rd.St = EscState::Ground;
            return EscEvent::Final;
        }
        return IsIntermediate(b) ? EscEvent::Inter : EscEvent::Ignored;
    case EscState::Csi:
        if (b < 0x20) return SeqControl<R>(rd, b);
        if (IsFinal(b)) {
            rd.St = EscState::Ground;
            return EscEvent::Final;
        }
        if (IsParamByte(b)) return EscEvent::Param;
        if (IsIntermediate(b)) return EscEvent::Inter;
        if (R.DelIgnored && b == DEL) return EscEvent::Ignored;
        return EscEvent::Other;
    case EscState::OscString:
        if (b == BEL) {
            rd.St = EscState::Ground;
            return EscEvent::StringEnded;
        }
        [[fallthrough]];
    case EscState::String:
        if (CutsString<R>(b)) {
            rd.St = EscState::Ground;
            return EscEvent::Cut;
        }
        if (b == ESC) rd.St = EscState::StringEsc;
        return EscEvent::StringByte;
    case EscState::StringEsc:
        if (b == StringTerminator) {
            rd.St = EscState::Ground;
            return EscEvent::StringEnded;
        }
        if (CutsString<R>(b)) {
            rd.St = EscState::Ground;
            return EscEvent::Cut;
        }
        rd.St = EscState::Esc;
        return EscEvent::Reread;
    }
    return EscEvent::Ignored;  // not reached: every state is above
}

// The rules of each user. The default conversion keeps a control byte
// inside a sequence as part of it (CR never reaches it: it drops them all).
inline constexpr EscRules ConversionRules{SeqControls::Kept, false, false, false};
// --render draws as a terminal does: it carries out a control byte inside
// a sequence, reads ESC and intermediates on to their final byte, and
// passes over DEL.
inline constexpr EscRules TerminalRules{SeqControls::CarriedOut, true, true, false};
// The terminal guard lets through only what it knows whole: any control
// byte cuts a sequence short, and so does a line end a string, where the
// expansion puts a CR before each LF.
inline constexpr EscRules GuardRules{SeqControls::Cuts, false, false, true};

}  // namespace tint

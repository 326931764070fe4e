// UTF-8 as both conversions read it: which bytes may follow a lead, the
// CP437 byte a character shows as, and the look at text read as bytes for
// whether it is UTF-8 after all.
#pragma once

#include <cstddef>
#include <string_view>

namespace tint {

// The bytes a second byte may take after a lead, as UTF-8 allows it: no
// overlong form, no surrogate, nothing past U+10FFFF. Need 0: not a lead.
struct LeadBytes {
    unsigned Need;
    unsigned char Lo, Hi;
    char32_t Bits;
};
LeadBytes LeadOf(unsigned char b);

inline constexpr char32_t ByteOrderMark = 0xFEFF;

// The character of two to four bytes being decoded.
struct Utf8Decoder {
    bool FirstChar;         // it is the first of the screen: a byte-order mark is dropped
    bool Swallow;           // it was the code byte of a pair: the rest of it goes too, undrawn
    char32_t Code;          // its bits so far
    unsigned Need;          // continuation bytes still to come
    unsigned char Lo, Hi;   // the range the next of them must be in
    unsigned char Seen[4];  // its bytes so far, but for a swallowed one's
    unsigned SeenLen;
};

// A character begins with the lead b; false when b is none.
inline bool StartCharacter(Utf8Decoder& d, unsigned char b, bool first) {
    const LeadBytes l = LeadOf(b);
    if (l.Need == 0) return false;
    d = {first, false, l.Bits, l.Need, l.Lo, l.Hi, {b}, 1};
    return true;
}

// ... whose lead went as a pair's code byte: the rest of it is taken and
// dropped.
inline bool SwallowRest(Utf8Decoder& d, unsigned char lead) {
    const LeadBytes l = LeadOf(lead);
    if (l.Need == 0) return false;
    d = {false, true, l.Bits, l.Need, l.Lo, l.Hi, {}, 0};
    return true;
}

// The next byte of the character; false when it is no part of it, and the
// character is cut. Need 0 after it: the character is whole.
inline bool TakeContinuation(Utf8Decoder& d, unsigned char b) {
    if (b < d.Lo || b > d.Hi) return false;
    d.Seen[d.SeenLen++] = b;
    d.Code = d.Code << 6 | (b & 0x3Fu);
    d.Lo = 0x80;
    d.Hi = 0xBF;
    --d.Need;
    return true;
}

// The byte that shows a character in a display file, or -1 when it has
// none: no CP437 glyph, or one whose byte would act rather than show.
int DisplayByte(char32_t u);

// A byte shown as two hexadecimal digits, and a character as U+XXXX;
// return how many bytes they take in out.
std::size_t ShownHex(unsigned char b, char out[2]);
std::size_t ShownCodePoint(char32_t u, char out[16]);

// The look at text read as bytes: whether it holds a whole character of
// two bytes or more (Looks) and whether it holds a byte that no UTF-8 text
// holds (Not). Carriage returns are passed over wherever they stand, as
// the default conversion drops them, unless CrEnds: in a drawing a carriage
// return acts, and cuts a character short as a control byte does. fast:
// plain ASCII may be skipped a word at a time.
struct Utf8Probe {
    unsigned Need = 0;  // continuation bytes still to come
    unsigned char Lo = 0, Hi = 0;
    bool Looks = false, Not = false;
    bool CrEnds = false;
};
void ProbeUtf8(Utf8Probe& p, const char* s, const char* end, bool fast);
inline bool LooksUtf8(const Utf8Probe& p) { return p.Looks && !p.Not && p.Need == 0; }
// What the probe is given is the screen's own text; a byte that is none
// (a control byte, CR only with CrEnds, or a sequence) ends it: a character it
// cuts short is no UTF-8.
inline void ProbeBreak(Utf8Probe& p) {
    if (p.Need != 0) p.Not = true;
}

}  // namespace tint

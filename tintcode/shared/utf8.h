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

// The byte that shows a character in a display file, or -1 when it has
// none: no CP437 glyph, or one whose byte would act rather than show.
int DisplayByte(char32_t u);

// A byte shown as two hexadecimal digits, and a character as U+XXXX;
// return how many bytes they take in out.
std::size_t ShownHex(unsigned char b, char out[2]);
std::size_t ShownCodePoint(char32_t u, char out[16]);

// The look at text read as bytes: whether it holds a whole character of
// two bytes or more (Looks) and whether it holds a byte that no UTF-8 text
// holds (Not). Carriage returns are passed over wherever they stand. fast:
// plain ASCII may be skipped a word at a time.
struct Utf8Probe {
    unsigned Need = 0;  // continuation bytes still to come
    unsigned char Lo = 0, Hi = 0;
    bool Looks = false, Not = false;
};
void ProbeUtf8(Utf8Probe& p, const char* s, const char* end, bool fast);
inline bool LooksUtf8(const Utf8Probe& p) { return p.Looks && !p.Not && p.Need == 0; }

}  // namespace tint

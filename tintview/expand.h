// Display file to ANSI text: every colour code becomes the SGR sequence that
// sets its whole attribute; every other byte passes through, but carriage
// returns, which are dropped, and line feeds, which are written as CR LF.
// The text goes out as CP437 bytes as they are, or in UTF-8, each byte as
// the character it shows as on the PC. Fed in blocks of any size; the only
// state between blocks is the start of a colour code that a block cut off.
#pragma once

#include <string_view>

#include "bytebuf.h"

namespace tint {

// Which way the expander reads. Fast takes the fast route wherever its
// precondition holds and the reference everywhere else; Reference reads
// every byte with the reference alone. Both give the same bytes, which the
// tests and the fuzzer compare. A build with TINT_REFERENCE_ONLY has no
// fast route: there both are the reference.
enum class Route : unsigned char { Fast, Reference };

// How the text goes out. In UTF-8 every byte is written as its CP437
// character (Cp437ToUnicode), but for LF, CR, BS, TAB and ESC, which act,
// and NUL, which shows as a space: what the terminal filter writes for
// UTF-8, which the tests hold it to. The sequences are ASCII either way.
enum class Encoding : unsigned char { Cp437, Utf8 };

struct Expander {
    char Held[3];  // an at sign and the hexadecimal digits after it so far
    unsigned HeldLen;
    Route Way;
    Encoding Enc;
    bool Ice;  // iCE colours: the blink bit is a bright background
};

void StartExpansion(Expander& e, Route way = Route::Fast, Encoding enc = Encoding::Cp437, bool ice = false);

// Appends the expansion of the bytes in to out.
void ExpandBlock(Expander& e, std::string_view in, ByteBuf& out);

// The end of the input: what was held goes out as plain text.
void EndExpansion(Expander& e, ByteBuf& out);

// The expansion of a whole text.
void ExpandText(std::string_view text, ByteBuf& out, Route way = Route::Fast, Encoding enc = Encoding::Cp437,
                bool ice = false);

// The bytes that end a run of text for the fast route's copy (CopyUntil):
// at signs, line feeds and carriage returns, and with them every byte
// below 0x0E.
struct AtOrControl {
    static unsigned long long Word(unsigned long long w) {
        const unsigned long long at = w ^ 0x4040404040404040ULL;  // at signs become zero bytes
        return ((at - 0x0101010101010101ULL) & ~at) | ((w - 0x0E0E0E0E0E0E0E0EULL) & ~w);
    }
#ifdef TINT_SSE2_SCAN
    static int Mask(__m128i v) {
        const __m128i top = _mm_set1_epi8(0x0D);
        return _mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('@')), _mm_cmpeq_epi8(_mm_max_epu8(v, top), top)));
    }
#endif
};

// The bytes that end a run of text for the fast route's copy in UTF-8: at
// signs and every byte but printable ASCII (0x20-0x7E), the only bytes that
// are their own character in UTF-8 and need no look.
struct AtOrNonAscii {
    static unsigned long long Word(unsigned long long w) {
        const unsigned long long at = w ^ 0x4040404040404040ULL;
        const unsigned long long del = w ^ 0x7F7F7F7F7F7F7F7FULL;  // DEL becomes a zero byte
        return ((at - 0x0101010101010101ULL) & ~at) | ((del - 0x0101010101010101ULL) & ~del) |
               ((w - 0x2020202020202020ULL) & ~w) | w;
    }
#ifdef TINT_SSE2_SCAN
    static int Mask(__m128i v) {
        // Printable ASCII is what stays above 0x20 as a signed byte when
        // one is added: DEL and 0x80-0xFF become negative, 0xFF zero.
        const __m128i plain = _mm_cmpgt_epi8(_mm_add_epi8(v, _mm_set1_epi8(1)), _mm_set1_epi8(0x20));
        return _mm_movemask_epi8(_mm_andnot_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('@')), plain)) ^ 0xFFFF;
    }
#endif
};

// Expands all that src delivers into out. Returns how the reading ended
// (End or Error); it stops early when out can no longer be written.
struct TextReader;
struct TextWriter;
enum class ReadStatus;
ReadStatus ExpandStream(TextReader& src, TextWriter& out, Encoding enc = Encoding::Cp437, bool ice = false);

}  // namespace tint

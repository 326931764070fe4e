// The viewer's fast routes find the stops of 64 bytes of text at once:
// one bit a byte, the first byte lowest, with SSE2 where there is SSE2 and
// in eight-byte words everywhere else (and with TINT_PORTABLE_SCAN).
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bytebuf.h"

namespace tint {

constexpr std::ptrdiff_t BlockSize = 64;

// The top bit of each byte of w to bit i.
constexpr unsigned TopBits(unsigned long long w) {
    return static_cast<unsigned>(((w & 0x8080808080808080ULL) >> 7) * 0x0102040810204080ULL >> 56);
}

// The top bit set in each byte of x that is zero, and in no other: exact,
// with no borrow from one byte into the next.
constexpr unsigned long long ZeroBytes(unsigned long long x) {
    constexpr unsigned long long Low7 = 0x7F7F7F7F7F7F7F7FULL;
    return ~(((x & Low7) + Low7) | x) & 0x8080808080808080ULL;
}

// The stops of BlockSize bytes from Src as Stop names them: Stop::Word for
// eight bytes, Stop::Mask (with SSE2) for sixteen. Where Stop::Word flags
// bytes above its lowest wrongly, so does this.
#ifdef TINT_SSE2_SCAN
template <typename Stop>
std::uint64_t BlockStops(const char* Src) {
    std::uint64_t m = 0;
    for (std::ptrdiff_t i = 0; i < 4; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Src + 16 * i));
        m |= static_cast<std::uint64_t>(static_cast<unsigned>(Stop::Mask(v))) << (16 * i);
    }
    return m;
}
inline void Copy16(const char* Src, char* Dst) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Dst), _mm_loadu_si128(reinterpret_cast<const __m128i*>(Src)));
}
#else
template <typename Stop>
std::uint64_t BlockStops(const char* Src) {
    std::uint64_t m = 0;
    for (std::ptrdiff_t i = 0; i < 8; ++i) {
        unsigned long long w;
        std::memcpy(&w, Src + 8 * i, 8);
        m |= static_cast<std::uint64_t>(TopBits(Stop::Word(w))) << (8 * i);
    }
    return m;
}
inline void Copy16(const char* Src, char* Dst) { std::memcpy(Dst, Src, 16); }
#endif

// A colour code's at signs at both its ends are looked at in one load of
// four bytes: CodeFrame keeps their bytes of the word, and CodeFramedBy is
// what they are to be.
constexpr std::uint32_t CodeFrame = std::bit_cast<std::uint32_t>(std::array<unsigned char, 4>{0xFF, 0, 0, 0xFF});
constexpr std::uint32_t CodeFramedBy = std::bit_cast<std::uint32_t>(std::array<unsigned char, 4>{'@', 0, 0, '@'});

// What ends a run of cells on the page: at signs, every byte below 0x20
// and the bytes whose glyph the page puts in a box of its own (0x7F, 0x9E,
// 0xA9, 0xF4, 0xF5), the bytes that are no cell, or that may begin a
// colour code or a token, or whose page form takes more than eight bytes.
// Exact in both forms.
struct PageStops {
    static constexpr unsigned long long Word(unsigned long long w) {
        constexpr unsigned long long Ones = 0x0101010101010101ULL;
        const unsigned long long below20 = ~(((w & 0x7F7F7F7F7F7F7F7FULL) + 0x60 * Ones) | w) & 0x80 * Ones;
        return below20 | ZeroBytes(w ^ '@' * Ones) | ZeroBytes(w ^ 0x7F * Ones) | ZeroBytes(w ^ 0x9E * Ones) |
               ZeroBytes(w ^ 0xA9 * Ones) | ZeroBytes((w | Ones) ^ 0xF5 * Ones);
    }
#ifdef TINT_SSE2_SCAN
    static int Mask(__m128i v) {
        const __m128i below20 = _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(0x1F)), _mm_set1_epi8(0x1F));
        const __m128i at = _mm_cmpeq_epi8(v, _mm_set1_epi8('@'));
        const __m128i a = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)), _mm_cmpeq_epi8(v, _mm_set1_epi8(-0x62)));
        const __m128i b = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(-0x57)),
                                       _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(1)), _mm_set1_epi8(-0x0B)));
        return _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(below20, at), _mm_or_si128(a, b)));
    }
#endif
};

// The bytes that show only their background on the page and are no stop:
// the space and 0xFF. Exact in both forms.
struct PageSpaces {
    static constexpr unsigned long long Word(unsigned long long w) {
        return ZeroBytes(w ^ 0x2020202020202020ULL) | ZeroBytes(~w);
    }
#ifdef TINT_SSE2_SCAN
    static int Mask(__m128i v) {
        return _mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8(-1))));
    }
#endif
};

}  // namespace tint

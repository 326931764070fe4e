// A growable byte buffer for the translators' output. Writers make room
// once per step (Reserve) and then store through a raw pointer, so the hot
// loops have no capacity check per byte. Storage comes from malloc: pages
// that are never written never become resident.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(TINT_PORTABLE_SCAN)
#include <immintrin.h>
#endif

// TINT_SSE2_SCAN: the scans below take sixteen bytes a step with SSE2.
// Without SSE2, or built with TINT_PORTABLE_SCAN, they take the word loop
// alone, which is how they run on every other machine.
#if defined(__SSE2__) && !defined(TINT_PORTABLE_SCAN)
#define TINT_SSE2_SCAN 1
#endif

namespace tint {

struct ByteBuf {
    char* Data = nullptr;
    std::size_t Size = 0;
    std::size_t Cap = 0;

    ByteBuf() = default;
    ByteBuf(const ByteBuf&) = delete;
    ByteBuf& operator=(const ByteBuf&) = delete;
    ~ByteBuf();
};

// Grows the buffer so that at least more bytes fit behind Size.
void Grow(ByteBuf& b, std::size_t more);

inline void Reserve(ByteBuf& b, std::size_t more) {
    if (b.Cap - b.Size < more) Grow(b, more);
}

// Appends without a capacity check: the caller has reserved the room.
// Debug and sanitizer builds check that promise.
inline void Put(ByteBuf& b, const char* p, std::size_t n) {
    assert(b.Cap - b.Size >= n);
    std::memcpy(b.Data + b.Size, p, n);
    b.Size += n;
}
template <std::size_t N>
inline void Put(ByteBuf& b, const char (&literal)[N]) {
    Put(b, literal, N - 1);
}
inline void PutByte(ByteBuf& b, char c) {
    assert(b.Size < b.Cap);
    b.Data[b.Size++] = c;
}

inline std::string_view View(const ByteBuf& b) { return {b.Data, b.Size}; }

// Removes the first n bytes, moving the rest to the front.
void Drop(ByteBuf& b, std::size_t n);

// Copies bytes from src to dst until the first byte that Stop names, or
// end, and moves both past what it copied. Stop::Word(w) gets eight bytes as a
// little-endian word and sets the top bit of each byte that stops the copy
// (bytes above the lowest one flagged may be flagged wrongly); with
// TINT_SSE2_SCAN, Stop::Mask(v) gives the movemask of the stopping bytes of
// sixteen. dst needs room for end - src + 16 bytes: whole blocks are stored.
//
// CopyWordsUntil is the portable way, eight bytes a step; CopyUntil puts
// sixteen bytes a step in front of it where SSE2 is. Runs of text between
// escape sequences and colour codes are short, so one compare for sixteen
// bytes is what makes this pay. Both must stop at the same byte: the table
// test runs each against every stop byte at every offset.
template <typename Stop>
inline void CopyWordsUntil(const char*& src, const char* end, char*& dst) {
    while (end - src >= 8) {
        unsigned long long w;
        std::memcpy(&w, src, 8);
        std::memcpy(dst, &w, 8);
        if (const unsigned long long hit = Stop::Word(w) & 0x8080808080808080ULL) {
            src += __builtin_ctzll(hit) >> 3;
            dst += __builtin_ctzll(hit) >> 3;
            return;
        }
        src += 8;
        dst += 8;
    }
    // The lowest byte's flag is always exact, so the tail goes byte by byte.
    while (src < end && !(Stop::Word(static_cast<unsigned char>(*src)) & 0x80)) *dst++ = *src++;
}

// The same, with the bound of the sixteen-byte steps given: last16, the
// address of the last step's start (end - 16), worked out once by a caller
// that copies many runs up to one end.
template <typename Stop>
inline void CopyUntil(const char*& src, const char* end, [[maybe_unused]] std::uintptr_t last16, char*& dst) {
#ifdef TINT_SSE2_SCAN
    while (reinterpret_cast<std::uintptr_t>(src) <= last16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
        if (const auto hit = static_cast<unsigned>(Stop::Mask(v))) {
            src += __builtin_ctz(hit);
            dst += __builtin_ctz(hit);
            return;
        }
        src += 16;
        dst += 16;
    }
#endif
    CopyWordsUntil<Stop>(src, end, dst);
}

template <typename Stop>
inline void CopyUntil(const char*& src, const char* end, char*& dst) {
    CopyUntil<Stop>(src, end, reinterpret_cast<std::uintptr_t>(end) - 16, dst);
}

// A block of StopBlock bytes seen at once: the stops among them as bits,
// one a byte, the first byte lowest, each bit exact. Three ways, which
// give the same bits: the portable one, where Stop::Exact(w) flags, in the
// top bit of each byte of a little-endian word, exactly the bytes that
// stop (no byte flagged wrongly, unlike Stop::Word), and the flags of
// eight words are gathered; with SSE2, Stop::Mask of sixteen bytes at a
// time; and with AVX2, Stop::Mask256 of thirty-two, in the functions that
// run only where the processor has it (TINT_AVX2_SCAN, x86-64 with the
// SSE2 scans). ScanPath names them: a caller runs one, the best the
// machine has (BestScan) unless a test chooses another that it can run
// (CanScan), so that every way is tested on any machine that has it.
inline constexpr std::size_t StopBlock = 64;
enum class ScanPath : unsigned char { Words, Sse2, Avx2 };
#if defined(TINT_SSE2_SCAN) && defined(__x86_64__) && defined(__GNUC__)
#define TINT_AVX2_SCAN 1
#endif
inline bool CanScan(ScanPath p) {
#ifdef TINT_AVX2_SCAN
    if (p == ScanPath::Avx2) return static_cast<bool>(__builtin_cpu_supports("avx2"));
#endif
#ifdef TINT_SSE2_SCAN
    if (p == ScanPath::Sse2) return true;
#endif
    return p == ScanPath::Words;
}
inline ScanPath BestScan() {
    static const ScanPath best = CanScan(ScanPath::Avx2)   ? ScanPath::Avx2
                                 : CanScan(ScanPath::Sse2) ? ScanPath::Sse2
                                                           : ScanPath::Words;
    return best;
}

// The top bit of each byte of w, byte i to bit i.
inline unsigned WordTopBits(unsigned long long w) {
    return static_cast<unsigned>(((w & 0x8080808080808080ULL) >> 7) * 0x0102040810204080ULL >> 56);
}
template <typename Stop>
inline std::uint64_t BlockStopBitsWords(const char* src) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < StopBlock / 8; ++i) {
        unsigned long long w;
        std::memcpy(&w, src + 8 * i, 8);
        bits |= static_cast<std::uint64_t>(WordTopBits(Stop::Exact(w))) << (8 * i);
    }
    return bits;
}
#ifdef TINT_SSE2_SCAN
template <typename Stop>
inline std::uint64_t BlockStopBitsSse2(const char* src) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < StopBlock / 16; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16 * i));
        bits |= static_cast<std::uint64_t>(static_cast<unsigned>(Stop::Mask(v)) & 0xFFFFu) << (16 * i);
    }
    return bits;
}
#endif
#ifdef TINT_AVX2_SCAN
// Not always inlined: it can be inlined only into a function that runs
// with AVX2 too.
template <typename Stop>
[[gnu::target("avx2")]] inline std::uint64_t BlockStopBitsAvx2(const char* src) {
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 32));
    return static_cast<std::uint64_t>(static_cast<unsigned>(Stop::Mask256(lo))) |
           static_cast<std::uint64_t>(static_cast<unsigned>(Stop::Mask256(hi))) << 32;
}
#endif

// Thirty-two bytes from src to dst, whatever of them is wanted: a run of
// text copied with no branch on its length, the caller making room for
// the whole stores.
inline void Copy32(const char* src, char* dst) { std::memcpy(dst, src, 32); }

}  // namespace tint

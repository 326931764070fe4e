// The memo of --render: the effect of a short sequence seen before (a
// colour sequence or a cursor forward that gave no warning), found by its
// bytes, so that the drawing loop carries it out without reading it again.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tint {

// DrawMemoSize entries in sets of DrawMemoWays, one set chosen by the top
// DrawMemoBits bits of a key's hash.
inline constexpr unsigned DrawMemoBits = 9;
inline constexpr unsigned DrawMemoWays = 4;
inline constexpr unsigned DrawMemoShift = 64 - DrawMemoBits;
inline constexpr std::size_t DrawMemoSize = std::size_t{DrawMemoWays} << DrawMemoBits;
static_assert((~std::uint64_t{0} >> DrawMemoShift) == DrawMemoSize / DrawMemoWays - 1,
              "a hash shifted by DrawMemoShift picks one of DrawMemoSize / DrawMemoWays sets");

// Real art repeats a few dozen colour sequences and cursor forwards
// thousands of times. An entry (the newest or last found first in its
// set) is keyed by
// the sequence's bytes after the bracket (the final byte included, sixteen
// at most, the last eight in Key2), in one memo with iCE off and another
// with it on: the fields of the colour state it set, their values, and
// the columns it moves.
struct DrawMemo {
    std::uint64_t Key;   // EmptyMemo in a slot that holds none
    std::uint64_t Key2;  // 0 for a key of eight bytes or fewer
    std::uint16_t Assigned, Set;
    std::uint16_t Forward;  // for a cursor forward, the columns it moves
};

// No key is all ones: a key ends at its first byte with bit 6 or 7 set,
// and 0xFF is such a byte.
inline constexpr std::uint64_t EmptyMemo = ~std::uint64_t{0};

// The memos, too big for the stack: one set in the process, on the heap,
// made by the first rendering and used by each after it (one rendering
// runs at a time), with iCE off, then on.
struct RenderTables {
    DrawMemo Memos[2 * DrawMemoSize];
};

// The process's tables, made on the first call, their entries as the last
// rendering left them; throws std::bad_alloc when there is no memory for
// them, and tries again on the next call.
DrawMemo* ProcessMemos();

// Every entry of one memo (DrawMemoSize of them) empty. A rendering empties
// each memo when it first uses it, so that a screen that never turns iCE
// colour on or off touches the memory of one.
void EmptyMemos(DrawMemo* memo);

// The memo for iCE off or on.
inline DrawMemo* MemoFor(DrawMemo* memos, bool ice) { return memos + (ice ? DrawMemoSize : 0); }

// The memo's set for a key, DrawMemoWays entries from its first: the top
// bits of a multiplicative hash, as many as the memo has sets.
inline unsigned MemoSet(std::uint64_t key, std::uint64_t key2) {
    return DrawMemoWays * static_cast<unsigned>(((key ^ key2) * 0x9E3779B97F4A7C15ULL) >> DrawMemoShift);
}

// The set at m's last two entries, looked at only when its first two do
// not hold the key: the one that holds it moves to the front, so that the
// sequences a screen uses most stay where they are found at once. Returns
// it, or null.
[[gnu::noinline]] inline DrawMemo* InOlder(DrawMemo* m, std::uint64_t key, std::uint64_t key2) {
    for (unsigned k = 2; k < DrawMemoWays; ++k) {
        if (m[k].Key != key || m[k].Key2 != key2) continue;
        const DrawMemo found = m[k];
        std::copy_backward(m, m + k, m + k + 1);
        m[0] = found;
        return m;
    }
    return nullptr;
}

// The entry of the set at m that holds the key, or null: the first two are
// compared with no branch between.
inline DrawMemo* InSet(DrawMemo* m, std::uint64_t key, std::uint64_t key2) {
    const bool first = m[0].Key == key && m[0].Key2 == key2, second = m[1].Key == key && m[1].Key2 == key2;
    DrawMemo* const found = first ? m : m + 1;
    return first || second ? found : InOlder(m, key, key2);
}

// A new entry at the front of the set at m: the last of the set goes.
inline void Remember(DrawMemo* m, const DrawMemo& entry) {
    std::copy_backward(m, m + DrawMemoWays - 1, m + DrawMemoWays);
    m[0] = entry;
}

inline constexpr std::uint64_t MemoOnes = 0x0101010101010101ULL;

// The memo's entry for what stands after an ESC [ at p, or null when it
// holds none. The key is the bytes up to the first with bit 6 or 7 set
// (every final byte has one, no parameter byte has): a key in the memo
// ends in its final byte, with nothing but parameter bytes before it, so
// a match is that sequence; *length is then the whole sequence's. Eighteen
// bytes from p are in view.
[[gnu::always_inline]] inline const DrawMemo* FindMemo(DrawMemo* memo, const unsigned char* p, std::size_t* length) {
    std::uint64_t w;
    std::memcpy(&w, p + 2, 8);
    // Bit 6 moved up to bit 7 within each byte; what leaves a byte's top is masked off.
    std::uint64_t last = (w | w << 1) & (0x80 * MemoOnes);
    if (last != 0) {                                        // nearly every key: eight bytes or fewer
        const std::uint64_t key = w & (last ^ (last - 1));  // up to the first's bit 7
        // A key of sixteen has no final in its first eight: Key2 need not be looked at.
        DrawMemo* const m = memo + MemoSet(key, 0);
        // The second of the set unless the first holds it: one compare after.
        const DrawMemo* const found = m + static_cast<int>(m[0].Key != key);
        *length = 3 + (static_cast<unsigned>(__builtin_ctzll(last)) >> 3);
        return found->Key == key ? found : InOlder(m, key, 0);
    }
    std::uint64_t w2;  // the key goes on in the next eight bytes
    std::memcpy(&w2, p + 10, 8);
    last = (w2 | w2 << 1) & (0x80 * MemoOnes);
    if (last == 0) return nullptr;  // sixteen bytes and no final: longer than a key
    const std::uint64_t key2 = w2 & (last ^ (last - 1));
    *length = 11 + (static_cast<unsigned>(__builtin_ctzll(last)) >> 3);
    return InSet(memo + MemoSet(w, key2), w, key2);
}

// What a remembered sequence does: a colour sequence sets its fields of
// the colour state pen, a cursor forward (which sets none) moves from col
// in a row of cols, no further than its last column.
inline std::uint16_t PenAfter(const DrawMemo& m, std::uint16_t pen) {
    return static_cast<std::uint16_t>((pen & ~m.Assigned) | m.Set);
}
inline unsigned ColumnAfter(const DrawMemo& m, unsigned col, unsigned cols) {
    return std::min(col + m.Forward, cols - 1);
}

}  // namespace tint

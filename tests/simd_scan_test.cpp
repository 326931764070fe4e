// The scans that copy runs of text (CopyUntil, and CopyWordsUntil, its
// portable loop) checked against a plain statement of which bytes stop
// them: each stop byte at every offset of the first 32, so that it falls in
// the sixteen-byte steps, the eight-byte words and the byte-by-byte tail.
// A scan is a row: its Stop type and, written apart from it, its stop bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "blockscan.h"
#include "bytebuf.h"
#include "expand.h"
#include "scan.h"

namespace {

struct AtOrControlScan {
    using Stop = tint::AtOrControl;
    static bool Stops(unsigned char b) { return b == '@' || b <= '\r'; }  // at signs, and line ends and below
};

struct AtOrNonAsciiScan {
    using Stop = tint::AtOrNonAscii;
    static bool Stops(unsigned char b) { return b == '@' || b < 0x20 || b > 0x7E; }  // all but printable ASCII
};

template <typename Scan>
struct SimdScan : testing::Test {};
struct ControlScan {
    using Stop = tint::ControlBytes;
    static bool Stops(unsigned char b) { return b < 0x20; }
};
struct ControlOrHighScan {
    using Stop = tint::ControlOrHighBytes;
    static bool Stops(unsigned char b) { return b < 0x20 || b >= 0x80; }
};
using Scans = testing::Types<AtOrControlScan, AtOrNonAsciiScan, ControlScan, ControlOrHighScan>;
TYPED_TEST_SUITE(SimdScan, Scans);

using CopyFn = void (*)(const char*&, const char*, char*&);

// Where copy stops in text, and whether what it copied is the text's front.
template <typename Scan>
std::size_t StopsAt(CopyFn copy, const std::string& text) {
    std::vector<char> out(text.size() + 16);
    const char* src = text.data();
    char* dst = out.data();
    copy(src, text.data() + text.size(), dst);
    const auto n = static_cast<std::size_t>(src - text.data());
    EXPECT_EQ(static_cast<std::size_t>(dst - out.data()), n);
    EXPECT_EQ(std::string(out.data(), n), text.substr(0, n));
    return n;
}

TYPED_TEST(SimdScan, StopsAtEachStopByteAtEveryOffset) {
    using Stop = typename TypeParam::Stop;
    std::string plain;  // every byte that does not stop the copy
    std::vector<unsigned char> stops;
    for (int b = 0; b < 256; ++b) {
        if (TypeParam::Stops(static_cast<unsigned char>(b))) {
            stops.push_back(static_cast<unsigned char>(b));
        } else {
            plain += static_cast<char>(b);
        }
    }
    ASSERT_FALSE(stops.empty());
    const struct {
        const char* name;
        CopyFn copy;
    } copies[] = {{"CopyUntil", tint::CopyUntil<Stop>}, {"CopyWordsUntil", tint::CopyWordsUntil<Stop>}};
    for (const auto& c : copies) {
        for (const unsigned char s : stops) {
            for (std::size_t at = 0; at < 32; ++at) {
                // Plain bytes before the stop byte, a different run of them
                // at each offset, and after it more plain bytes and another
                // stop byte, which must not count.
                std::string text;
                for (std::size_t i = 0; i < at; ++i) text += plain[(s * 31 + at * 7 + i) % plain.size()];
                text += static_cast<char>(s);
                const std::string last = text;  // the stop byte is the text's last
                for (std::size_t i = 0; i < 40; ++i) text += plain[(s + at + i * 5) % plain.size()];
                text += static_cast<char>(stops[(s + at) % stops.size()]);
                EXPECT_EQ(StopsAt<TypeParam>(c.copy, text), at) << c.name << " stop byte " << int{s};
                EXPECT_EQ(StopsAt<TypeParam>(c.copy, last), at) << c.name << " stop byte " << int{s} << " last";
            }
        }
        // Without a stop byte everything is copied, whatever the length.
        for (std::size_t n = 0; n <= 48; ++n) {
            for (std::size_t from = 0; from < plain.size(); from += 37) {
                std::string text;
                for (std::size_t i = 0; i < n; ++i) text += plain[(from + i) % plain.size()];
                EXPECT_EQ(StopsAt<TypeParam>(c.copy, text), n) << c.name << " no stop byte, from " << from;
            }
        }
    }
}

// The stops of a 64-byte block, each way a machine may find them, as bits:
// every byte of the block set to a stop byte, or to one that is no stop, in
// turn, over a block of mixed bytes; and the bits of blocks at random.
// A way this machine cannot run is skipped, and says so.
std::uint64_t BlockStops(tint::ScanPath path, bool high, const char* block) {
    using Control = tint::ControlBytes;
    using High = tint::ControlOrHighBytes;
    switch (path) {
#ifdef TINT_AVX2_SCAN
    case tint::ScanPath::Avx2:
        return high ? tint::BlockStopBitsAvx2<High>(block) : tint::BlockStopBitsAvx2<Control>(block);
#endif
#ifdef TINT_SSE2_SCAN
    case tint::ScanPath::Sse2:
        return high ? tint::BlockStopBitsSse2<High>(block) : tint::BlockStopBitsSse2<Control>(block);
#endif
    default: return high ? tint::BlockStopBitsWords<High>(block) : tint::BlockStopBitsWords<Control>(block);
    }
}

struct BlockScan : testing::TestWithParam<tint::ScanPath> {};

TEST_P(BlockScan, FindsEachStopOfABlock) {
    if (!tint::CanScan(GetParam())) GTEST_SKIP() << "this machine cannot run this way of scanning";
    for (const bool high : {false, true}) {
        const auto stops = [high](unsigned char b) { return b < 0x20 || (high && b >= 0x80); };
        auto want = [&](const unsigned char* block) {
            std::uint64_t bits = 0;
            for (std::size_t i = 0; i < tint::StopBlock; ++i)
                if (stops(block[i])) bits |= std::uint64_t{1} << i;
            return bits;
        };
        unsigned char block[tint::StopBlock];
        for (int b = 0; b < 256; ++b) {
            for (std::size_t at = 0; at < tint::StopBlock; ++at) {
                for (std::size_t i = 0; i < tint::StopBlock; ++i)
                    block[i] = static_cast<unsigned char>(0x20 + (i * 7 + at) % 0x5F);
                block[at] = static_cast<unsigned char>(b);
                EXPECT_EQ(BlockStops(GetParam(), high, reinterpret_cast<const char*>(block)), want(block))
                    << "byte " << b << " at " << at << (high ? ", high bytes stop" : "");
            }
        }
        std::mt19937 rng(64);
        for (int round = 0; round < 2000; ++round) {
            for (unsigned char& b : block) b = static_cast<unsigned char>(rng() % 4 == 0 ? rng() % 0x40 : rng());
            EXPECT_EQ(BlockStops(GetParam(), high, reinterpret_cast<const char*>(block)), want(block))
                << "round " << round;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EachWay, BlockScan,
                         testing::Values(tint::ScanPath::Words, tint::ScanPath::Sse2, tint::ScanPath::Avx2),
                         [](const testing::TestParamInfo<tint::ScanPath>& info) {
                             return std::string(info.param == tint::ScanPath::Words  ? "Words"
                                                : info.param == tint::ScanPath::Sse2 ? "Sse2"
                                                                                     : "Avx2");
                         });

}  // namespace

// The page's stops and spaces, found 64 bytes at a time (BlockStops), each
// exact: every byte value at every offset among bytes of the other kind.
TEST(BlockScan, PageStopsAndSpacesAreExact) {
    const auto stop = [](unsigned b) {
        return b < 0x20 || b == '@' || b == 0x7F || b == 0x9E || b == 0xA9 || b == 0xF4 || b == 0xF5;
    };
    const auto space = [](unsigned b) { return b == ' ' || b == 0xFF; };
    for (unsigned b = 0; b < 256; ++b) {
        for (unsigned at = 0; at < tint::BlockSize; ++at) {
            // around it a byte that is neither, and one that is each
            for (const unsigned other : {'x', '@', ' '}) {
                std::string block(tint::BlockSize, static_cast<char>(other));
                block[at] = static_cast<char>(b);
                std::uint64_t stops = 0, spaces = 0;
                for (unsigned i = 0; i < tint::BlockSize; ++i) {
                    const auto c = static_cast<unsigned char>(block[i]);
                    stops |= std::uint64_t{stop(c)} << i;
                    spaces |= std::uint64_t{space(c)} << i;
                }
                EXPECT_EQ(tint::BlockStops<tint::PageStops>(block.data()), stops) << b << " at " << at;
                EXPECT_EQ(tint::BlockStops<tint::PageSpaces>(block.data()), spaces) << b << " at " << at;
            }
        }
    }
}

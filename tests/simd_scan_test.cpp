// The scans that copy runs of text (CopyUntil, and CopyWordsUntil, its
// portable loop) checked against a plain statement of which bytes stop
// them: each stop byte at every offset of the first 32, so that it falls in
// the sixteen-byte steps, the eight-byte words and the byte-by-byte tail.
// A scan is a row: its Stop type and, written apart from it, its stop bytes.
#include <gtest/gtest.h>

#include <cstdint>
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

// Throughput of the two translators on three kinds of text: plain prose,
// colour-dense art and cursor-heavy art.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "convert.h"
#include "expand.h"
#include "textfile.h"

namespace {

// Each benchmark builds its text through Screen before its timed loop, so making the input stays
// out of the figures. BM_Convert times ANSI text going through a converter; BM_Expand converts the
// same text first and times the way back. The fixed seed gives both the same input for a given
// kind.
std::string Screen(int kind) {
    std::mt19937 rng(42);
    std::string s;
    while (s.size() < (1u << 20)) {
        for (int col = 0; col < 80;) {
            switch (kind) {
            case 0:
                s += "the quick brown fox ";
                col += 20;
                break;
            case 1:
                s += "\x1b[" + std::to_string(rng() % 2) + ";3" + std::to_string(rng() % 8) + "m\xDB\xDC";
                col += 2;
                break;
            default:
                s += "\x1b[" + std::to_string(1 + rng() % 20) + "C\xB1";
                // Ten columns stand for a jump of 1 to 20 and its glyph, so a line holds eight
                // jumps whatever its real width.
                col += 10;
                break;
            }
        }
        s += "\n";
    }
    return s;
}

void BM_Convert(benchmark::State& state) {
    const std::string text = Screen(static_cast<int>(state.range(0)));
    tint::Converter c;
    for (auto _ : state) {
        tint::StartConversion(c);
        tint::Feed(c, text, [](std::string_view, std::string_view) {});
        benchmark::DoNotOptimize(c.Pend.Out.Data);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// range(1): 0 writes the bytes as they are, 1 each as its character in UTF-8
void BM_Expand(benchmark::State& state) {
    const std::string display = tint::ConvertText(Screen(static_cast<int>(state.range(0)))).Display;
    const auto enc = state.range(1) != 0 ? tint::Encoding::Utf8 : tint::Encoding::Cp437;
    tint::ByteBuf out;
    for (auto _ : state) {
        // Zeroing Size alone keeps Data and Cap, so later rounds can reuse the storage.
        out.Size = 0;
        tint::ExpandText(display, out, tint::Route::Fast, enc);
        benchmark::DoNotOptimize(out.Data);
    }
    // The rate counts bytes of display text, not of the ANSI text it came from.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * display.size()));
}

}  // namespace

// 0 plain text, 1 colour-dense, 2 cursor-heavy
BENCHMARK(BM_Convert)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_Expand)->ArgsProduct({{0, 1, 2}, {0, 1}});
BENCHMARK_MAIN();

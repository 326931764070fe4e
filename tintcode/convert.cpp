#include "convert.h"

#include "display.h"
#include "textfile.h"

namespace tint {

void StartConversion(Converter& c) {
    c.Color = DefaultColor;
    c.Line = 1;
    c.EOL = true;
    c.Out.Size = 0;
    c.Pending = 0;
    c.Warnings.clear();
}

void ConvertLine(Converter& c, std::string_view line) {
    c.EOL = true;
    const char* const text = line.data();
    const std::size_t end = line.size();
    std::size_t Src = 0;
    while (Src < end) {
        // Room for the rest of the line copied as it is, or for one step.
        Reserve(c.Out, end - Src + MaxStepOutput);
        const auto ch = static_cast<unsigned char>(text[Src]);
        if (ch >= 0x20) {
            // A run of printable bytes, the upper half included, goes over whole.
            const std::size_t run = CopyUntil(text + Src, text + end, c.Out.Data + c.Out.Size,
                                              [](unsigned long long w) { return (w - 0x2020202020202020ULL) & ~w; });
            c.Out.Size += run;
            Src += run;
            continue;
        }
        switch (ch) {
        case 0x1B:
            if (At(line, Src + 1) == '[') {
                Src = EscSeq(c, line, Src);
                break;
            }
            // An ESC that opens no sequence is a control byte like any other.
            // (Two calls, not a fall-through: with one shared call GCC lays
            // out the scanner so that it costs 5% more instructions.)
            Src = CtrlCode(c, line, Src);
            break;
        default: Src = CtrlCode(c, line, Src); break;
        }
    }
    if (c.EOL) {
        WritePending(c);
        ++c.Line;
    }
}

void EndConversion(Converter& c) { WritePending(c); }

Conversion ConvertText(std::string_view text) {
    Converter c;
    StartConversion(c);
    while (!text.empty()) ConvertLine(c, NextLine(text));
    EndConversion(c);
    return {std::string(View(c.Out)), c.Warnings};
}

}  // namespace tint

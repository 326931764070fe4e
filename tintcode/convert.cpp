#include "convert.h"

#include "display.h"
#include "textfile.h"

namespace tint {

void StartConversion(Converter& c) {
    c.Color = DefaultColor;
    c.Line = 1;
    c.EOL = true;
    c.Out.clear();
    c.Pending = 0;
    c.Warnings.clear();
}

void AppendColorCode(Converter& c) {
    char code[ColorCodeSize];
    FormatColorCode(c.Color, code);
    c.Out.append(code, ColorCodeSize);
}

void ConvertLine(Converter& c, std::string_view line) {
    c.EOL = true;
    const char* const text = line.data();
    const std::size_t end = line.size();
    std::size_t Src = 0;
    while (Src < end) {
        const auto ch = static_cast<unsigned char>(text[Src]);
        if (ch >= 0x20) {
            // A run of printable bytes, the upper half included, goes over whole.
            std::size_t run = Src + 1;
            while (run < end && static_cast<unsigned char>(text[run]) >= 0x20) ++run;
            c.Out.append(text + Src, run - Src);
            Src = run;
            continue;
        }
        switch (ch) {
        case 0x1B:
            if (At(line, Src + 1) == '[') {
                Src = EscSeq(c, line, Src);
                break;
            }
            Src = CtrlCode(c, line, Src);
            break;
        default:
            Src = CtrlCode(c, line, Src);
            break;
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
    return {c.Out, c.Warnings};
}

}  // namespace tint

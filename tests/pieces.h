// The translators fed in pieces of a given size, the way a program reading
// in small blocks would feed them, for checking that where the input is
// cut makes no difference.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "convert.h"
#include "expand.h"
#include "warnings.h"

// How a test feeds the converter. Output limits of 0 leave the
// converter's own; reference sends every byte through the byte-by-byte
// scanner.
struct Feeding {
    std::size_t OutHighWater = 0, MsgHighWater = 0;
    bool Reference = false;
    bool Utf8 = false;
    bool Glyphs = false;
};

// Converts text fed to the scanner piece bytes at a time, taking the output
// after every call.
inline tint::Conversion ConvertInPieces(std::string_view text, std::size_t piece, const Feeding& how = {}) {
    tint::Converter c;
    tint::StartConversion(c, how.Utf8, how.Glyphs);
    if (how.OutHighWater) c.OutHighWater = how.OutHighWater;
    if (how.MsgHighWater) c.MsgHighWater = how.MsgHighWater;
    c.ReferenceOnly = how.Reference;
    tint::Conversion got;
    auto take = [&got](std::string_view d, std::string_view w) {
        got.Display += d;
        tint::AppendLines(got.Warnings, w);
    };
    for (std::size_t at = 0; at < text.size(); at += piece) tint::Feed(c, text.substr(at, piece), take);
    tint::EndConversion(c);
    tint::TakeOutput(c, take);
    return got;
}

// Expands text fed piece bytes at a time.
inline std::string ExpandInPieces(std::string_view text, std::size_t piece,
                                  tint::Encoding enc = tint::Encoding::Cp437) {
    tint::Expander e;
    tint::StartExpansion(e, tint::Route::Fast, enc);
    tint::ByteBuf out;
    for (std::size_t at = 0; at < text.size(); at += piece) tint::ExpandBlock(e, text.substr(at, piece), out);
    tint::EndExpansion(e, out);
    return std::string(tint::View(out));
}

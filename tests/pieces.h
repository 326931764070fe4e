// The translators fed in pieces of a given size, the way a program reading
// in small blocks would feed them, for checking that where the input is
// cut makes no difference.
#pragma once

#include <string>
#include <string_view>

#include "convert.h"
#include "expand.h"

// Converts text fed to the scanner piece bytes at a time, taking the output
// after every call. Output limits of 0 leave the converter's own.
inline tint::Conversion ConvertInPieces(std::string_view text, std::size_t piece, std::size_t outHighWater = 0,
                                        std::size_t msgHighWater = 0) {
    tint::Converter c;
    tint::StartConversion(c);
    if (outHighWater) c.OutHighWater = outHighWater;
    if (msgHighWater) c.MsgHighWater = msgHighWater;
    tint::Conversion got;
    auto take = [&got](std::string_view d, std::string_view w) {
        got.Display += d;
        got.Warnings += w;
    };
    for (std::size_t at = 0; at < text.size(); at += piece) {
        std::string_view in = text.substr(at, piece);
        while (!in.empty()) {
            in.remove_prefix(tint::ConvertBlock(c, in));
            tint::TakeOutput(c, take);
        }
    }
    tint::EndConversion(c);
    tint::TakeOutput(c, take);
    return got;
}

// Expands text fed piece bytes at a time.
inline std::string ExpandInPieces(std::string_view text, std::size_t piece) {
    tint::Expander e;
    tint::StartExpansion(e);
    tint::ByteBuf out;
    for (std::size_t at = 0; at < text.size(); at += piece) tint::ExpandBlock(e, text.substr(at, piece), out);
    tint::EndExpansion(e, out);
    return std::string(tint::View(out));
}

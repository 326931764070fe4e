// The drawing translator fed in pieces of a given size, for checking that
// where the input is cut makes no difference.
#pragma once

#include <string>
#include <string_view>

#include "render.h"
#include "warnings.h"

// Draws text fed piece bytes at a time, taking the output after every call.
// Output limits of 0 leave the renderer's own. reference: no fast path.
inline tint::Conversion RenderInPieces(std::string_view text, std::size_t piece, const tint::ConvertOptions& opts = {},
                                       std::size_t outHighWater = 0, std::size_t msgHighWater = 0,
                                       bool reference = false) {
    tint::Renderer r;
    tint::StartRender(r, opts);
    r.ReferenceOnly = reference;
    if (outHighWater) r.OutHighWater = outHighWater;
    if (msgHighWater) r.MsgHighWater = msgHighWater;
    tint::Conversion got;
    auto take = [&got](std::string_view d, std::string_view w) {
        got.Display += d;
        tint::AppendLines(got.Warnings, w);
    };
    for (std::size_t at = 0; at < text.size(); at += piece) {
        std::string_view in = text.substr(at, piece);
        while (!in.empty()) {
            in.remove_prefix(tint::RenderBlock(r, in));
            tint::TakeRendered(r, take);
        }
    }
    while (!tint::EndRender(r)) tint::TakeRendered(r, take);
    tint::TakeRendered(r, take);
    return got;
}

// The choice between the two conversions, for the program, the tests and
// the fuzzers alike.
#include "conversions.h"

#include "convert.h"
#include "render.h"
#include "textfile.h"

namespace tint {

ReadStatus ConvertStream(TextReader& src, TextWriter& display, MessageSink& messages, const ConvertOptions& opts) {
    return opts.Render ? RenderStream(src, display, messages, opts) : FollowStream(src, display, messages, opts);
}

}  // namespace tint

// The messages of a conversion, counted and passed on.
#include "conversion.h"

#include "textfile.h"

namespace tint {

void PutMessages(MessageSink& m, std::string_view lines) {
    // With no prefix the whole run goes out in one write, and the loop below then only counts.
    if (!m.Quiet && m.Prefix.empty()) WriteRaw(*m.Out, lines);
    const bool apart = !m.Quiet && !m.Prefix.empty();
    while (!lines.empty()) {
        const std::size_t end = lines.find(LF);
        // A last piece without a line feed still counts; end + 1 would wrap to 0 there and the
        // loop never finish.
        const std::string_view line = lines.substr(0, end == std::string_view::npos ? lines.size() : end + 1);
        ++m.Lines;
        if (apart) {
            WriteRaw(*m.Out, m.Prefix);
            WriteRaw(*m.Out, line);
        }
        lines.remove_prefix(line.size());
    }
}

}  // namespace tint

// The messages of a conversion, counted and passed on.
#include "conversion.h"

#include <string>

#include "textfile.h"
#include "warnings.h"

namespace tint {

// A line's text, without its line end.
static std::string_view TextOf(std::string_view line) {
    if (line.ends_with(LF)) line.remove_suffix(1);
    if (line.ends_with(CR)) line.remove_suffix(1);
    return line;
}

void EndMessages(MessageSink& m) {
    for (const CountedWarning& w : m.Counted) {
        WriteRaw(*m.Out, m.Prefix);
        if (w.Times == 1) {
            WriteRaw(*m.Out, w.Line);
            continue;
        }
        WriteRaw(*m.Out, TextOf(w.Line));
        WriteRaw(*m.Out, " (" + std::to_string(w.Times) + " times)");
        WriteRaw(*m.Out, LineEnd);
    }
    m.Seen.clear();
    m.Counted.clear();
}

void PutMessages(MessageSink& m, std::string_view lines) {
    if (!m.Quiet && m.Prefix.empty()) WriteRaw(*m.Out, lines);
    while (!lines.empty()) {
        const std::size_t end = lines.find(LF);
        const std::string_view line = lines.substr(0, end == std::string_view::npos ? lines.size() : end + 1);
        lines.remove_prefix(line.size());
        ++m.Lines;
        if (IsHint(TextOf(line))) {
            if (m.Prefix.empty() && !m.Quiet) continue;  // written with the rest
            EndMessages(m);                              // the warnings come first
            WriteRaw(*m.Out, m.Prefix);
            WriteRaw(*m.Out, line);
        } else if (!m.Quiet && !m.Prefix.empty()) {
            if (const auto it = m.Seen.find(line); it != m.Seen.end()) {
                ++it->second->Times;
            } else {
                // So many kinds (characters without a CP437 byte, each its
                // own) are written as they stand, and counting starts again:
                // the memory stays small whatever the screen.
                if (m.Counted.size() >= MostCounted) EndMessages(m);
                CountedWarning& w = m.Counted.emplace_back(CountedWarning{std::string(line), 1});
                m.Seen.emplace(w.Line, &w);
            }
        }
    }
}

}  // namespace tint

// The messages of a conversion, counted and passed on.
#include "conversion.h"

#include <string>

#include "textfile.h"
#include "warnings.h"

namespace tint {

// A message's line: the prefix, its text, what follows it, and the line
// end of a text file.
static void PutLine(MessageSink& m, std::string_view text, std::string_view after = {}) {
    ByteBuf& b = m.Formatted;
    Reserve(b, m.Prefix.size() + text.size() + after.size() + LineEndSize);
    if (!m.Prefix.empty()) Put(b, m.Prefix.data(), m.Prefix.size());
    Put(b, text.data(), text.size());
    if (!after.empty()) Put(b, after.data(), after.size());
    Put(b, LineEnd);
}

static void WriteLines(MessageSink& m) {
    WriteRaw(*m.Out, View(m.Formatted));
    m.Formatted.Size = 0;
}

void EndMessages(MessageSink& m) {
    for (const CountedWarning& w : m.Counted)
        PutLine(m, w.Text, w.Times == 1 ? std::string() : " (" + std::to_string(w.Times) + " times)");
    WriteLines(m);
    m.Seen.clear();
    m.Counted.clear();
}

void PutMessages(MessageSink& m, std::string_view msgs) {
    for (Message msg; NextMessage(msgs, msg);) {
        ++m.Lines;
        if (msg.Kind == MessageKind::Hint) {
            ++m.Hints;
            EndMessages(m);  // the warnings come first
            PutLine(m, msg.Text);
        } else if (m.Quiet) {
            continue;
        } else if (m.Prefix.empty()) {
            PutLine(m, msg.Text);
        } else if (const auto it = m.Seen.find(msg.Text); it != m.Seen.end()) {
            ++it->second->Times;
        } else {
            // So many kinds (characters without a CP437 byte, each its
            // own) are written as they stand, and counting starts again:
            // the memory stays small whatever the screen.
            if (m.Counted.size() >= MostCounted) EndMessages(m);
            CountedWarning& w = m.Counted.emplace_back(CountedWarning{std::string(msg.Text), 1});
            m.Seen.emplace(w.Text, &w);
        }
    }
    WriteLines(m);
}

}  // namespace tint

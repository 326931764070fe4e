// tintcode's messages, buffered under the CR LF rule, and the lines of one
// file's messages.
#include "messages.h"

#include "system.h"

namespace tint {

TextWriter MessageOut(StdOut, BlockBytes{4096});
std::string SrcShown;

void Say(std::string_view text) { WriteText(MessageOut, text); }

void SayNow(std::string_view text) {
    if (!WriteNow(MessageOut.FdNum, text)) {
        // lost, as any message into a closed pipe is
    }
}

void SayLines(const FileLines& lines) {
    for (std::string_view text = lines.Text; !text.empty();) {
        const std::size_t lf = text.find('\n');
        const std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
        Say(lines.Prefix);
        Say(text.substr(0, end));
        text.remove_prefix(end);
    }
}

void SayFailure(std::string_view prefix, const std::string& message, const Failure& why) {
    SayLines({.Prefix = prefix, .Text = message + "\n" + Reason(why) + "\n"});
}

}  // namespace tint

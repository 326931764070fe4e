// tintcode's messages, buffered under the CR LF rule, and the lines of one
// file's messages.
#include "messages.h"

#include "system.h"

namespace tint {

TextWriter MessageOut(StdOut, 4096);
std::string SrcShown;

void Say(std::string_view text) { WriteText(MessageOut, text); }

void SayNow(std::string_view text) {
    if (!WriteNow(MessageOut.FdNum, text)) {
        // lost, as any message into a closed pipe is
    }
}

void SayLines(std::string_view prefix, std::string_view lines) {
    while (!lines.empty()) {
        const std::size_t lf = lines.find('\n');
        const std::size_t end = lf == std::string_view::npos ? lines.size() : lf + 1;
        Say(prefix);
        Say(lines.substr(0, end));
        lines.remove_prefix(end);
    }
}

void SayFailure(std::string_view prefix, const std::string& message, const Failure& why) {
    SayLines(prefix, message + "\n" + Reason(why) + "\n");
}

}  // namespace tint

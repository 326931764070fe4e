// tintcode's messages, buffered under the CR LF rule, and the lines of one
// file's messages.
#include "messages.h"

#include <unistd.h>

namespace tint {

TextWriter Out(STDOUT_FILENO, 4096);
std::string SrcShown;

void Say(std::string_view text) { WriteText(Out, text); }

void SayNow(std::string_view text) {
    if (write(Out.FdNum, text.data(), text.size()) < 0) {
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

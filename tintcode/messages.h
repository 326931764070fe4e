// tintcode's messages: where they go, and the lines of one file's messages
// with its prefix.
#pragma once

#include <new>
#include <string>
#include <string_view>

#include "exitstatus.h"
#include "filename.h"
#include "textfile.h"

namespace tint {

// The messages: standard output, or standard error when the display file
// goes to standard output. Under the same CR LF rule as files.
extern TextWriter MessageOut;
// The source being converted, in its shown form. It outlives the run's
// locals: the out-of-memory message names it after they are gone.
extern std::string SrcShown;

void Say(std::string_view text);
// Writes straight to the messages' descriptor, for when there is no memory
// left to buffer with.
void SayNow(std::string_view text);
// The messages of one file: each line of Text after Prefix, the source's
// name and ": " when a run converts several files.
struct FileLines {
    std::string_view Prefix, Text;
};
void SayLines(const FileLines& lines);
// A file that could not be opened, read or written: the message, then why.
void SayFailure(std::string_view prefix, const std::string& message, const Failure& why);

// Gives what convert gives, unless memory runs out on the way: then what
// convert held is freed by the time it is caught here (its buffers, its
// temporary file), the messages so far go out, and the line that says so
// goes straight out after them (buffering it could ask for memory again):
// prefix, "not enough memory to convert ", the name that name() gives
// then; and the result is CodeExit::NoMemory. The one place where
// tintcode catches running out of memory: around the whole run, and
// around each screen of --each, so that the rest may still fit.
template <typename Convert, typename Name>
auto IfMemoryLasts(std::string_view prefix, Convert convert, Name name) -> decltype(convert()) {
    try {
        return convert();
    } catch (const std::bad_alloc&) {
        FlushText(MessageOut);
        for (const std::string_view part :
             {prefix, std::string_view("not enough memory to convert "), name(), std::string_view("\r\n")})
            SayNow(part);
        return decltype(convert()){CodeExit::NoMemory};
    }
}

}  // namespace tint

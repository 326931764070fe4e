// tintcode's messages: where they go, and the lines of one file's messages
// with its prefix.
#pragma once

#include <string>
#include <string_view>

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
// The messages of one file: each line after prefix, the source's name and
// ": " when a run converts several files.
void SayLines(std::string_view prefix, std::string_view lines);
// A file that could not be opened, read or written: the message, then why.
void SayFailure(std::string_view prefix, const std::string& message, const Failure& why);

}  // namespace tint

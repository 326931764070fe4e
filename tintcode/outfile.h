// The display file is written so that a failed or killed run never harms
// the one already there: the new text goes to a temporary file beside it,
// which replaces it only once it is complete.
#pragma once

#include <string>

namespace tint {

struct OutFile {
    std::string Target;  // the file replaced: a symbolic link followed to its end
    std::string Tmp;     // the temporary file, or empty when writing in place
    int Fd = -1;
};

// Opens path for writing. An existing file that is not a regular file (a
// device, a pipe) is written in place. False when the file cannot be
// written or its folder cannot take the temporary file.
bool OpenOutFile(OutFile& d, const std::string& path);

// Closes the file and puts it in place; false, with nothing changed, when
// that fails.
bool CommitOutFile(OutFile& d);

// Closes the file and removes the temporary file, leaving the old one.
void DiscardOutFile(OutFile& d);

}  // namespace tint

// The display file is written so that a failed or killed run never harms
// the one already there: the new text goes to a temporary file beside it,
// which replaces it only once it is complete.
#pragma once

#include <sys/types.h>
#include <string>

namespace tint {

// Owns the open display file: dropping it closes the descriptor and removes
// the temporary file unless it was committed, so every way out of a run,
// an exception included, leaves the old display file as it was.
struct OutFile {
    std::string Target;  // the file replaced: symbolic links followed to their end
    std::string Tmp;     // the temporary file until it is committed; empty when writing in place
    int Fd = -1;
    // What the file put in place gets: the replaced file's mode, owner and
    // group, or a new file's mode.
    mode_t Mode = 0;
    bool Replaces = false;
    uid_t Uid = 0;
    gid_t Gid = 0;

    OutFile() = default;
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;
    ~OutFile();
};

// Opens path for writing. A destination that is not a regular file once its
// links are followed (a device, a pipe, a terminal) is written in place.
// False, with nothing changed, when the file cannot be written, its folder
// cannot take the temporary file, or its links cannot be followed: a loop,
// a chain longer than the system follows, or a link in a sticky,
// world-writable folder that belongs to neither the user nor the folder's
// owner (a link the kernel's symlink protection refuses too).
bool OpenOutFile(OutFile& d, const std::string& path);

// Closes the file and puts it in place; false, with nothing changed, when
// that fails.
bool CommitOutFile(OutFile& d);

// From here on SIGINT, SIGTERM, SIGHUP and SIGQUIT first remove the
// temporary file of the open OutFile, then end the program as they would
// have. A signal ignored at start (nohup, a background job) stays ignored.
void RemoveTmpOnSignals();

}  // namespace tint

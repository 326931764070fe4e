// The display file is written so that a failed or killed run never harms
// the one already there: the new text goes to a temporary file beside it,
// which replaces it only once it is complete.
#pragma once

#include <sys/types.h>
#include <string>
#include <string_view>

#include "descriptor.h"
#include "lookup.h"
#include "textfile.h"

namespace tint {

// Owns the open display file: dropping it closes the descriptor and removes
// the temporary file unless it was committed, so every way out of a run,
// an exception included, leaves the old display file as it was.
struct OutFile {
    // The file replaced, its links followed to their end: its folder, opened
    // once, in which every later step is taken by name.
    Place Where;
    std::string Tmp;  // the temporary file's name in Where.Dir until it is committed; empty when writing in place
    Fd File;
    // What a replacing file gets: the replaced file's mode, owner and group.
    mode_t Mode = 0;
    bool Replaces = false;
    // The replaced file has other hard links and lies in a folder others
    // may write to: the entry may be someone's link to a file of the user's
    // that they may write, so its mode, owner and ACL are not kept, nor is
    // it left as it is; the new file is made as a new display file is.
    bool AsNew = false;
    uid_t Uid = 0;
    gid_t Gid = 0;
    // The replaced file's access ACL, as its extended attribute holds it;
    // HasAcl false when it had none or its file system keeps none.
    std::string Acl;
    bool HasAcl = false;
    // The replaced file opened for reading too, where it may be read, and
    // what is written compared with it: a display file that comes out the
    // same is left as it is.
    Fd Old;
    SameCheck Same;
    bool IsSource = false;  // the open failed because the file is the source
    Failure Failed;         // why the open or the commit failed, unless IsSource

    OutFile() = default;
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;
    ~OutFile();
};

// Opens the display file that typed and upper name (see FindFile; ext:
// whether the extension was typed) for writing, source being the open source
// file. False, with nothing changed, when the lookup is refused, the file
// cannot be written, belongs to another user where it may not be replaced,
// would be made beside another that differs from it only in case, or is
// the source (IsSource then set), its last part is longer than its file
// system allows a name, or its folder cannot take the temporary file;
// Failed then says why.
//
// A destination that is not a regular file once its links are followed (a
// device, a pipe, a terminal) is written in place. So is one whose links
// lead into the program's own descriptors (/dev/stdout, /dev/fd/N): one is
// written itself, at its offset, and refused when it is closed, not open
// for writing, or the source. Another process's (/proc/PID/fd/N), or any
// other link of /proc, is refused.
// how says how the name's backslashes are read (see FindFile).
bool OpenOutFile(OutFile& d, std::string_view typed, std::string_view upper, Extension ext, int source,
                 Backslashes how = Backslashes::Either);

// Closes the file and puts it in place; false, with nothing changed and
// Failed saying why, when that fails. When what was written (through a
// writer whose Same is &d.Same) is the replaced file's text byte for byte,
// that file is left as it is, its time, owner and links with it, and the
// temporary file removed.
bool CommitOutFile(OutFile& d);

// From here on every signal whose default action ends the process first
// removes the temporary file of the open OutFile, then ends the program as
// it would have: all of them but SIGKILL, which cannot be caught, the
// C library's own below SIGRTMIN, which it lets no program catch, and
// SIGPIPE and SIGXFSZ, which main decides on; the crash signals, on an
// alternate stack, outside sanitizer builds only. A signal ignored at start
// (nohup, a background job) stays ignored.
void RemoveTmpOnSignals();

}  // namespace tint

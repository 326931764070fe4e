// The POSIX room's structs: what a lookup learnt of the place a name leads
// to, the display file being written, and a mask of signals.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <string>

namespace tint {

// Where a name leads: the folder that holds the file, opened once, and the
// file's entry in it.
struct Place {
    Fd Dir;               // the folder (O_PATH); every later step is taken inside it
    std::string Name;     // the entry in Dir: as found, or the name a new file takes
    bool Exists = false;  // Name was found in Dir, and St is what it was
    struct stat St = {};
    Fd Entry;  // the entry itself, opened without following it (O_PATH)
    // Name is a link in a folder of /proc, such as a process's descriptor:
    // only the kernel can follow it, its text being no file's name.
    bool OnProc = false;
    // Nothing was found, and an entry whose name differs from Name only in
    // case was passed over: a new file must not be made beside it.
    bool Clash = false;
    // The entry was found by its name as typed, every byte of it typed.
    bool Typed = false;
    // The lookup went beneath a folder of another user in a folder others
    // may write to: only the user's and root's entries were used there.
    bool Beneath = false;
    bool SharedLink = false;  // a link in a folder others may write to was followed
    // The name has backslashes, and they were read as bytes of its parts'
    // names, not as ends of folder parts.
    bool Literal = false;
    Failure Failed;  // why Clash, or a refusal the walk made in words
};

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

    OutFile() = default;
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;
    ~OutFile();
};

// The signals blocked while a tidy function's state changes.
struct EventMask {
    sigset_t Saved;
};

}  // namespace tint

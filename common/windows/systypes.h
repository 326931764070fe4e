// The Windows room's structs: what a lookup learnt of the place a name
// leads to, the display file being written, and the events held off.
#pragma once

#include <string>

namespace tint {

// Where a name leads. Windows' file systems ignore case themselves, so the
// name typed finds the file, its links followed by the system.
struct Place {
    std::wstring Long;  // the whole name in the \\?\ form, for the wide calls
    // The last part: an existing file's as its folder holds it (or the end
    // of the link that led there), a new file's in capitals.
    std::string Name;
    bool Exists = false;  // the system found it, and Attributes are its
    unsigned long Attributes = 0;
    bool Clash = false;    // never: no entry is passed over for its case
    bool Typed = false;    // found by its name as typed, no extension added
    bool Literal = false;  // never: both '/' and '\' end folder parts
    Failure Failed;        // why Clash: never set
};

// Owns the open display file: dropping it closes the file and removes the
// temporary file unless it was committed, so every way out of a run, an
// exception included, leaves the old display file as it was.
struct OutFile {
    Place Where;      // the display file, its links followed
    std::string Tmp;  // the temporary file's name (UTF-8) until it is committed; empty when writing in place
    std::wstring TmpLong;
    Fd File;
    bool Replaces = false;
    unsigned long Attributes = 0;  // the replaced file's, which the new one gets
    // The replaced file opened for reading too, and what is written
    // compared with it: a display file that comes out the same is left as
    // it is.
    Fd Old;
    SameCheck Same;

    OutFile() = default;
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;
    ~OutFile();
};

// The events held off while a tidy function's state changes: a console
// event's handler waits until they are let through.
struct EventMask {
    bool Held = false;
};

}  // namespace tint

// What tintcode's two forms share, the one-file form and --each: the
// command line read and one file converted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "conversion.h"
#include "exitstatus.h"
#include "messages.h"
#include "names.h"
#include "system.h"
#include "textfile.h"

namespace tint {

// What the command line asks for.
struct CommandLine {
    enum { Convert, Help, Version } Action = Convert;
    std::string Error;  // a usage error's message; empty when the line is good
    ConvertOptions Opts;
    bool Each = false;        // --each: every name is a source
    bool Quiet = false;       // --quiet
    bool Raw = false;         // a display file on a terminal goes unguarded
    bool WholeNames = false;  // --whole-names: see DisplayName
    std::string_view To;      // --to DIR; empty when not given
    std::vector<std::string_view> Names;
};

// How the command line names display files.
inline Naming NamingOf(const CommandLine& cl) { return cl.WholeNames ? Naming::Whole : Naming::Short; }

// One file to convert: its names as typed (default extensions added), and
// the display file's as shown, upper-cased (SrcName gives the source's);
// - as it is.
struct FileJob {
    std::string SrcTyped;
    std::string DstTyped, DstFile;
    // Only the bytes typed count as typed: not an extension added or
    // swapped, nor a name a folder's listing gave.
    Extension SrcExt = Extension::Added, DstExt = Extension::Added;
    // The display file's name is the source's, its extension swapped: its
    // backslashes are read as the source's were.
    bool DstBeside = false;
    // Otherwise, how they are read (a folder destination's, as its lookup
    // read them); DstTyped then names the file as that lookup found it,
    // DstFile as typed.
    Backslashes DstHow = Backslashes::Either;
    std::string Prefix;        // before each of the file's message lines
    bool KeepScreens = false;  // an existing display file named as a screen is not replaced
    // A source listed from a folder others may write to: the file listed,
    // which the file opened must be.
    bool Listed = false;
    FileId Id;
};

// The source's name as messages show it and the same-name check compares
// it: upper-cased; - as it is.
inline std::string SrcName(const FileJob& j) { return UpperName(j.SrcTyped); }

// What became of a file.
struct FileResult {
    int Status = CodeExit::Success;
    bool Warned = false;
    bool Hinted = false;
};

// Converts one file, as the one-file form and --each alike do: opens the
// source, then the display file, converts and puts the display file in
// place, and says what happened. closed: the standard descriptors found
// closed at the start.
FileResult ConvertFile(const FileJob& j, const CommandLine& cl, unsigned closed);

}  // namespace tint

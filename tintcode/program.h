// What tintcode's two forms share, the one-file form and --each: the
// command line read, the messages, names of files and folders, one file converted.
#pragma once

#include <sys/types.h>
#include <string>
#include <string_view>
#include <vector>

#include "conversion.h"
#include "exitstatus.h"
#include "filename.h"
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

// The messages: standard output, or standard error when the display file
// goes to standard output. Under the same CR LF rule as files.
extern TextWriter Out;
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

// The name that stands for standard input or output.
inline bool IsDash(std::string_view name) { return name == "-"; }
// The last part of a name, after its last '/'.
std::string_view LastPart(std::string_view name);
// Whether the last part of a name has a screen file's extension, which a
// display file never replaces and a folder's listing takes.
bool IsScreenName(std::string_view name);
// Whether the name, as typed, is a folder: it ends in '/', or it is one.
bool NamesAFolder(std::string_view name);
// What a folder is opened for: to read its screens; to make display files
// in it, named as a folder (--to DIR, a name ending in '/'); or to make
// them in it, named by a name that happens to be a folder's.
enum class FolderUse { Read, Write, WriteIfFolder };
// Opens the folder a name stands for, found the usual way, to read; -1,
// with why, when there is no such folder. For writing, only a folder that
// no other user can have put there: not beneath another user's folder in
// a folder others may write to ("it belongs to another user"), nor
// another user's entry in one, which a name that happens to be a folder's
// does not take for one ("Is a directory", as a shell's > says).
// folder, when given, is set to where display files made in it are looked
// up (see FolderLookup).
struct FolderLookup;
int OpenFolder(std::string_view name, Failure& why, FolderUse use = FolderUse::Read, FolderLookup* folder = nullptr);

// A folder named for display files (--to DIR, a folder destination) as its
// lookup found it: its name with every backslash that ended a folder part
// made a slash, and how the rest are read in the display files' names, so
// that they are looked up in that folder and no other.
struct FolderLookup {
    std::string Name;
    Backslashes How = Backslashes::Either;
};
// How a display file's name is made from its screen's: from the first
// full stop of the last part on replaced by .BBS (the board's 8.3 names),
// or Whole: only a last suffix that is a screen's (.ANS, .SCR, .ASC, .ICE,
// any case) replaced, else .BBS added, so that ANSI-TUT.002 and
// ANSI-TUT.003 make two display files.
enum class Naming : unsigned char { Short, Whole };
// The display file's name beside the source src.
std::string DisplayName(std::string_view src, Naming how);
inline Naming NamingOf(const CommandLine& cl) { return cl.WholeNames ? Naming::Whole : Naming::Short; }
// The name of the display file that the source src gets in the folder dir,
// from what follows the last '/' or '\' of src: directly in dir.
std::string InFolder(std::string_view dir, std::string_view src, Naming how);
// A name with nothing after its last '/' names no file.
bool NoFilePart(std::string_view name);
// Why a name with no file part cannot be opened: it is a folder, or there
// is nothing.
Failure NoFile(std::string_view name);

// One file to convert: its names as typed (default extensions added) and
// as shown, upper-cased; - as it is.
struct FileJob {
    std::string SrcTyped, SrcFile;
    std::string DstTyped, DstFile;
    // Only the bytes typed count as typed: not an extension added or
    // swapped, nor a name a folder's listing gave.
    bool SrcExtAdded = true, DstExtAdded = true;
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
    dev_t Dev = 0;
    ino_t Ino = 0;
};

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

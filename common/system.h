// What differs between systems, behind one small set of plain functions:
// descriptors and the standard streams, a file's kind and identity, reads
// and writes in blocks, names found by the case rule, a source opened,
// folders checked and listed, the display file put in place whole, the
// terminal, the events that end a run and the words for a failure. Each
// step that can fail gives its Failure as its result. One implementation
// per system, in a folder of its own (common/posix/, common/windows/),
// which CMake picks; the programs' flow calls these and nothing of the
// system itself. The translators never include this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "filename.h"
#include "textfile.h"

namespace tint {

// ---- Descriptors --------------------------------------------------------

// The standard streams' descriptors.
inline constexpr int StdIn = 0;
inline constexpr int StdOut = 1;
inline constexpr int StdErr = 2;

// Closes a descriptor; a failed close is the caller's to find out from the
// last write (CloseChecked says it).
void CloseFile(int fd);
// Closes a descriptor: the system error of a failed close, as Failure.
Failure CloseChecked(int fd);

// A descriptor that closes itself.
struct Fd {
    int Num = -1;
    Fd() = default;
    explicit Fd(int num) : Num(num) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : Num(other.Num) { other.Num = -1; }
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            Reset(other.Num);
            other.Num = -1;
        }
        return *this;
    }
    ~Fd() { Reset(); }
    // Closes the descriptor held, if any, and holds num instead.
    void Reset(int num = -1) {
        if (Num >= 0) CloseFile(Num);
        Num = num;
    }
    // Gives the descriptor up without closing it.
    int Release() {
        const int num = Num;
        Num = -1;
        return num;
    }
};

}  // namespace tint

// The structs whose fields are the system's own: Place (where a name
// leads), OutFile (the display file being written) and EventMask. Each
// system's has the fields the programs read, as said below.
#include "systypes.h"

namespace tint {

// The standard streams made safe before anything else is opened: each of
// descriptors 0, 1 and 2 that is closed gets the null device (a run
// started with them closed would otherwise get its own files on them, and
// its messages would end up in its output), and all three move bytes as
// they are (no text mode adds a CR). Returns which were closed, bit fd for
// descriptor fd: a file named - on one of them is no file at all.
unsigned OpenStandardStreams();

// Whether the descriptor was found closed at the start (see above).
inline bool WasClosed(unsigned closed, int fd) { return (closed & 1u << fd) != 0; }

// Makes argc and argv the command line's words in UTF-8 for the rest of
// the run: on Windows read again from its UTF-16 command line (the C
// runtime's words are in the console's code page, where a name of other
// characters is lost); elsewhere left as they are.
void TakeCommandLine(int& argc, char**& argv);

// ---- What a file is -----------------------------------------------------

enum class FileKind : unsigned char { Regular, Folder, Pipe, Terminal, Device, Other };

// One file, however it is named: the same two ids, the same file.
struct FileId {
    std::uint64_t Dev = 0, Ino = 0;
    bool operator==(const FileId&) const = default;
};

struct FileInfo {
    FileKind Kind = FileKind::Other;
    FileId Id;
    std::uint64_t Size = 0;  // a regular file's bytes as stored
};

// What the open file fd is; Failure says why it could not be asked.
struct FileQuery {
    FileInfo Info;
    Failure Why;
};
FileQuery Identify(int fd);

// True when both descriptors are open on one regular file.
bool SameRegularFile(int a, int b);

// ---- Reads and writes ---------------------------------------------------

// What one read or write did: Bytes moved, or the system error that
// stopped it (Error, never 0 then). A read of 0 bytes and no error is the
// end. An interrupted call is made again.
struct Moved {
    std::size_t Bytes = 0;
    int Error = 0;
};
Moved ReadSome(int fd, char* into, std::size_t most);
// Reads at offset, not moving the descriptor's own position.
Moved ReadAt(int fd, char* into, std::size_t most, std::uint64_t offset);
Moved WriteSome(int fd, const char* bytes, std::size_t n);
// Writes all of bytes at once, with nothing allocated: for a signal
// handler and for a message when memory has run out. False when it failed.
bool WriteNow(int fd, std::string_view bytes);

// The descriptor's position: where the next read starts. Error when it has
// none (a pipe).
struct Position {
    std::uint64_t At = 0;
    int Error = 0;
};
Position Where(int fd);

// ---- Words for a failure ------------------------------------------------

// The system's words for an error code, as the C locale has them ("No such
// file or directory"), whatever locale the run has.
std::string SystemReason(int err);

// ---- The terminal -------------------------------------------------------

// Whether the descriptor is a terminal (a console).
bool IsTerminal(int fd);

// What a run sends a terminal: UTF-8, or the CP437 bytes themselves.
enum class TerminalText : bool { Utf8, Cp437 };

// Readies the terminal on fd for the run's text, until RestoreTerminal,
// the end of the run, or an event that ends it: on Windows the console's
// output code page becomes the text's (65001 or 437) and its handling of
// sequences is turned on. False when the terminal takes no sequences (a
// console older than Windows 10): what is sent must then hold none. A
// POSIX terminal needs nothing: true.
bool PrepareTerminal(int fd, TerminalText text);
// Puts back the mode and code page PrepareTerminal found.
void RestoreTerminal();

// Whether the terminal on fd takes UTF-8: its locale (or console) says so.
// False when fd is no terminal.
bool TerminalTakesUtf8(int fd);

// The caller's view reads its keys from the terminal itself (not from
// standard input, which may be the display file): one key as it is
// pressed, not shown, Ctrl-C still interrupting. Opens the terminal and
// sets that mode: false when there is no terminal to read. Until
// CloseKeys, the mode is put back before every event that ends the run
// (see TidyOnEndingEvents) and while the program is stopped, and set again
// when it goes on.
bool OpenKeys();
// Puts the terminal back in its mode and closes it, if OpenKeys opened it.
void CloseKeys();

// The monotonic clock, in nanoseconds.
std::uint64_t MonotonicNs();
// No end, for WaitForKey.
inline constexpr std::uint64_t NoDeadline = UINT64_MAX;
// Sleeps until the monotonic clock reads until (never wakes for NoDeadline but
// for a key); with the keys open (OpenKeys), a key pressed first ends the
// wait, and is taken: true.
bool WaitForKey(std::uint64_t until);

// ---- The events that end a run ------------------------------------------

// Whether the events that end a run by a write that cannot be made (a
// pipe whose reader has gone, a file-size limit) are caught too.
enum class WriteEvents : bool { Caught, Left };

// From here on every event that would end the program (a signal whose
// default action ends it; on Windows Ctrl-C, Ctrl-Break and the console
// closed) first calls tidy, which must be safe in a signal handler, then
// ends the program as the event would have: a shell sees what stopped it.
// An event ignored at the start (nohup, a background job) stays ignored.
// The crash signals are caught too outside sanitizer builds, which report
// them themselves. Left: a broken pipe and a file-size limit are left to
// WritesFail and WritesEnd.
void TidyOnEndingEvents(void (*tidy)(), WriteEvents writes);

// Blocks every event that TidyOnEndingEvents catches, while a tidy
// function's state is changed; UnblockEvents puts back the mask saved.
void BlockEvents(EventMask& m);
void UnblockEvents(const EventMask& m);

// A write into a pipe whose reader has gone, or past a file-size limit,
// fails (and the program says so) instead of ending the run.
void WritesFail();
// A write into a pipe whose reader has gone ends the run, as it ends cat:
// for a run whose standard output is its text. Unless that event was
// ignored at the start: then the write fails, as cat's does.
void WritesEnd();

// ---- Names found as the board finds them --------------------------------

// Refusals that the lookup and the display file make in words.
inline constexpr std::string_view BelongsToAnother = "it belongs to another user";
inline constexpr std::string_view OthersLink = "it is a link that belongs to another user";
inline constexpr std::string_view NoRegularFile = "it is no regular file, and a folder others may write to leads there";
inline constexpr std::string_view OtherProcess = "it is another process's descriptor";

// How a name's backslashes are read: Either, as below; InNames, as bytes
// of the names of its parts, as they were for the file a name was made
// from (the display file beside its screen).
enum class Backslashes { Either, InNames };

// Whether c ends a folder part of a name as typed: '/', and on Windows a
// backslash too (elsewhere a backslash is a byte of a name, which FindFile
// may read as a separator: see Backslashes).
bool EndsFolderPart(char c);

// Whether the name is a drive alone, as Windows has them ("D:", the
// current folder on D), which a file's name follows with no separator
// between; never elsewhere.
bool IsDriveAlone(std::string_view name);

// Whether a name's last extension was typed, or put there by the program
// (a default one added, or one swapped): only the bytes typed count as
// typed.
enum class Extension : bool { Typed, Added };

// Finds what typed (the name as typed, default extension included) and
// upper (the same name upper-cased) stand for, part by part: a part that
// exists as typed is used as typed; otherwise its upper-cased spelling,
// else the first entry in byte order that equals it when ASCII case is
// ignored. ext says whether the last part's extension was typed. Where
// other users may write, the system's own trust rules decide what may be
// used (common/posix/lookup.cpp says Linux's).
//
// Every system's Place has: Name (the entry found, or the name a new file
// takes), Exists, Clash (nothing found, and an entry differing only in
// case was passed over: no new file beside it), Typed (found by its name
// as typed), Literal (backslashes read as bytes of names) and Failed (why
// Clash).
//
// The failure, when the lookup is refused or a folder part is missing; Ok
// when the place was found, or only the last part is missing (p.Exists
// false): p.Name is then its upper-cased spelling, or the end of the link
// that led there, and p.Failed says why when that is a Clash.
Failure FindFile(std::string_view typed, std::string_view upper, Extension ext, Place& p,
                 Backslashes how = Backslashes::Either);

// From here on the entries of a folder, once FindFile has read them for
// the other spellings of a name, are kept for the rest of the run instead
// of read again for every name: for a run that looks up many names in one
// folder. Every entry used is still opened in its folder and checked.
void KeepFolderListings();

// What the file FindFile found is, its links followed; Why when it cannot
// be told (nothing was found, or it cannot be opened).
FileQuery KindOf(const Place& p);

// The key of the file a lookup found, or would make: one key, one file.
// Empty when there is none to give.
std::string PlaceKey(const Place& p);

// Whether the place's folder is one others may write to.
bool InSharedFolder(const Place& p);

// Whether the source src (found) may win a clash over a display file dst
// (found or not) in a folder others may write to: it is the user's, or
// the display file's owner's, and has no other hard links there.
bool SourceFavoured(const Place& src, const Place& dst);

// ---- A source opened ----------------------------------------------------

// A file opened to read, or why not.
struct Opened {
    Fd File;
    Failure Why;           // when File.Num < 0
    bool Literal = false;  // its name's backslashes were read as bytes of its parts' names
};

// Opens the file that typed and upper stand for (see FindFile), to read as
// text, its links followed: not a folder, and not a pipe or a device that
// someone else can have planted where others may write. A pipe waits for
// its writer, as an open that blocks does.
Opened OpenTextFile(std::string_view typed, std::string_view upper, Extension ext);

// ---- Folders --------------------------------------------------------------

// Whether name is a folder, its links followed.
bool IsFolder(std::string_view name);

// What a folder is opened for: to read its screens; to make display files
// in it, named as a folder (--to DIR, a name ending in '/'); or to make
// them in it, named by a name that happens to be a folder's.
enum class FolderUse { Read, Write, WriteIfFolder };

// A folder named for display files (--to DIR, a folder destination) as its
// lookup found it: its name with every backslash that ended a folder part
// made a slash, and how the rest are read in the display files' names, so
// that they are looked up in that folder and no other.
struct FolderLookup {
    std::string Name;
    Backslashes How = Backslashes::Either;
    Failure Why;  // why it is no folder to use; Ok when it is
};

// Checks the folder a name stands for, found the usual way. For writing,
// only a folder that no other user can have put there ("it belongs to
// another user"), and a name that happens to be another user's folder
// where others may write is none ("Is a directory", as a shell's > says).
FolderLookup CheckFolder(std::string_view name, FolderUse use);

// One regular file of a folder's listing.
struct Listed {
    std::string Name;
    FileId Id;  // the file listed; a system need give it only where Shared
};

// The regular files of a folder, in no order, hidden ones (a leading full
// stop) left out, and those whose names wanted refuses (when given): such
// an entry is not even looked at, so that a folder full of other files or
// of links to anywhere costs its listing alone. Shared: the folder is one
// others may write to; then an entry whose owner is not trusted there is
// left out too, and the file a later open finds must be the one listed
// (Id).
struct Listing {
    std::vector<Listed> Entries;
    bool Shared = false;
    Failure Why;  // the folder could not be read
};
Listing ListFolder(std::string_view name, bool (*wanted)(std::string_view name) = nullptr);

// ---- The display file put in place whole --------------------------------

// The refusal of a display file that is the source under another name.
inline constexpr std::string_view IsTheSource = "it is the screen being converted";

// Opens the display file that typed and upper name (see FindFile; ext:
// whether the extension was typed) for writing, source being the open
// source file: a temporary file beside it, which CommitOutFile puts in
// place and dropping the OutFile removes, so that a failed or killed run
// never harms the file already there. Failure, with nothing changed, when
// the lookup is refused, the file cannot be written, belongs to another
// user where it may not be replaced, would be made beside another that
// differs from it only in case, is the source (IsTheSource), or its folder
// cannot take the temporary file.
//
// A destination that is not a regular file (a device, a pipe, a terminal)
// is written in place. Every system's OutFile has: File (the descriptor
// written), Where (the Place of the file, its links followed), Replaces
// (a file is there already), Tmp (the temporary file's name, empty when
// writing in place) and Same (what is written is compared with the
// replaced file when Same.FdNum >= 0).
Failure OpenOutFile(OutFile& d, std::string_view typed, std::string_view upper, Extension ext, int source,
                    Backslashes how = Backslashes::Either);

// Closes the file and puts it in place, the replaced file's attributes
// kept; Failure, with nothing changed, when that fails. When what was
// written (through a writer whose Same is &d.Same) is the replaced file's
// text byte for byte, that file is left as it is.
Failure CommitOutFile(OutFile& d);

// From here on every event that ends the program first removes the
// temporary file of the open OutFile (see TidyOnEndingEvents; a broken
// pipe and a file-size limit left to main).
void RemoveTmpOnEndingEvents();

}  // namespace tint

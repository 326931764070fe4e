// Names looked up the way a case-insensitive file system would, in folders
// other users may write to as well: what may be taken at its word there,
// and the folder listings a run that looks up many names keeps.
#pragma once

#include <sys/stat.h>
#include <string>
#include <string_view>

#include "descriptor.h"
#include "filename.h"

namespace tint {

// Refusals that the lookup and the display file make in words.
inline constexpr std::string_view BelongsToAnother = "it belongs to another user";
inline constexpr std::string_view OthersLink = "it is a link that belongs to another user";
inline constexpr std::string_view NoRegularFile = "it is no regular file, and a folder others may write to leads there";
inline constexpr std::string_view OtherProcess = "it is another process's descriptor";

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
    Failure Failed;  // why FindFile returned false, or why Clash
};

// How a name's backslashes are read: Either, as below; InNames, as bytes
// of the names of its parts, as they were for the file a name was made
// from (the display file beside its screen).
enum class Backslashes { Either, InNames };

// Whether a name's last extension was typed, or put there by the program
// (a default one added, or one swapped): only the bytes typed count as
// typed.
enum class Extension : bool { Typed, Added };

// Finds what typed (the name as typed, default extension included) and
// upper (the same name upper-cased) stand for, part by part from the
// working folder (or the root), each folder opened relative to the last.
// ext says whether the last part's extension was typed.
//
// - a part that exists as typed is used as typed; otherwise its upper-cased
//   spelling, else the first entry in byte order that equals it when ASCII
//   case is ignored. A folder part names folders only.
// - In a shared folder, one that its group or others may write to, an
//   entry not found by its typed spelling (an added extension, another
//   case) is passed over unless its owner is trusted: the effective user,
//   root, or the folder's owner.
// - A symbolic link in a shared folder is followed only when its owner is
//   trusted; any other refuses the whole lookup. So do loops and chains of
//   more than 40 links. The last part's links are followed to their end;
//   a last part found by a spelling not typed is followed, in any folder,
//   only when the link is the user's or root's.
// - A folder in a shared folder whose owner is not trusted makes all that
//   lies beneath it untrusted: there, only the user's and root's entries
//   are used, only as typed, no link is followed, and no folder's owner is
//   trusted.
// - When the whole name has no entry under its typed spelling, each
//   backslash in it ends a folder part as a slash does; so it does when
//   that entry is in a shared folder and its owner is not trusted there,
//   and if the folders it spells lead to nothing, the name is taken by
//   that entry (Clash) all the same.
// - ".." goes back to the folder the lookup came through; above the
//   folder where it began, to the kernel's parent, judged by where that
//   lies, as is the working folder for a name that starts there: beneath
//   another user's folder in a shared folder, all is untrusted.
// - A link's last part is looked up as a typed last part is: its own
//   spelling first, then other cases, an untrusted entry passed over.
//
// False, with p.Failed saying why, when the lookup is refused or a folder
// part is missing; true, with p.Exists false,
// when only the last part is missing: p.Name is then its upper-cased
// spelling, or the end of the link that led there.
bool FindFile(std::string_view typed, std::string_view upper, Extension ext, Place& p,
              Backslashes how = Backslashes::Either);

// Whether the entry FindFile found, of status st, may be written; why says
// why not.
// In a sticky shared folder (such as /tmp) a regular file is replaced only
// when it belongs to the user, root or the folder's owner, as the kernel's
// protected_regular has it. Anything else (a pipe, a device) is written
// only when it belongs to the user or root; reached through a shared
// folder, only when it was found by its name as typed and no link in a
// shared folder led there.
bool MayWrite(const Place& p, const struct stat& st, Failure& why);

// Whether the entry FindFile found, of status st, is one its folder's
// writers cannot have planted: the folder is no shared one, or the entry
// belongs to the user, root or the folder's owner.
bool EntryTrusted(const Place& p, const struct stat& st);

// Whether the entry FindFile found, of status st, may be read: a pipe or
// a device in a shared folder, reached through a link in one, or beneath
// another user's folder in one, only when it belongs to the user or root.
// Another's would hold the run, waiting for a writer or reading for ever.
bool MayRead(const Place& p, const struct stat& st, Failure& why);

// From here on the entries of a folder, once FindFile has read them for
// the other spellings of a name, are kept for the rest of the run instead
// of read again for every name: for a run that looks up many names in one
// folder. Every entry used is still opened in its folder and checked.
// Entries made after the folder was read are not among them.
void KeepFolderListings();

// Opens the entry FindFile found, with flags (O_CLOEXEC added): -1 unless
// what was opened is what was checked. A link of /proc is followed.
int OpenPlace(const Place& p, int flags);

// A file another run puts in place of the one found, between the lookup
// and the open, is looked up again: this many lookups at most.
inline constexpr int LookupTries = 16;

}  // namespace tint

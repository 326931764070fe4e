// Inside the POSIX room: the shared-host rules the lookup, the opens and
// the display file keep in folders other users may write to, and the
// signals behind the events that end a run.
#pragma once

#include <sys/stat.h>
#include <initializer_list>

#include "system.h"

// Sanitizers catch the crash signals themselves, to report where they came
// from: the programs leave those to them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TINT_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TINT_SANITIZED 1
#endif
#endif

namespace tint {

#ifdef TINT_SANITIZED
inline constexpr bool Sanitized = true;
#else
inline constexpr bool Sanitized = false;
#endif

// Whether others than the owner may make entries in a folder.
inline bool Shared(const struct stat& dir) { return (dir.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

// The user or root.
bool Own(uid_t owner);

// Whether an entry of that owner may be taken at its word in a shared
// folder: the user's, root's or the folder's owner's.
inline bool OwnerTrusted(uid_t owner, const struct stat& dir) { return Own(owner) || owner == dir.st_uid; }

// How the lookup treats a name's folders, in shared folders (see FindFile):
//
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

// Whether the entry FindFile found, of status st, may be written; why says
// why not.
// In a sticky shared folder (such as /tmp) a regular file is replaced only
// when it belongs to the user, root or the folder's owner, as the kernel's
// protected_regular has it, and in any sticky folder only where the
// kernel lets the rename over it be made: the file or the folder is the
// user's, or the user is root. Anything else (a pipe, a device) is written
// only when it belongs to the user or root; reached through a shared
// folder, only when it was found by its name as typed and no link in a
// shared folder led there.
Failure MayWrite(const Place& p, const struct stat& st);

// Whether the entry FindFile found, of status st, is one its folder's
// writers cannot have planted: the folder is no shared one, or the entry
// belongs to the user, root or the folder's owner.
bool EntryTrusted(const Place& p, const struct stat& st);

// Whether the entry FindFile found, of status st, may be read: a pipe or
// a device in a shared folder, reached through a link in one, or beneath
// another user's folder in one, only when it belongs to the user or root.
// Another's would hold the run, waiting for a writer or reading for ever.
Failure MayRead(const Place& p, const struct stat& st);

// Opens the entry FindFile found, with flags (O_CLOEXEC added): ESTALE
// unless what was opened is what was checked. A link of /proc is followed.
Opened OpenPlace(const Place& p, int flags);

// Which of the program's own descriptors the place, a link of /proc,
// names: -1 when it is no link of our own descriptor folder, -2 when it is
// one but names no number.
int OwnDescriptor(const Place& p);

// Whether fd is a standard stream that was closed at the start
// (OpenStandardStreams): the null device stands there, which no name that
// leads to that descriptor (/dev/stdout, /dev/stdin) may stand for.
bool ClosedAtStart(int fd);

// A file another run puts in place of the one found, between the lookup
// and the open, is looked up again: this many lookups at most.
inline constexpr int LookupTries = 16;

// The file's id as the room's callers see it.
inline FileId IdOf(const struct stat& st) {
    return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Installs handler (with flags, one signal at a time) for every signal whose
// default action ends the process, but SIGKILL, which cannot be caught, the
// C library's own real-time signals, which refuse a handler, those in
// leave, and the crash signals unless crashes. A signal ignored at start
// (nohup, a background job) stays ignored.
void CatchEndingSignals(void (*handler)(int), int flags, bool crashes, std::initializer_list<int> leave = {});

}  // namespace tint

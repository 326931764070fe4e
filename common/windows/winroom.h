// What the Windows room's files share: handles behind the descriptors,
// the kind of an open handle, the commit of a temporary file, and the
// tidy functions run on an event that ends the run.
#pragma once

#include <windows.h>

#include <chrono>
#include <string>
#include <string_view>

#include "system.h"
#include "winrules.h"

namespace tint::win {

// The handle behind a descriptor; INVALID_HANDLE_VALUE when it is closed.
HANDLE HandleOf(int fd);

// A descriptor for the handle, which it owns from then on; -1 (the handle
// closed) when there is none to give.
int DescriptorOf(HANDLE h);

// What the open handle is.
FileQuery InfoOf(HANDLE h);

// The system error GetLastError holds, as Failure.
inline Failure LastFailure() { return Failure{ErrorCode(GetLastError()), {}}; }

// How long a commit goes on trying while another program holds the
// display file open without letting it be replaced (a board showing it).
inline constexpr std::chrono::milliseconds CommitRetry{1000};

// Puts the temporary file tmp in place of target, whole: ReplaceFileW for
// a file already there (it keeps the old file's security descriptor),
// MoveFileExW for a new one. Both names are full (\\?\ form): Wine's
// ReplaceFileW fails on relative ones. The replaced file's attributes are
// given to the new one here, as Wine's ReplaceFileW drops some (hidden).
// A sharing violation is tried again for up to retry. On failure tmp is
// still there and target as it was.
Failure CommitTmp(const std::wstring& tmp, const std::wstring& target, bool replaces, DWORD attributes,
                  std::chrono::milliseconds retry = CommitRetry);

// Whether a write into a pipe whose reader has gone ends the run
// (WritesEnd), as it ends cat on Linux; it ends with this status, the one
// a shell gives a program that SIGPIPE ended.
bool WritesEndRun();
inline constexpr UINT BrokenPipeStatus = 128 + 13;

// From here on Ctrl-C, Ctrl-Break and the console closed end the run with
// status 130, as a shell on Linux has a run that SIGINT ended, with no
// tidy function yet (the default handler's status is another); called as
// the standard streams are made safe, and by TidyOnEndingEvents.
void CatchEndingEvents();

// Runs the tidy functions of TidyOnEndingEvents, the last given first,
// with the other threads stopped, then ends the process with status.
[[noreturn]] void TidyAndEnd(UINT status);

}  // namespace tint::win

// Windows' own rules for names and errors, as the programs follow them
// there: the reason text of a system error, the names Windows will not
// keep, the command line's UTF-16 kept as UTF-8, and the long form of a
// name that the wide calls take.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tint::win {

// The C library's error (errno) that a Windows error code means (ENOENT
// for ERROR_FILE_NOT_FOUND), 0 when none matches.
int ErrnoOf(unsigned long code);

// The words of a C library error as the C locale of Linux has them ("No
// such file or directory"); empty for one not known here. Windows' C
// library has words of its own for some ("Not enough space").
std::string_view ErrnoWords(int err);

// The words of the C library's error that a Windows error code means, so
// that a reason reads as it does on Linux; empty when none matches.
std::string_view MappedReason(unsigned long code);

// The reason line for a Windows error code: its mapped words, else the
// system's English message, without its full stop and line end.
std::string ErrorReason(unsigned long code);

// A Windows error code as the programs keep a system error (Failure's
// Errno): the errno it means, else the code above WindowsErrors.
inline constexpr int WindowsErrors = 1 << 20;
int ErrorCode(unsigned long code);

// The reason line for a system error the programs keep: an errno's words,
// or a Windows error's (see ErrorCode).
std::string Reason(int err);

// Why Windows cannot give a file the name: one of its parts is a device
// name Windows keeps (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, and COM or
// LPT with a superscript 1, 2 or 3, with any extension and in any case)
// or ends in a dot or a space, which Windows drops, or holds a colon, which Windows reads as naming a stream of
// another file (ab:c is the stream c of ab). Empty when the name may be
// used. "." and ".." are folder steps, and a drive ("C:", after a \\?\ or
// \\.\ if any) is no part.
std::string_view NameRefusal(std::string_view name);

inline constexpr std::string_view ReservedName = "it is a name Windows keeps for a device";
inline constexpr std::string_view TrailingDot = "it ends in a dot or a space, which Windows drops from a name";
inline constexpr std::string_view StreamName = "it holds a colon, which Windows reads as a stream of another file";

// Both ends of folder parts on Windows.
inline bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// UTF-8 to UTF-16 and back. Bytes that are no UTF-8, and halves of
// surrogate pairs alone, become U+FFFD.
std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

// The command line's words (wmain's), as UTF-8.
std::vector<std::string> Utf8Words(int argc, wchar_t** argv);

// The name as the wide calls take one of any length: absolute, in
// backslashes, in the \\?\ form (\\?\UNC\ for a share), "." and ".."
// resolved against the working folder. Empty when the system cannot make
// it absolute.
std::wstring LongPath(std::string_view name);

}  // namespace tint::win

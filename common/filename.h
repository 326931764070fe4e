// File names as the command line gives them: upper-cased, with a default
// extension; and why a file named could not be opened.
#pragma once

#include <string>
#include <string_view>

namespace tint {

// The byte with the ASCII letters a-z made capitals; every other byte stays.
inline char UpperLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The name with the ASCII letters a-z made capitals; every other byte stays.
std::string UpperName(std::string_view name);

// Where the extension of a name's last part (after its last '/' or '\')
// begins: its first full stop, one that begins the part (a hidden file's
// name) not counted. npos when the last part has none.
std::size_t ExtensionDot(std::string_view name);

// The extensions the programs give names: a screen file's and a display
// file's.
enum class FileExt : bool { Screen, Display };
inline constexpr std::string_view ExtOf(FileExt ext) { return ext == FileExt::Screen ? ".SCR" : ".BBS"; }

// A name whose last part has no extension gets ext.
std::string WithDefaultExt(std::string_view name, FileExt ext);

// The name with its extension, if any, replaced by ext: the file beside it
// of the same base name.
std::string SwapExt(std::string_view name, FileExt ext);

// Why a file could not be opened: a system error, or a refusal that no
// system error describes, in words of its own.
struct Failure {
    int Errno = 0;           // the system error, when Words is empty
    std::string_view Words;  // the refusal's reason, a fixed text
    // Nothing failed.
    bool Ok() const { return Errno == 0 && Words.empty(); }
};

// The line that says why: the system's words for the error as the C
// locale has them ("No such file or directory", SystemReason), or the
// refusal's own.
std::string Reason(const Failure& why);

}  // namespace tint

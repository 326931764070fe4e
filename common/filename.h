// File names as the command line gives them: upper-cased, with a default
// extension, and looked up the way a case-insensitive file system would.
#pragma once

#include <string>
#include <string_view>

namespace tint {

// The name with the ASCII letters a-z made capitals; every other byte stays.
std::string UpperName(std::string_view name);

// Where the extension of a name's last part (after its last '/' or '\')
// begins: its first full stop, one that begins the part (a hidden file's
// name) not counted. npos when the last part has none.
std::size_t ExtensionDot(std::string_view name);

// A name whose last part has no extension gets ext.
std::string WithDefaultExt(std::string_view name, std::string_view ext);

// The name with its extension, if any, replaced by ext: the file beside it
// of the same base name.
std::string SwapExt(std::string_view name, std::string_view ext);

// The path of the existing file that typed (the name as typed, default
// extension included) and upper (the same name upper-cased) stand for. The
// typed spelling is used when it names a file. Otherwise each component is
// looked up alone: its upper-cased spelling, else the first entry in byte
// order that equals it when ASCII case is ignored; a folder component
// names folders only. A component that matches nothing keeps its
// upper-cased spelling, so a new file is created under the upper-cased
// name.
std::string FindPath(std::string_view typed, std::string_view upper);

// True when both paths exist and are the same file (device and inode).
bool SameFile(const std::string& a, const std::string& b);

}  // namespace tint

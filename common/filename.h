// File names as the command line gives them: upper-cased, with a default
// extension, and looked up the way a case-insensitive file system would.
#pragma once

#include <string>
#include <string_view>

namespace tint {

// The name with the ASCII letters a-z made capitals; every other byte stays.
std::string UpperName(std::string_view name);

// A name with no full stop anywhere, a folder part included, gets ext.
std::string WithDefaultExt(std::string_view name, std::string_view ext);

// The path of the existing file that upper and typed (the same name before
// upper-casing) stand for. Each component names the entry equal to it when
// ASCII case is ignored; where several entries match, the upper-cased
// spelling wins, then the typed one, then the first in byte order. A
// component that matches nothing keeps its upper-cased spelling, so a new
// file is created under the upper-cased name.
std::string FindPath(std::string_view typed, std::string_view upper);

// True when both paths exist and are the same file (device and inode).
bool SameFile(const std::string& a, const std::string& b);

}  // namespace tint

// The names of tintcode's files and folders: a screen's name, and a display
// file's name made from it.
#pragma once

#include <string>
#include <string_view>

#include "system.h"

namespace tint {

// The name that stands for standard input or output.
inline bool IsDash(std::string_view name) { return name == "-"; }
// The last part of a name, after its last separator (EndsFolderPart).
std::string_view LastPart(std::string_view name);
// Whether a name ends in a separator: it names a folder, not a file.
bool EndsInSeparator(std::string_view name);
// A folder's name ready to have a file's name put after it: as it is when
// it ends in a separator or is a drive alone (D:), else with the last
// separator it holds added, so that the user's own is kept ('/' when it
// holds none).
std::string FolderPrefix(std::string_view dir);
// Whether the last part of a name has a screen file's extension, which a
// display file never replaces and a folder's listing takes.
bool IsScreenName(std::string_view name);
// Whether the name, as typed, is a folder: it ends in a separator, or it is
// one.
bool NamesAFolder(std::string_view name);
// How a display file's name is made from its screen's: from the first
// full stop of the last part on replaced by .BBS (the board's 8.3 names),
// or Whole: only a last suffix that is a screen's (.ANS, .SCR, .ASC, .ICE,
// any case) replaced, else .BBS added, so that ANSI-TUT.002 and
// ANSI-TUT.003 make two display files.
enum class Naming : unsigned char { Short, Whole };
// The display file's name beside the source src.
std::string DisplayName(std::string_view src, Naming how);
// A display file's name and its source's.
struct DstAndSrc {
    std::string_view Dst, Src;
};
// Whether the display file's name says it is a screen: one of the screen
// extensions, or the source's own last suffix (from its last full stop).
bool NamesAScreen(const DstAndSrc& names);
// A folder for display files and a source's name.
struct SrcInFolder {
    std::string_view Dir, Src;
};
// The name of the display file that the source Src gets in the folder Dir,
// from what follows the last '/' or '\' of Src: directly in Dir.
std::string InFolder(const SrcInFolder& names, Naming how);
// A name with nothing after its last separator names no file.
bool NoFilePart(std::string_view name);
// Why a name with no file part cannot be opened: it is a folder, or there
// is nothing.
Failure NoFile(std::string_view name);

}  // namespace tint

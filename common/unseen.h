// The characters a name shown in a message or on the page gives as "?":
// those that draw nothing or change how the text around them reads
// (Unicode's default-ignorable characters, the bidirectional controls,
// the format characters, the line and paragraph separators). A crafted
// name with one of them could read as another. The table is written from
// the Unicode data files by common/make-unseen.
#pragma once

namespace tint {

bool IsUnseen(char32_t c);

}  // namespace tint

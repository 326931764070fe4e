// --render's colour rules (sgr.h) for one colour sequence, for the default
// conversion to ask, of a sequence it warned about, whether drawing would
// have given another colour. Cheap and local: the sequence alone, from the
// colour it starts from, with no grid and no state of the drawing.
#pragma once

#include <cstddef>

namespace tint {

// The colour a sequence starts from: an attribute, whose bright bit
// parameter 1 set when Bold.
struct ColorBefore {
    unsigned Attr;
    bool Bold;
};

// The attribute --render draws with after the m sequence whose bytes after
// the bracket (its final m left out) are the n bytes at h, starting from
// the colour from. Read as
// --render reads it: every known parameter, an unknown one skipped, the
// colon forms of 38 and 48, reverse, conceal, bold off and blink off.
unsigned DrawnColor(const unsigned char* h, std::size_t n, ColorBefore from);

}  // namespace tint

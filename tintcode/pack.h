// --each: every name given, and every screen of every folder named,
// converted in one run, with one line that sums it up.
#pragma once

#include "program.h"

namespace tint {

// Converts every name of cl, clashes refused before anything is written;
// returns the highest status a single file had. closed: the standard
// descriptors found closed at the start.
int ConvertEach(const CommandLine& cl, unsigned closed);

}  // namespace tint

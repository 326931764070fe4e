// Each program's exit statuses, a named set per program: what the shell
// sees of a run.
#pragma once

namespace tint {

// tintcode's. With --each, the run ends with the highest any file had.
struct CodeExit {
    enum : int {
        Success = 0,       // converted; --help and --version written
        Usage = 1,         // wrong number of arguments, an unknown option or a bad option value
        Source = 1,        // the source cannot be opened or read
        NoMemory = 1,      // not enough memory to convert
        NotConverted = 1,  // --each: a source another one clashes with, or a name of no file
        Destination = 2,   // the destination is the source, cannot be opened or written, or is a screen kept;
                           // --help's or --version's text cannot be written
    };
};

// tintview's.
struct ViewExit {
    enum : int {
        Success = 0,   // shown; --help and --version too
        Usage = 1,     // no name, an unknown option, or --html with an option it does not take
        File = 2,      // the file cannot be opened or read, or is standard output
        NoMemory = 2,  // not enough memory to show it
        Output = 3,    // standard output cannot be written
    };
};

}  // namespace tint

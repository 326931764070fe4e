// The command line as both programs read it: an argument that begins with
// '-' is an option wherever it stands, each an argument of its own, until
// "--"; every other argument, "-" (standard input or output) and every
// argument after "--" is a name.
//
// No bundling (-ur) and no abbreviations (--ren): an option is its whole
// argument, or for one that takes a value its long form, '=' and the
// value. A value is the rest of that argument or the next one, whatever
// it is. The C library's getopt_long takes both bundles and abbreviations
// and names only a letter of a bundle it refuses, so it is not used.
#pragma once

#include <span>
#include <string_view>

namespace tint {

// An option a program takes: its long form without the dashes, its letter
// ('\0' for none), and whether a value goes with it.
struct OptionSpec {
    std::string_view Long;
    char Letter;
    bool Value = false;
};

// What the next argument is.
enum class OptionRead : unsigned char {
    Option,   // an option of the table: Id, and Value when it takes one
    Name,     // a name: Arg
    End,      // the command line is read
    Unknown,  // an argument that begins with '-' and is no option: Arg
    NoValue,  // option Id takes a value and the command line ends before it
};

struct OptionFound {
    OptionRead Read;
    unsigned Id;  // its index in the table
    // The value: the end of an argument, so its bytes are followed by '\0'.
    std::string_view Value;
    std::string_view Arg;  // the argument as it stands
};

// Where the reading stands in argv.
struct OptionReader {
    int Argc;
    char** Argv;
    int Next = 1;        // the argument read next
    bool Ended = false;  // "--" was read: the rest are names
};

// Reads the next option or name of the command line; once it has said
// End, it says End again.
OptionFound ReadOption(OptionReader& r, std::span<const OptionSpec> table);

// An option's value as a number from 1 to most, in decimal digits alone;
// 0 for any other text.
unsigned OptionNumber(std::string_view text, unsigned most);

}  // namespace tint

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options.h"

using namespace tint;

namespace {

constexpr OptionSpec Table[] = {{"render", 'r'}, {"raw", '\0'}, {"to", 't', true}, {"columns", '\0', true}};

// The whole reading of a command line (the program's name first), as one
// line: each option by its long form, "=value" after one that takes it,
// "?ARG" for an unknown one, "!" for a value missing, then "|" and the
// names in their order.
std::string Read(std::vector<std::string> args) {
    args.insert(args.begin(), "prog");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    OptionReader r{static_cast<int>(argv.size()), argv.data()};
    std::string got, names;
    for (OptionFound o; (o = ReadOption(r, Table)).Read != OptionRead::End;) {
        switch (o.Read) {
        case OptionRead::Option:
            got += std::string(Table[o.Id].Long);
            if (Table[o.Id].Value)
                got += "=" + std::string(o.Value) + (o.Value.data()[o.Value.size()] == '\0' ? "" : "(no NUL)");
            break;
        case OptionRead::Unknown: got += "?" + std::string(o.Arg); break;
        case OptionRead::NoValue: got += std::string(Table[o.Id].Long) + "!"; break;
        case OptionRead::Name: names += " " + std::string(o.Arg); continue;
        case OptionRead::End: break;
        }
        got += ' ';
    }
    EXPECT_EQ(ReadOption(r, Table).Read, OptionRead::End) << "End stays End";
    return got + "|" + names;
}

}  // namespace

TEST(ReadOption, OptionsAnywhereUntilTheEndOfOptionsEachAnArgumentOfItsOwn) {
    const struct {
        std::vector<std::string> args;
        std::string want;
    } cases[] = {
        {{}, "|"},
        {{"a", "b"}, "| a b"},
        {{"-r", "--raw", "a"}, "render raw | a"},
        {{"a", "-r"}, "render | a"},                   // after a name, an option still
        {{"a", "--to", "d", "b"}, "to=d | a b"},       // ... with its value
        {{"a", "-x", "b"}, "?-x | a b"},               // ... or an unknown one
        {{"-", "-r"}, "render | -"},                   // - is a name
        {{"--", "-r", "a"}, "| -r a"},                 // -- ends the options
        {{"a", "--", "-r", "--raw"}, "| a -r --raw"},  // ... wherever it stands
        {{"-r", "--", "--"}, "render | --"},           // ... once
        {{"a", "--"}, "| a"},                          // ... and names nothing
        {{"-t", "--", "a"}, "to=-- | a"},              // a value, not the end
        {{"-rt", "a"}, "?-rt | a"},                    // no bundling
        {{"--ren", "a"}, "?--ren | a"},                // no abbreviations
        {{"--render=1"}, "?--render=1 |"},             // no value for an option that takes none
        {{"-x"}, "?-x |"},
        {{"-Xrender", "a"}, "?-Xrender | a"},  // a long form has two dashes
        {{"-Xto=d", "a"}, "?-Xto=d | a"},
        {{"-t", "-r", "a"}, "to=-r | a"},  // a value is the next argument, whatever it is
        {{"--to", "d", "a"}, "to=d | a"},
        {{"--to=d", "a"}, "to=d | a"},
        {{"--to=", "a"}, "to= | a"},
        {{"--to"}, "to! |"},  // the command line ends before the value
        {{"-t"}, "to! |"},
        {{"--tox", "a"}, "?--tox | a"},
        {{"--columns=80", "--columns", "9"}, "columns=80 columns=9 |"},
        {{"--columnsx=80"}, "?--columnsx=80 |"},
        {{"-c", "1"}, "?-c | 1"},  // no letter: only the long form
    };
    for (const auto& c : cases) EXPECT_EQ(Read(c.args), c.want) << testing::PrintToString(c.args);
}

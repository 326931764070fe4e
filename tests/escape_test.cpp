// The escape reader on its own: bytes in, the events it gives under each
// user's rules. Bytes outside a sequence are text ("t"); a byte that cut a
// sequence short, or that an ESC in a string is followed by, is read again,
// as the users read it; a control byte carried out is an ESC again when it
// is one, as a terminal begins a new sequence there.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "escape.h"

namespace tint {
namespace {

// Gives each event the short word used in the tables below. Case matters: "s" is a byte within a
// string and "S" the one that ends it.
const char* Name(EscEvent e) {
    switch (e) {
    case EscEvent::CsiBegan: return "csi";
    case EscEvent::StringBegan: return "str";
    case EscEvent::InterBegan: return "esci";
    case EscEvent::EscEnded: return "end";
    case EscEvent::Param: return "p";
    case EscEvent::Inter: return "i";
    case EscEvent::Final: return "F";
    case EscEvent::Other: return "o";
    case EscEvent::Control: return "ctl";
    case EscEvent::Ignored: return "ign";
    case EscEvent::StringByte: return "s";
    case EscEvent::StringEnded: return "S";
    case EscEvent::Cut: return "cut";
    case EscEvent::Reread: return "re";
    }
    // No row expects "?", so a value without a case fails the comparison.
    return "?";
}

// Plays the part of a user of the reader and returns one word per step, with spaces between. Steps
// and bytes need not match in number: a line feed that cuts a sequence gives "cut" and then, read
// again as text, "t".
template <EscRules R>
std::string Events(std::string_view in) {
    EscReader rd{EscState::Ground};
    std::string got;
    for (std::size_t i = 0; i < in.size();) {
        const auto b = static_cast<unsigned char>(in[i]);
        if (!got.empty()) got += ' ';
        // Text is dealt with here, so ReadEscape is called only once an ESC has begun something.
        // When the reader comes back to Ground, the next byte is text again.
        if (rd.St == EscState::Ground) {
            if (b == ESC) {
                StartEscape(rd);
                got += 'E';
            } else {
                got += 't';
            }
            ++i;
            continue;
        }
        const EscEvent e = ReadEscape<R>(rd, b);
        got += Name(e);
        // Under TerminalRules an ESC inside a sequence comes out as a control, and the reader must
        // be restarted by hand. So "\x1b[1\x1b[m" gives "ctl csi F" with no second "E"; without
        // the restart the second [ would be read as part of the old sequence.
        if (e == EscEvent::Control && b == ESC) StartEscape(rd);
        // After these two events the same byte goes round again, in the state the reader has just
        // moved to. The loop ends only because that state differs: after "cut" the byte is met in
        // Ground, and after "re" it is read as the byte following an ESC, as the [ in
        // "\x1bP0\x1b[m" gives "re csi".
        if (e != EscEvent::Cut && e != EscEvent::Reread) ++i;
    }
    return got;
}

struct Row {
    const char* What;
    // Made from a literal, so it ends at the first null byte; an input holding one would need its
    // length given.
    std::string_view In;
    const char* Conversion;  // ConversionRules
    const char* Terminal;    // TerminalRules
    const char* Guard;       // GuardRules
};

// Where the three columns differ, the rules differ: for "\x1b[1\n2m" the line feed cuts the
// sequence under two of them and leaves 2 and m as text, while TerminalRules carries it out and
// goes on to the final m. Some literals are split because a hexadecimal escape takes in every hex
// digit after it: "\x18B" would be one escape, not CAN and a B.
const Row Rows[] = {
    {"a colour sequence", "\x1b[1;31m", "E csi p p p p F", "E csi p p p p F", "E csi p p p p F"},
    {"a private marker is a parameter byte", "\x1b[?7h", "E csi p p F", "E csi p p F", "E csi p p F"},
    {"final bytes from @ to ~", "\x1b[?@\x1b[~", "E csi p F E csi F", "E csi p F E csi F", "E csi p F E csi F"},
    {"DEL and 0x7F-0xFF are no final", "\x1b[\x7f\x80m", "E csi o o F", "E csi ign o F", "E csi o o F"},
    {"intermediates, then the final byte", "\x1b[1 q", "E csi p i F", "E csi p i F", "E csi p i F"},
    {"a line feed in a sequence", "\x1b[1\n2m", "E csi p cut t t t", "E csi p ctl p F", "E csi p cut t t t"},
    {"a carriage return in a sequence", "\x1b[1\r2m", "E csi p o p F", "E csi p ctl p F", "E csi p cut t t t"},
    {"another control byte in a sequence", "\x1b[1\x01m", "E csi p o F", "E csi p ctl F", "E csi p cut t t"},
    {"CAN in a sequence", "\x1b[1\x18m", "E csi p o F", "E csi p cut t t", "E csi p cut t t"},
    {"an ESC in a sequence", "\x1b[1\x1b[m", "E csi p cut E csi F", "E csi p ctl csi F", "E csi p cut E csi F"},
    {"ESC and an intermediate", "\x1b(B", "E end t", "E esci F", "E end t"},
    {"a control byte after ESC and an intermediate",
     "\x1b(\x01\x18"
     "B",
     "E end t t t", "E esci ctl cut t t", "E end t t t"},
    {"a two-byte escape",
     "\x1b"
     "7",
     "E end", "E end", "E end"},
    {"DEL after an ESC", "\x1b\x7f[m", "E end t t", "E ign csi F", "E end t t"},
    {"a control byte after an ESC", "\x1b\x01", "E end", "E end", "E end"},
    {"an OSC string ended by BEL", "\x1b]0;t\x07", "E str s s s S", "E str s s s S", "E str s s s S"},
    {"an OSC string ended by ESC \\", "\x1b]0\x1b\\", "E str s s S", "E str s s S", "E str s s S"},
    {"BEL does not end a DCS string", "\x1bPq\x07\x1b\\", "E str s s s S", "E str s s s S", "E str s s s S"},
    {"SOS, PM and APC strings", "\x1bXa\x1b\\\x1b^\x1b\\\x1b_\x07\x1b\\", "E str s s S E str s S E str s s S",
     "E str s s S E str s S E str s s S", "E str s s S E str s S E str s s S"},
    {"a line feed cuts a string short", "\x1b]0\nx", "E str s cut t t", "E str s cut t t", "E str s cut t t"},
    {"a carriage return in a string", "\x1b]0\rx\x07", "E str s s s S", "E str s s s S", "E str s cut t t t"},
    {"an ESC in a string, then a line feed", "\x1b]0\x1b\n", "E str s s cut t", "E str s s cut t", "E str s s cut t"},
    {"an ESC in a string begins what follows", "\x1bP0\x1b[m", "E str s s re csi F", "E str s s re csi F",
     "E str s s re csi F"},
};

// Each call of Events starts a new reader, so no row depends on the one before, and a mismatch
// under one set of rules still lets the others be checked.
TEST(EscapeReader, EventsUnderEachUsersRules) {
    for (const Row& row : Rows) {
        SCOPED_TRACE(row.What);
        EXPECT_EQ(Events<ConversionRules>(row.In), row.Conversion);
        EXPECT_EQ(Events<TerminalRules>(row.In), row.Terminal);
        EXPECT_EQ(Events<GuardRules>(row.In), row.Guard);
    }
}

}  // namespace
}  // namespace tint

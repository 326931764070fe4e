/*
 * Takes argv one argument at a time, matching it against the caller's table in order; all progress
 * is kept in the OptionReader, so calls must share one.
 */
#include "options.h"

namespace tint {

OptionFound ReadOption(OptionReader& r, std::span<const OptionSpec> table) {
    if (r.Next >= r.Argc) return {OptionRead::End, 0, {}, {}};
    const std::string_view a = r.Argv[r.Next++];
    // Only the first "--" is a marker; a later one is a name.
    if (!r.Ended && a == "--") {  // nothing after it is an option
        r.Ended = true;
        if (r.Next >= r.Argc) return {OptionRead::End, 0, {}, {}};
        return {OptionRead::Name, 0, {}, r.Argv[r.Next++]};
    }
    if (r.Ended || a.size() < 2 || a[0] != '-') return {OptionRead::Name, 0, {}, a};  // - included
    for (unsigned id = 0; id < table.size(); ++id) {
        const OptionSpec& o = table[id];
        const bool letter = o.Letter != '\0' && a.size() == 2 && a[1] == o.Letter;
        const bool whole = a.size() == 2 + o.Long.size() && a.starts_with("--") && a.substr(2) == o.Long;
        if (letter || whole) {
            if (!o.Value) return {OptionRead::Option, id, {}, a};
            if (r.Next >= r.Argc) return {OptionRead::NoValue, id, {}, a};
            return {OptionRead::Option, id, r.Argv[r.Next++], a};
        }
        // For Long "out", "--out=x" has '=' at index 5 and its value from 6; "--out=" gives an
        // empty value, not NoValue.
        if (o.Value && a.size() > 2 + o.Long.size() && a.starts_with("--") && a.substr(2, o.Long.size()) == o.Long &&
            a[2 + o.Long.size()] == '=')
            return {OptionRead::Option, id, a.substr(3 + o.Long.size()), a};
    }
    return {OptionRead::Unknown, 0, {}, a};
}

unsigned OptionNumber(std::string_view text, unsigned most) {
    unsigned n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + static_cast<unsigned>(c - '0');
        // Checked at each digit, so n cannot wrap while most * 10 + 9 fits an unsigned: with most
        // 64, "100" stops at 100.
        if (n > most) return 0;
    }
    return n;
}

}  // namespace tint

// Writes a seeded corpus of ANSI art to standard output: 80-column CR LF
// lines of CP437 blocks and words, a colour change every few bytes,
// cursor-forward runs, now and then a clear screen and a macro.
//
//   gen_screens MEBIBYTES [SEED]
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

// Builds the text line by line. Random pieces are added until the column count reaches 80, then
// the colour is reset and the line joins a buffer, written out in chunks of about a mebibyte. The
// choices all draw on one generator through pick, so adding or moving a draw changes what follows
// it for the same seed.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: gen_screens MEBIBYTES [SEED]\n");
        return 1;
    }
    // Mebibytes to bytes: 2 becomes 2097152. An argument that is no number gives 0, and nothing is
    // generated.
    const std::size_t want = std::strtoull(argv[1], nullptr, 10) << 20;
    std::mt19937 rng(argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 1);
    auto pick = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };

    static const char blocks[] = "\xB0\xB1\xB2\xDB\xDC\xDF\xDD\xDE\xC4\xCD\xB3\xBA";
    static const char* const words[] = {"the", "file", "base",   "message", "area", "sysop", "door",
                                        "new", "scan", "online", "callers", "mail", "node",  "menu"};
    std::string out, line;
    out.reserve(1 << 20);
    std::size_t total = 0;
    while (total < want) {
        line.clear();
        if (pick(200) == 0) line += "\x1b[2J";
        // Colour changes leave col alone. The last piece may overshoot: a jump of 12 from column
        // 79 ends at 91.
        for (int col = 0; col < 80;) {
            switch (pick(10)) {
            case 0:
            case 1: line += "\x1b[" + std::to_string(30 + pick(8)) + "m"; break;
            case 2:
                line += "\x1b[" + std::to_string(pick(2)) + ";" + std::to_string(30 + pick(8)) + ";" +
                        std::to_string(40 + pick(8)) + "m";
                break;
            case 3: {
                const unsigned n = 1 + pick(12);
                line += "\x1b[" + std::to_string(n) + "C";
                col += static_cast<int>(n);
                break;
            }
            case 4:
            case 5: {
                const std::string w = words[pick(14)];
                line += w + " ";
                col += static_cast<int>(w.size()) + 1;
                break;
            }
            default:
                // The 12 must match the glyphs in blocks: the array also ends in a NUL, which a
                // larger bound could draw.
                for (unsigned n = 1 + pick(4); n > 0; --n, ++col) line += blocks[pick(12)];
                break;
            }
        }
        if (pick(100) == 0) line += "\x15\x0e";  // @USER@
        line += "\x1b[0m\r\n";
        out += line;
        total += line.size();
        if (out.size() >= (1 << 20)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    // Writes what gathered since the last full chunk.
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

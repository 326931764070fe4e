// Writes a seeded corpus of ANSI art to standard output, of one of two
// kinds:
//   art     80-column CR LF lines of CP437 blocks and words, a colour
//           change every few bytes, cursor-forward runs, now and then a
//           clear screen and a macro;
//   modern  the same lines, their sequences in the mix measured on a
//           large set of real screens of today's art: colours of one or
//           two parameters most, then of three or more, cursor forwards,
//           24-bit colours as an art editor's `t` sequences and as 38;2
//           and 48;2, save and restore, positionings, cursor up and back,
//           the bright 90-107 and 256-colour 38;5 and 48;5.
//
//   gen_screens MEBIBYTES [SEED] [art|modern]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

std::mt19937 rng;
unsigned Pick(unsigned n) { return static_cast<unsigned>(rng() % n); }
std::string Num(unsigned n) { return std::to_string(n); }

const char blocks[] = "\xB0\xB1\xB2\xDB\xDC\xDF\xDD\xDE\xC4\xCD\xB3\xBA";
const char* const words[] = {"the", "file", "base",   "message", "area", "sysop", "door",
                             "new", "scan", "online", "callers", "mail", "node",  "menu"};

// A few characters of text; returns how many columns they take.
int Text(std::string& line) {
    if (Pick(3) == 0) {
        const std::string w = words[Pick(14)];
        line += w + " ";
        return static_cast<int>(w.size()) + 1;
    }
    const unsigned n = 1 + Pick(4);
    for (unsigned i = 0; i < n; ++i) line += blocks[Pick(12)];
    return static_cast<int>(n);
}

// The generated art's line: a sequence or text, one of ten ways each step.
void ArtLine(std::string& line) {
    if (Pick(200) == 0) line += "\x1b[2J";
    for (int col = 0; col < 80;) {
        switch (Pick(10)) {
        case 0:
        case 1: line += "\x1b[" + Num(30 + Pick(8)) + "m"; break;
        case 2: line += "\x1b[" + Num(Pick(2)) + ";" + Num(30 + Pick(8)) + ";" + Num(40 + Pick(8)) + "m"; break;
        case 3: {
            const unsigned n = 1 + Pick(12);
            line += "\x1b[" + Num(n) + "C";
            col += static_cast<int>(n);
            break;
        }
        case 4:
        case 5: {
            const std::string w = words[Pick(14)];
            line += w + " ";
            col += static_cast<int>(w.size()) + 1;
            break;
        }
        default:
            for (unsigned n = 1 + Pick(4); n > 0; --n, ++col) line += blocks[Pick(12)];
            break;
        }
    }
}

// A screen's palette: art draws with a few colours, sixteen here, which its
// 24-bit and 256-colour sequences repeat.
struct Palette {
    std::string Rgb[16];  // "r;g;b"
    unsigned Index[16];   // 256-colour indexes
};
Palette palette;
void NewPalette() {
    for (auto& c : palette.Rgb) c = Num(Pick(256)) + ";" + Num(Pick(256)) + ";" + Num(Pick(256));
    for (auto& i : palette.Index) i = Pick(256);
}

// One sequence of today's art, in the measured mix (per thousand
// sequences). row is the screen row the line is drawn on.
void ModernSeq(std::string& line, int& col, unsigned row) {
    const unsigned p = Pick(1000);
    if (p < 80) {  // three or more parameters
        line += Pick(2) == 0 ? "\x1b[0;1;" : "\x1b[0;";
        line += Num(30 + Pick(8)) + ";" + Num(40 + Pick(8)) + "m";
    } else if (p < 150) {
        const unsigned n = 1 + Pick(12);
        line += "\x1b[" + Num(n) + "C";
        col += static_cast<int>(n);
    } else if (p < 207) {  // an art editor's 24-bit colour: 0 background, 1 foreground
        line += "\x1b[" + Num(Pick(2)) + ";" + palette.Rgb[Pick(16)] + "t";
    } else if (p < 229) {
        line += std::string(Pick(2) == 0 ? "\x1b[38;2;" : "\x1b[48;2;") + palette.Rgb[Pick(16)] + "m";
    } else if (p < 238) {  // save, a little text, restore: two sequences
        line += "\x1b[s";
        col += Text(line);
        line += "\x1b[u";
    } else if (p < 250) {  // on down the screen, at the column already reached
        line += "\x1b[" + Num(row) + ";" + Num(static_cast<unsigned>(col) + 1) + "H";
    } else if (p < 262) {
        line += "\x1b[" + Num(1 + Pick(3)) + "A";
    } else if (p < 269) {
        line += "\x1b[" + Num(Pick(2) == 0 ? 90 + Pick(8) : 100 + Pick(8)) + "m";
    } else if (p < 276) {
        line += std::string(Pick(2) == 0 ? "\x1b[38;5;" : "\x1b[48;5;") + Num(palette.Index[Pick(16)]) + "m";
    } else if (p < 280) {
        line += "\x1b[" + Num(1 + Pick(3)) + "D";
    } else {  // one or two parameters: the rest (a line's reset at its end is one too)
        switch (Pick(4)) {
        case 0: line += "\x1b[" + Num(30 + Pick(8)) + "m"; break;
        case 1: line += "\x1b[" + Num(40 + Pick(8)) + "m"; break;
        case 2: line += "\x1b[" + Num(Pick(2)) + ";" + Num(30 + Pick(8)) + "m"; break;
        default: line += "\x1b[" + Num(30 + Pick(8)) + ";" + Num(40 + Pick(8)) + "m"; break;
        }
    }
}

void ModernLine(std::string& line, unsigned row) {
    for (int col = 0; col < 80;) {
        if (Pick(2) == 0) {
            ModernSeq(line, col, row);
        } else {
            col += Text(line);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool modern = argc > 3 && std::strcmp(argv[3], "modern") == 0;
    if (argc < 2 || (argc > 3 && !modern && std::strcmp(argv[3], "art") != 0)) {
        std::fprintf(stderr, "usage: gen_screens MEBIBYTES [SEED] [art|modern]\n");
        return 1;
    }
    const std::size_t want = std::strtoull(argv[1], nullptr, 10) << 20;
    rng.seed(argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 1);

    std::string out, line;
    out.reserve(1 << 20);
    std::size_t total = 0;
    unsigned row = 1;
    NewPalette();
    while (total < want) {
        line.clear();
        if (modern) {
            if (row > 25 && Pick(100) == 0) {  // a new screen
                line += "\x1b[2J";
                row = 1;
                NewPalette();
            }
            ModernLine(line, row);
        } else {
            ArtLine(line);
        }
        if (Pick(100) == 0) line += "\x15\x0e";  // @USER@
        line += "\x1b[0m\r\n";
        ++row;
        out += line;
        total += line.size();
        if (out.size() >= (1 << 20)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

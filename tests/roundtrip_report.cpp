// For each screen file in a folder: the share of its cells that look the
// same after conversion and viewing, the first rows that differ, and the
// escape sequences in it that the display format cannot carry.
//
//   roundtrip_report [--render] [--glyphs] FOLDER
//
// With --render the screens are converted by drawing, and the terminal
// that shows the screen itself acts as a PC terminal (it wraps at once and
// a clear homes). Macro tokens take no cell there: the screen is shown
// without its macro bytes, and the display file with nothing for each token.
// With --glyphs, Ctrl-B, Ctrl-C, Ctrl-S and Ctrl-U are pictures: converted
// so, and shown as their glyphs on both sides.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "convert.h"
#include "display.h"
#include "dostext.h"
#include "expand.h"
#include "macros.h"
#include "render.h"
#include "sauce.h"
#include "textfile.h"
#include "vterm_grid.h"

namespace fs = std::filesystem;

// Kinds of sequence outside what the format carries, by a rough reading
// of each ESC [ ... final byte.
static void Tally(std::string_view text, std::map<std::string, int>& kinds) {
    for (std::size_t at = 0; (at = text.find("\x1b[", at)) != std::string_view::npos; at += 2) {
        std::size_t end = at + 2;
        while (end < text.size() && (text[end] < 0x40 || text[end] > 0x7E)) ++end;
        if (end >= text.size()) break;
        const std::string_view params = text.substr(at + 2, end - at - 2);
        const char final = text[end];
        const char* kind = nullptr;
        switch (final) {
        case 'A': kind = "cursor up (A)"; break;
        case 'B': kind = "cursor down (B)"; break;
        case 'K': kind = "erase line (K)"; break;
        case 'J': kind = params == "2" ? nullptr : "erase display other than 2J"; break;
        case 'f':
        case 'H':
            kind =
                params.find(';') != std::string_view::npos || params.empty() ? "absolute row and column (H)" : nullptr;
            break;
        case 'm':
            if (params.find("38;5") != std::string_view::npos || params.find("48;5") != std::string_view::npos)
                kind = "256-colour SGR";
            else if (params.empty())
                kind = "SGR without parameters (m)";
            break;
        case 'C':
        case 'D':
        case 's':
        case 'u': break;
        default: kind = "other"; break;
        }
        if (kind) ++kinds[kind];
    }
}

// The screen without its macro bytes: the single ones and the Ctrl-S and
// Ctrl-U pairs with their code bytes (CR LF as one); with glyphs, the bell
// alone.
static std::string WithoutMacros(std::string_view text, bool glyphs) {
    std::string s;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (glyphs) {
            if (b != 0x07) s += text[i];
            continue;
        }
        if (b == tint::CtrlS || b == tint::CtrlU) {
            i += text.substr(i + 1, 2) == "\r\n" ? 2 : 1;
            continue;
        }
        if (!tint::SingleMacro(b).empty()) continue;
        s += text[i];
    }
    return s;
}

int main(int argc, char** argv) {
    bool render = false, glyphs = false;
    int arg = 1;
    for (; arg + 1 < argc; ++arg) {
        const std::string_view a = argv[arg];
        if (a == "--render") {
            render = true;
        } else if (a == "--glyphs") {
            glyphs = true;
        } else {
            break;
        }
    }
    if (arg + 1 != argc) {
        std::fprintf(stderr, "usage: roundtrip_report [--render] [--glyphs] FOLDER\n");
        return 1;
    }
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(argv[arg]))
        if (e.is_regular_file() && e.path().extension() != ".md") files.push_back(e.path());
    std::sort(files.begin(), files.end());

    long total = 0, kept = 0;
    int whole = 0;
    std::map<std::string, int> kinds, filesWith;
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string raw = ss.str();
        tint::Sauce record;
        const std::size_t sauce = tint::FindSauce(raw, record);
        if (render) raw = raw.substr(0, raw.size() - sauce);  // as the program's reader leaves it out
        raw = raw.substr(0, raw.find('\x1A'));                // a terminal would not show the SAUCE record
        // Line ends go to the caller as CR LF, however the file stores them.
        std::string sent;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\n' && (i == 0 || raw[i - 1] != '\r')) sent += '\r';
            sent += raw[i];
        }
        raw = sent;

        const int rows = 2 + static_cast<int>(std::count(raw.begin(), raw.end(), '\n')) + 60;
        tint::ByteBuf shown;
        Grid want;
        if (render) {
            tint::ConvertOptions size = tint::SizeFor({}, record);
            size.Columns = GridCols;
            size.Rows = static_cast<unsigned>(rows);
            size.Glyphs = glyphs;
            tint::ExpandText(TokensTakeNoCell(tint::RenderText(raw, size).Display), shown);
            want = Render(WithoutMacros(raw, glyphs), rows, true, glyphs);
        } else {
            tint::ConvertOptions opts;
            opts.Glyphs = glyphs;
            tint::ExpandText(tint::ConvertText(Cleaned(raw), opts).Display, shown);
            want = Render(raw, rows, false, glyphs);
        }
        // The board's caller has a PC terminal too.
        const Grid got = Render(tint::View(shown), rows, render, glyphs);
        long cells = 0, same = 0;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < GridCols; ++c) {
                const Cell& w = want[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
                const Cell& g = got[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
                if (SameLook(w, Cell{}) && SameLook(g, Cell{})) continue;  // blank on both
                ++cells;
                same += SameLook(w, g);
            }
        total += cells;
        kept += same;
        whole += same == cells;
        std::map<std::string, int> mine;
        Tally(raw, mine);
        for (const auto& [k, n] : mine) kinds[k] += n, ++filesWith[k];

        std::printf("%-40s %6.1f%%", path.filename().c_str(), cells ? 100.0 * same / cells : 100.0);
        const auto diff = DifferingRows(want, got, 3);
        if (!diff.empty()) {
            std::printf("  rows");
            for (int r : diff) std::printf(" %d", r + 1);
        }
        std::printf("\n");
    }
    std::printf("\n%zu screens, %d identical, %.1f%% of %ld drawn cells survive\n", files.size(), whole,
                total ? 100.0 * kept / total : 100.0, total);
    std::printf("sequences the format does not carry (occurrences, screens):\n");
    for (const auto& [k, n] : kinds) std::printf("  %-32s %6d %4d\n", k.c_str(), n, filesWith[k]);
    if (kinds.empty()) std::printf("  none\n");
    return 0;
}

#include "vterm_grid.h"

#include <vterm.h>
#include <algorithm>

#include "display.h"
#include "macros.h"

namespace {

// The upper half of code page 437.
constexpr char16_t Cp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The glyphs a PC terminal draws for control bytes that do not act.
constexpr char16_t Cp437Low[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// The control bytes that stand for macros unless they are pictures.
bool PictureControl(unsigned char b) { return b == 0x02 || b == 0x03 || b == 0x13 || b == 0x15; }

// Whether a PC terminal draws the control byte as its glyph: all but NUL
// (a space), BS, TAB, LF, CR and ESC, and those that stand for macros.
bool DrawnControl(unsigned char b) {
    switch (b) {
    case 0x02:
    case 0x03:
    case 0x07:
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0D:
    case 0x13:
    case 0x15:
    case 0x1B: return false;
    default: return b < 0x20;
    }
}

void PutUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool SameRgb(const VTermColor& a, const VTermColor& b) {
    return a.rgb.red == b.rgb.red && a.rgb.green == b.rgb.green && a.rgb.blue == b.rgb.blue;
}

// A colour as a PC screen shows it: ANSI colour number 0-7, whether it is
// the bright one of the pair, and whether it is one of the first eight,
// which bold makes bright (as terminals do; not so a palette or 24-bit one).
struct Colour16 {
    int Ansi;
    bool Bright;
    bool Basic = false;
};

// The VGA colours in ANSI order: the eight, then their bright ones.
constexpr int Vga[16][3] = {
    {0x00, 0x00, 0x00}, {0xAA, 0x00, 0x00}, {0x00, 0xAA, 0x00}, {0xAA, 0x55, 0x00},
    {0x00, 0x00, 0xAA}, {0xAA, 0x00, 0xAA}, {0x00, 0xAA, 0xAA}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0xFF, 0x55, 0x55}, {0x55, 0xFF, 0x55}, {0xFF, 0xFF, 0x55},
    {0x55, 0x55, 0xFF}, {0xFF, 0x55, 0xFF}, {0x55, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
};
// The PC attribute order of the same colours, for breaking a tie the way
// the display format does: the lower attribute index wins.
constexpr int AttrOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The nearest of the first count VGA colours to r, g, b.
Colour16 Nearest(int r, int g, int b, int count) {
    int best = -1, bestDist = 0, bestAttr = 0;
    for (int i = 0; i < count; ++i) {
        const int d =
            (r - Vga[i][0]) * (r - Vga[i][0]) + (g - Vga[i][1]) * (g - Vga[i][1]) + (b - Vga[i][2]) * (b - Vga[i][2]);
        const int attr = AttrOf[i % 8] + (i >= 8 ? 8 : 0);
        if (best < 0 || d < bestDist || (d == bestDist && attr < bestAttr)) best = i, bestDist = d, bestAttr = attr;
    }
    return {best % 8, best >= 8};
}

// Any colour the terminal holds, reduced to the 16 (foregrounds) or the
// 8 (backgrounds, count 8) of a PC screen: the palette's own first sixteen
// as they are, the 256-colour cube and greys and 24-bit colours to the
// nearest.
Colour16 Reduce(const VTermState* state, VTermColor c, int count) {
    int r, g, b;
    if (VTERM_COLOR_IS_INDEXED(&c)) {
        const int n = c.indexed.idx;
        if (n < 16) return {n % 8, count == 16 && n >= 8, n < 8};
        if (n >= 232) {
            r = g = b = 8 + 10 * (n - 232);
        } else {
            static constexpr int Level[6] = {0, 95, 135, 175, 215, 255};
            r = Level[(n - 16) / 36], g = Level[(n - 16) / 6 % 6], b = Level[(n - 16) % 6];
        }
        return Nearest(r, g, b, count);
    }
    vterm_state_convert_color_to_rgb(state, &c);
    for (int i = 0; i < 16; ++i) {  // the default colours are palette ones
        VTermColor p;
        vterm_state_get_palette_color(state, i, &p);
        vterm_state_convert_color_to_rgb(state, &p);
        if (SameRgb(c, p)) return {i % 8, count == 16 && i >= 8, i < 8};
    }
    return Nearest(c.rgb.red, c.rgb.green, c.rgb.blue, count);
}

}  // namespace

// The bytes as libvterm takes them: CP437 as UTF-8, and ESC[s and ESC[u
// as the equivalent ESC 7 and ESC 8 (libvterm reads ESC[s as setting
// margins; a PC terminal takes them as save and restore cursor).
static std::string ForVterm(std::string_view bytes, bool glyphs = false) {
    std::string utf8;
    utf8.reserve(bytes.size() * 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes.substr(i, 3) == "\x1b[s" || bytes.substr(i, 3) == "\x1b[u") {
            utf8 += '\x1b';
            utf8 += bytes[i + 2] == 's' ? '7' : '8';
            i += 2;
            continue;
        }
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (glyphs && PictureControl(b)) {
            PutUtf8(utf8, Cp437Low[b]);
            continue;
        }
        PutUtf8(utf8, b < 0x80 ? char32_t{b} : char32_t{Cp437High[b - 0x80]});
    }
    return utf8;
}

// Writes bytes as a PC terminal would take them: after text written to the
// last column, a line break (libvterm would wait for the next character);
// after ESC[2J, the home; control bytes that do not act as
// their glyphs (with glyphs, the macro bytes too; with del, DEL too). A
// rough reading of escapes tells text from them.
static void WritePc(VTerm* vt, std::string_view bytes, bool glyphs, int cols = GridCols, bool del = false) {
    auto drawn = [glyphs](unsigned char b) { return DrawnControl(b) || (glyphs && PictureControl(b)); };
    VTermState* state = vterm_obtain_state(vt);
    enum { Text, Esc, Csi, Str } st = Text;
    std::size_t csiAt = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (st == Text && (bytes.substr(i, 3) == "\x1b[s" || bytes.substr(i, 3) == "\x1b[u")) {
            vterm_input_write(vt,
                              bytes[i + 2] == 's' ? "\x1b"
                                                    "7"
                                                  : "\x1b"
                                                    "8",
                              2);
            i += 2;
            continue;
        }
        const auto b = static_cast<unsigned char>(bytes[i]);
        bool lastColumn = false;
        switch (st) {
        case Text:
            if (b == 0x1B) {
                st = Esc;
            } else if ((b >= 0x20 && b != 0x7F) || drawn(b) || (del && b == 0x7F)) {
                VTermPos pos;
                vterm_state_get_cursorpos(state, &pos);
                lastColumn = pos.col == cols - 1;
            }
            break;
        case Esc:
            st = b == '[' ? Csi : b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_' ? Str : Text;
            csiAt = i + 1;
            break;
        case Csi:
            if (b >= 0x40 && b <= 0x7E) st = Text;
            break;
        case Str:
            if (b == 0x07 || b == '\\') st = Text;
            break;
        }
        std::string one;
        if (st == Text && drawn(b)) {
            PutUtf8(one, Cp437Low[b]);
        } else if (st == Text && del && b == 0x7F) {
            PutUtf8(one, 0x2302);  // a PC draws DEL too
        } else {
            one = ForVterm(bytes.substr(i, 1));
        }
        vterm_input_write(vt, one.data(), one.size());
        if (lastColumn) vterm_input_write(vt, "\r\n", 2);
        if (st == Text && b == 'J' && bytes.substr(csiAt, i - csiAt) == "2") vterm_input_write(vt, "\x1b[H", 3);
    }
}

static Grid RenderOn(std::string_view bytes, int rows, int cols, bool pc, bool glyphs, bool del,
                     int* cursorRow = nullptr) {
    VTerm* vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, 1);
    VTermState* state = vterm_obtain_state(vt);
    VTermScreen* screen = vterm_obtain_screen(vt);
    // Default colours are the palette's white on black, so "default" and
    // an explicit 37 or 40 read the same.
    VTermColor white, black;
    vterm_state_get_palette_color(state, 7, &white);
    vterm_state_get_palette_color(state, 0, &black);
    vterm_state_set_default_colors(state, &white, &black);
    vterm_state_set_bold_highbright(state, 0);
    vterm_screen_reset(screen, 1);
    if (pc) {
        WritePc(vt, bytes, glyphs, cols, del);
    } else {
        const std::string utf8 = ForVterm(bytes, glyphs);
        vterm_input_write(vt, utf8.data(), utf8.size());
    }

    Grid g(static_cast<std::size_t>(rows), std::vector<Cell>(static_cast<std::size_t>(cols)));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            VTermScreenCell vc;
            vterm_screen_get_cell(screen, VTermPos{r, c}, &vc);
            Cell& cell = g[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
            cell.Glyph = vc.chars[0] == 0 ? U' ' : vc.chars[0];
            const Colour16 fg = Reduce(state, vc.fg, 16);
            cell.Fg = fg.Ansi;
            cell.Bg = Reduce(state, vc.bg, 8).Ansi;
            cell.BgBright = VTERM_COLOR_IS_INDEXED(&vc.bg) && vc.bg.indexed.idx >= 8 && vc.bg.indexed.idx < 16;
            cell.Bright = fg.Bright || (vc.attrs.bold && fg.Basic);
            cell.Blink = vc.attrs.blink;
            if (vc.attrs.reverse) std::swap(cell.Fg, cell.Bg);
        }
    if (cursorRow != nullptr) {
        VTermPos pos;
        vterm_state_get_cursorpos(state, &pos);
        *cursorRow = pos.row;
    }
    vterm_free(vt);
    return g;
}

Grid Render(std::string_view bytes, int rows, bool pc, bool glyphs) {
    return RenderOn(bytes, rows, GridCols, pc, glyphs, false);
}

Grid RenderWide(std::string_view bytes, int rows, int cols, bool pc, int* cursorRow) {
    return RenderOn(bytes, rows, cols, pc, false, false, cursorRow);
}

Grid RenderWrapping(std::string_view bytes, int rows, int cols) {
    return RenderOn(bytes, rows, cols, true, true, true);
}

bool SameLook(const Cell& a, const Cell& b) {
    if (a.Glyph != b.Glyph || a.Bg != b.Bg) return false;
    if (a.Glyph == U' ' || a.Glyph == 0xA0) return true;
    return a.Fg == b.Fg && a.Bright == b.Bright && a.Blink == b.Blink;
}

std::vector<int> DifferingRows(const Grid& a, const Grid& b, std::size_t limit) {
    std::vector<int> rows;
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t r = 0; r < n && rows.size() < limit; ++r) {
        const bool same = r < a.size() && r < b.size() && std::equal(a[r].begin(), a[r].end(), b[r].begin(), SameLook);
        if (!same) rows.push_back(static_cast<int>(r));
    }
    return rows;
}

std::string RowText(const Grid& g, int row) {
    std::string s;
    for (const Cell& c : g[static_cast<std::size_t>(row)]) PutUtf8(s, c.Glyph);
    return s;
}

std::string TokensTakeNoCell(std::string_view display) {
    static const std::vector<std::string> tokens = [] {
        std::vector<std::string> t{"@CLS@"};
        for (unsigned b = 0; b < 256; ++b) {
            const auto c = static_cast<unsigned char>(b);
            for (const std::string_view m :
                 {tint::SingleMacro(c), tint::PairMacro(tint::CtrlS, c), tint::PairMacro(tint::CtrlU, c)})
                if (!m.empty() && std::find(t.begin(), t.end(), m) == t.end()) t.emplace_back(m);
        }
        return t;
    }();
    std::string s;
    for (std::size_t i = 0; i < display.size(); ++i) {
        if (tint::ColorCodeValue(display.substr(i)) >= 0) {  // read first, as a reader does
            s += display.substr(i, tint::ColorCodeSize);
            i += tint::ColorCodeSize - 1;
            continue;
        }
        const auto t =
            display[i] != '@' ? tokens.end() : std::find_if(tokens.begin(), tokens.end(), [&](const std::string& tok) {
                return display.compare(i, tok.size(), tok) == 0;
            });
        if (t == tokens.end()) {
            s += display[i];
            continue;
        }
        s += *t == "@CLS@" ? "\x1b[2J\x1b[H" : "\x07";
        i += t->size() - 1;
    }
    return s;
}

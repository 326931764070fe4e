// Feeds bytes to the viewer as a display file. Besides not crashing, the
// output must be the same byte for byte whether the file goes through the
// fast route or the reference alone, whole, in small blocks, or read in
// small chunks into a writer with a small buffer; and expanding the output
// again must change nothing: an expansion never leaves a complete colour
// code behind. The same holds for the UTF-8 output, which must also be
// what the terminal filter makes of the CP437 output, and with iCE colours
// the fast route must still give what the reference gives.
// Its page form (--html) must not depend on the route, the blocks or the
// carriage returns either, and holds no tag but the page\'s own.
// The caller's view with nothing to act on or fill is the plain view; with
// the board's tokens acted on and a value of the input's own bytes filled,
// into a pipe or on a terminal, it does not depend on the blocks, and a
// value is never read as a token or a sequence.
#include <cstdint>

#include "caller.h"
#include "expand.h"
#include "harness.h"
#include "html.h"
#include "pieces.h"
#include "termguard.h"

// The section of text fed in blocks of piece bytes, through the fast
// route or the reference alone.
static std::string Page(std::string_view text, std::size_t piece, unsigned columns, bool reference = false) {
    tint::HtmlWriter w;
    tint::ByteBuf out;
    tint::StartSection(w, "id", "NAME", false, columns, out);
    w.ReferenceOnly = reference;
    for (std::size_t at = 0; at < text.size(); at += piece) tint::HtmlBlock(w, text.substr(at, piece), out);
    tint::EndSection(w, out);
    return std::string(tint::View(out));
}

// Whether every '<' opens one of the tags the page writes itself.
static bool OwnTagsOnly(std::string_view page) {
    static constexpr std::string_view Tags[] = {"<section id=\"", "</section>",      "<h2>",    "</h2>", "<pre>",
                                                "</pre>",         "<span class=\"f", "</span>", "<i>",   "</i>"};
    for (std::size_t at = page.find('<'); at != std::string_view::npos; at = page.find('<', at + 1)) {
        bool own = false;
        for (const std::string_view t : Tags) own = own || page.substr(at, t.size()) == t;
        if (!own) return false;
    }
    return true;
}

static std::string Expand(std::string_view text, tint::Route way = tint::Route::Fast,
                          tint::Encoding enc = tint::Encoding::Cp437, bool ice = false) {
    tint::ByteBuf out;
    tint::ExpandText(text, out, way, enc, ice);
    return std::string(tint::View(out));
}

// What the terminal filter writes for UTF-8 where no terminal is guarded.
static std::string Utf8Filtered(std::string_view text) {
    tint::TermFilter f;
    tint::StartFilter(f, {.Screen = false, .Utf8 = true});
    tint::ByteBuf out;
    tint::FilterBlock(f, text, out);
    tint::EndFilter(f, out);
    return std::string(tint::View(out));
}

// The program's loop on the display file, read in chunks into a writer
// with a small buffer.
static std::string Streamed(const std::string& display, const std::uint8_t* data, tint::Encoding enc) {
    const int src = fuzz::MemFile(display), dst = fuzz::MemFile();
    {
        tint::TextReader r(src);
        fuzz::Chunked(r, data[1]);
        tint::TextWriter out(dst, tint::BlockBytes{1 + data[1] % 32u});
        fuzz::Check(tint::ExpandStream(r, out, enc) == tint::ReadStatus::End, "read to the end");
        fuzz::Check(tint::FlushText(out), "written");
    }
    std::string got = fuzz::Contents(dst);
    close(src), close(dst);
    return got;
}

// The caller's view of the expanded text fed piece bytes at a time, each
// pause ended at once.
static std::string Caller(std::string_view text, bool actions, const tint::ShowOptions& show,
                          const tint::TokenValues& values, std::size_t piece) {
    tint::ByteBuf expanded, out;
    tint::ExpandText(text, expanded, tint::Route::Fast, tint::FedEncoding(show));
    tint::CallerView v;
    tint::StartCaller(v, actions, show, values);
    for (std::size_t at = 0; at < expanded.Size; at += piece) {
        std::string_view in = tint::View(expanded).substr(at, piece);
        for (tint::CallerStop stop; (stop = tint::CallerBlock(v, in, out)) != tint::CallerStop::End;)
            if (stop == tint::CallerStop::Pause) tint::EndPause(v, out);
    }
    tint::EndCaller(v, out);
    return std::string(tint::View(out));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string display(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::string text = display.substr(0, display.find('\x1A'));

    const std::string whole = Expand(text);
    fuzz::Check(Expand(text, tint::Route::Reference) == whole, "the fast route gives what the reference gives");
    fuzz::Check(Expand(Cleaned(display)) == whole, "carriage returns dropped wherever they stand");
    fuzz::Check(Expand(whole) == whole, "expansion is idempotent");
    fuzz::Check(ExpandInPieces(text, 1 + data[0] % 8) == whole, "expansion independent of blocks");
    fuzz::Check(Streamed(display, data, tint::Encoding::Cp437) == whole, "output independent of reads");

    const auto utf8 = tint::Encoding::Utf8;
    const std::string shown = Expand(text, tint::Route::Fast, utf8);
    fuzz::Check(Expand(text, tint::Route::Reference, utf8) == shown, "in UTF-8 too");
    fuzz::Check(Utf8Filtered(whole) == shown, "UTF-8 written as the terminal filter writes it");
    fuzz::Check(ExpandInPieces(text, 1 + data[0] % 64, utf8) == shown, "UTF-8 independent of blocks");
    fuzz::Check(Streamed(display, data, utf8) == shown, "UTF-8 independent of reads");

    for (const tint::Encoding enc : {tint::Encoding::Cp437, utf8}) {
        fuzz::Check(Expand(text, tint::Route::Fast, enc, true) == Expand(text, tint::Route::Reference, enc, true),
                    "with iCE colours too");
    }

    // the screen's width: the page's own, or any other
    const unsigned columns = data[0] % 2 == 0 ? tint::HtmlColumns : 1 + data[1] % 255;
    const std::string page = Page(text, text.size() + 1, columns);
    fuzz::Check(Page(text, text.size() + 1, columns, true) == page,
                "page: the fast route gives what the reference gives");
    fuzz::Check(Page(text, 1 + data[0] % 8, columns) == page, "page independent of blocks");
    fuzz::Check(Page(Cleaned(text), text.size() + 1, columns) == page,
                "page: carriage returns dropped wherever they stand");
    fuzz::Check(OwnTagsOnly(page), "no tag from the file");

    const tint::TokenValues none;
    fuzz::Check(Caller(text, false, {}, none, text.size() + 1) == whole, "the caller's view with nothing to do");
    tint::TokenValues values;
    const std::string value = text.substr(0, 16);
    fuzz::Check(tint::SetValue(values, "USER=" + value).empty(), "a value may be any bytes");
    for (const tint::ShowOptions& show :
         {tint::ShowOptions{}, tint::ShowOptions{.Screen = true}, tint::ShowOptions{.Screen = true, .Utf8 = true}}) {
        const std::string seen = Caller(text, true, show, values, text.size() + 1);
        fuzz::Check(Caller(text, true, show, values, 1 + data[1] % 9) == seen,
                    "the caller's view independent of blocks");
        // the value alone: shown text, with no control in it (in CP437 on a
        // terminal no byte 0x80-0x9F either, in UTF-8 no character of them)
        const std::string alone = Caller("@USER@", true, show, values, 7);
        bool commands = alone.find_first_of("\x1b\x07") != std::string::npos;
        for (std::size_t i = 0; i < alone.size(); ++i) {
            const auto b = static_cast<unsigned char>(alone[i]);
            if (show.Utf8) {
                commands =
                    commands || (b == 0xC2 && i + 1 < alone.size() && static_cast<unsigned char>(alone[i + 1]) <= 0x9F);
            } else if (show.Screen) {
                commands = commands || (b >= 0x80 && b <= 0x9F);
            }
        }
        fuzz::Check(!commands, "a value commands nothing");
    }

    return 0;
}

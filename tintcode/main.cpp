// tintcode: converts a screen file (ANSI sequences and control-code macros)
// into a display file of colour codes and macro tokens.
#include <cerrno>
#include <new>
#include <string>

#include "exitstatus.h"
#include "filename.h"
#include "options.h"
#include "pack.h"
#include "program.h"
#include "shown.h"
#include "system.h"
#include "textfile.h"
#include "tint_version.h"

using namespace tint;

// Ends the run with status, once the messages are out.
static int Exit(int status) {
    FlushText(MessageOut);
    return status;
}

static constexpr std::string_view Banner = "\nTINTCODE v1.2\n";
static constexpr std::string_view Usage =
    "Usage: TINTCODE SrcFile[.src] [DstFile[.dst]]\n"
    "Where: SrcFile = name of input file (default extension is SCR)\n"
    "       DstFile = name of output file (default extension is BBS)\n";
// --help's forms of the command line, after the usage.
static constexpr std::string_view Forms =
    "Forms: tintcode [OPTION]... SRC [DST]\n"
    "       tintcode --each [OPTION]... NAME...\n"
    "An option may stand anywhere; after -- every argument is a name.\n";
static constexpr std::string_view Options =
    "  -u, --utf8       read the screen as UTF-8 and write its CP437 bytes\n"
    "  -r, --render     draw the screen on a grid, then write what it shows\n"
    "  -g, --glyphs     Ctrl-B, Ctrl-C, Ctrl-S and Ctrl-U are pictures, not macros\n"
    "      --columns N  width of the grid, 1-255 (with --render)\n"
    "      --rows N     height of the grid, 1-10000 (with --render)\n"
    "      --ice        blink is a bright background (with --render)\n"
    "      --late-wrap  wrap as a VT-style terminal does, when the next character comes (with --render)\n"
    "  -e, --each       convert every name given; a folder stands for its screens\n"
    "  -t, --to DIR     with --each: every display file goes in DIR\n"
    "  -q, --quiet      only the hints, the errors, and the summary of --each\n"
    "  -w, --whole-names  the display file keeps the screen's whole name: A.002 makes A.002.BBS\n"
    "      --raw        no guard: a terminal gets the display text as it is\n"
    "  -h, --help       show this text\n"
    "  -V, --version    show the version\n"
    "      --           end of the options; a name - is standard input or output\n";

// The options, as the usage lists them: each enumerator is its row's index.
enum : unsigned {
    OptUtf8,
    OptRender,
    OptGlyphs,
    OptColumns,
    OptRows,
    OptIce,
    OptLateWrap,
    OptEach,
    OptTo,
    OptQuiet,
    OptWholeNames,
    OptRaw,
    OptHelp,
    OptVersion,
    OptCount
};
static constexpr OptionSpec OptionTable[] = {
    {"utf8", 'u'},        {"render", 'r'},     {"glyphs", 'g'}, {"columns", '\0', true}, {"rows", '\0', true},
    {"ice", '\0'},        {"late-wrap", '\0'}, {"each", 'e'},   {"to", 't', true},       {"quiet", 'q'},
    {"whole-names", 'w'}, {"raw", '\0'},       {"help", 'h'},   {"version", 'V'},
};
static_assert(std::size(OptionTable) == OptCount, "a row for each option");

// The first name of the command line, which the out-of-memory message
// names when no file was opened yet; empty until one is read.
static std::string_view FirstName;

static CommandLine ReadCommandLine(OptionReader args) {
    CommandLine cl;
    bool gridOption = false;  // --columns, --rows, --ice or --late-wrap
    for (OptionFound o; (o = ReadOption(args, OptionTable)).Read != OptionRead::End;) {
        if (o.Read == OptionRead::Name) {
            if (cl.Names.empty()) FirstName = o.Arg;
            cl.Names.emplace_back(o.Arg);
            continue;
        }
        if (o.Read == OptionRead::Unknown) {
            cl.Error = "unknown option " + Shown(o.Arg);
            return cl;
        }
        // A value the command line ends before is an empty one.
        switch (o.Id) {
        case OptHelp: cl.Action = CommandLine::Help; return cl;
        case OptVersion: cl.Action = CommandLine::Version; return cl;
        case OptUtf8: cl.Opts.Utf8 = true; break;
        case OptRender: cl.Opts.Render = true; break;
        case OptGlyphs: cl.Opts.Glyphs = true; break;
        case OptRaw: cl.Raw = true; break;
        case OptIce: cl.Opts.Ice = gridOption = true; break;
        case OptLateWrap: cl.Opts.LateWrap = gridOption = true; break;
        case OptEach: cl.Each = true; break;
        case OptQuiet: cl.Quiet = true; break;
        case OptWholeNames: cl.WholeNames = true; break;
        case OptTo:
            cl.To = o.Value;
            if (cl.To.empty()) {
                cl.Error = "option --to needs a folder";
                return cl;
            }
            break;
        case OptColumns:
        case OptRows: {
            const bool cols = o.Id == OptColumns;
            const unsigned n = OptionNumber(o.Value, cols ? 255 : 10000);
            if (n == 0) {
                cl.Error = cols ? "option --columns needs a number from 1 to 255"
                                : "option --rows needs a number from 1 to 10000";
                return cl;
            }
            (cols ? cl.Opts.Columns : cl.Opts.Rows) = n;
            gridOption = true;
            break;
        }
        default: break;
        }
    }
    if (gridOption && !cl.Opts.Render) cl.Error = "options --columns, --rows, --ice and --late-wrap need --render";
    if (!cl.To.empty() && !cl.Each && cl.Error.empty()) cl.Error = "option --to needs --each";
    if (cl.Each && cl.Error.empty()) {
        for (const std::string_view name : cl.Names)
            if (IsDash(name)) cl.Error = "- is no file to convert with --each";
        if (cl.Names.empty()) cl.Error = "option --each needs names";
    }
    return cl;
}

// The one-file form: SrcFile, and DstFile or the name derived from the
// source.
static int ConvertOne(const CommandLine& cl, unsigned closed) {
    const std::size_t names = cl.Names.size();
    const std::string_view srcArg = cl.Names[0];
    FileJob j;
    if (NoFilePart(srcArg)) {
        SayFailure("", "error opening file " + Shown(UpperName(srcArg)), NoFile(srcArg));
        return CodeExit::Source;
    }
    // Names: upper-cased for the messages and the same-name check; the
    // typed spelling, extended alike, helps find the file on disk. - stays
    // as it is.
    j.SrcTyped = IsDash(srcArg) ? std::string(srcArg) : WithDefaultExt(srcArg, FileExt::Screen);
    j.SrcExt = j.SrcTyped != srcArg ? Extension::Added : Extension::Typed;
    if (names == 1) {
        j.DstTyped = IsDash(srcArg) ? j.SrcTyped : DisplayName(j.SrcTyped, NamingOf(cl));
        j.DstBeside = !IsDash(srcArg);
    } else if (const std::string_view dstArg = cl.Names[1]; IsDash(dstArg)) {
        j.DstTyped = dstArg;
        j.DstExt = Extension::Typed;
    } else if (NamesAFolder(dstArg)) {
        // A folder gets the display file that the source would get beside
        // itself. A source read from standard input has no name to give it.
        if (IsDash(srcArg)) {
            Say("with - as the source, the display file needs a name, not a folder\n\n");
            Say(Usage);
            return CodeExit::Usage;
        }
        const FolderUse use = EndsInSeparator(dstArg) ? FolderUse::Write : FolderUse::WriteIfFolder;
        const FolderLookup folder = CheckFolder(dstArg, use);
        if (!folder.Why.Ok()) {
            SayFailure("", "error opening file " + Shown(UpperName(dstArg)), folder.Why);
            return CodeExit::Destination;
        }
        j.DstTyped = InFolder({.Dir = folder.Name, .Src = j.SrcTyped}, NamingOf(cl));
        j.DstHow = folder.How;
        j.DstFile = UpperName(InFolder({.Dir = dstArg, .Src = j.SrcTyped}, NamingOf(cl)));
    } else if (NoFilePart(dstArg)) {
        SayFailure("", "error opening file " + Shown(UpperName(dstArg)), NoFile(dstArg));
        return CodeExit::Destination;
    } else {
        j.DstTyped = WithDefaultExt(dstArg, FileExt::Display);
        j.DstExt = j.DstTyped != dstArg ? Extension::Added : Extension::Typed;
        j.KeepScreens = true;
    }
    if (j.DstFile.empty()) j.DstFile = IsDash(j.DstTyped) ? j.DstTyped : UpperName(j.DstTyped);
    return ConvertFile(j, cl, closed).Status;
}

// The whole run, but for running out of memory, which main says.
static int Run(int argc, char** argv) {
    const unsigned closed = OpenStandardStreams();
    TakeCommandLine(argc, argv);
    // The names in the messages are UTF-8: a console shows them so.
    if (IsTerminal(StdOut)) (void)PrepareTerminal(StdOut, TerminalText::Utf8);
    // A display file past a file-size limit, or on a pipe whose reader has
    // gone, is a write that fails and is reported, not a silent death; a
    // closed pipe on standard output just loses the messages.
    WritesFail();
    RemoveTmpOnEndingEvents();

    const CommandLine cl = ReadCommandLine({argc, argv});
    if (cl.Action == CommandLine::Help || cl.Action == CommandLine::Version) {
        // The text is what standard output is for, as a display file
        // written to -: a reader that goes away ends the run, and a write
        // that fails is said on standard error.
        WritesEnd();
        if (cl.Action == CommandLine::Help) {
            WriteRaw(MessageOut, Usage);
            WriteRaw(MessageOut, Forms);
            WriteRaw(MessageOut, Options);
        } else {
            WriteRaw(MessageOut, "tintcode " TINT_VERSION "\n");
        }
        // Into a closed descriptor it was written into nothing.
        const bool written = FlushText(MessageOut);
        if (written && !WasClosed(closed, StdOut)) return CodeExit::Success;
        const Failure why{written ? EBADF : MessageOut.Error, {}};
        MessageOut.FdNum = StdErr;
        MessageOut.Error = 0;
        SayFailure("", "error writing file -", why);
        return Exit(CodeExit::Destination);
    }
    const std::size_t names = cl.Names.size();
    // The display text on standard output: the messages keep out of its
    // way, and a reader that goes away ends the run as it ends cat.
    if (cl.Error.empty() && !cl.Each && (names == 1 || names == 2) && IsDash(cl.Names[names - 1])) {
        MessageOut.FdNum = StdErr;
        WritesEnd();
    }
    if (!cl.Quiet) Say(Banner);
    if (!cl.Error.empty() || (!cl.Each && names != 1 && names != 2)) {
        if (!cl.Error.empty()) Say(cl.Error + "\n");
        Say("\n");
        Say(Usage);
        return Exit(CodeExit::Usage);
    }
    return Exit(cl.Each ? ConvertEach(cl, closed) : ConvertOne(cl, closed));
}

// The name the out-of-memory message gives: the source being converted,
// else the first name of the command line, shown; made with nothing
// allocated.
static std::string_view NameForNoMemory() {
    if (!SrcShown.empty()) return SrcShown;
    static char shown[256];
    std::size_t n = 0;
    for (const char c : FirstName.substr(0, sizeof shown)) shown[n++] = ShownByte(static_cast<unsigned char>(c));
    return {shown, n};
}

int main(int argc, char** argv) {
    return Exit(IfMemoryLasts(
        "", [&] { return Run(argc, argv); }, NameForNoMemory));
}

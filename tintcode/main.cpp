// tintcode: converts a screen file (ANSI sequences and control-code macros)
// into a display file of colour codes and macro tokens.
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <new>
#include <string>
#include <vector>

#include "convert.h"
#include "descriptor.h"
#include "filename.h"
#include "outfile.h"
#include "shown.h"
#include "termguard.h"
#include "textfile.h"
#include "tint_version.h"

using namespace tint;

// The messages: standard output, or standard error when the display file
// goes to standard output. Under the same CR LF rule as files.
static TextWriter Out(STDOUT_FILENO, 4096);
// Outlives main's locals: the out-of-memory message names it after they are
// gone. Already in its shown form.
static std::string SrcShown;

static void Say(std::string_view text) { WriteText(Out, text); }

// Writes straight to the messages' descriptor, for when there is no memory
// left to buffer with.
static void SayNow(std::string_view text) {
    if (write(Out.FdNum, text.data(), text.size()) < 0) {
        // lost, as any message into a closed pipe is
    }
}

static int Exit(int status) {
    FlushText(Out);
    return status;
}

static constexpr std::string_view Banner = "\nTINTCODE v1.2\n";
static constexpr std::string_view Usage =
    "Usage: TINTCODE SrcFile[.src] [DstFile[.dst]]\n"
    "Where: SrcFile = name of input file (default extension is SCR)\n"
    "       DstFile = name of output file (default extension is BBS)\n";
static constexpr std::string_view Options =
    "  -u, --utf8       read the screen as UTF-8 and write its CP437 bytes\n"
    "  -r, --render     draw the screen on a grid, then write what it shows\n"
    "      --columns N  width of the grid, 1-255 (with --render)\n"
    "      --rows N     height of the grid, 1-10000 (with --render)\n"
    "      --ice        blink is a bright background (with --render)\n"
    "      --raw        no guard: a terminal gets the display text as it is\n"
    "  -h, --help       show this text\n"
    "  -V, --version    show the version\n"
    "      --           end of the options; a name - is standard input or output\n";

// The name that stands for standard input or output.
static bool IsDash(std::string_view name) { return name == "-"; }

// What the command line asks for.
struct CommandLine {
    enum { Convert, Help, Version } Action = Convert;
    std::string Error;  // a usage error's message; empty when the line is good
    ConvertOptions Opts;
    bool Raw = false;  // a display file on a terminal goes unguarded
    std::vector<std::string_view> Names;
};

// A number from 1 to most, all digits; 0 when text is none.
static unsigned Number(std::string_view text, unsigned most) {
    unsigned n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + static_cast<unsigned>(c - '0');
        if (n > most) return 0;
    }
    return n;
}

// Options stand before the first name, each an argument of its own.
static CommandLine ReadCommandLine(int argc, char** argv) {
    CommandLine cl;
    bool gridOption = false;  // --columns, --rows or --ice
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (a.size() < 2 || a[0] != '-') break;  // a name, - included
        if (a == "-h" || a == "--help") {
            cl.Action = CommandLine::Help;
            return cl;
        }
        if (a == "-V" || a == "--version") {
            cl.Action = CommandLine::Version;
            return cl;
        }
        if (a == "-u" || a == "--utf8") {
            cl.Opts.Utf8 = true;
        } else if (a == "-r" || a == "--render") {
            cl.Opts.Render = true;
        } else if (a == "--raw") {
            cl.Raw = true;
        } else if (a == "--ice") {
            cl.Opts.Ice = gridOption = true;
        } else if (const bool cols = a.starts_with("--columns"); cols || a.starts_with("--rows")) {
            const std::string_view opt = cols ? "--columns" : "--rows";
            std::string_view value;
            if (a.size() == opt.size()) {
                if (i + 1 < argc) value = argv[++i];
            } else if (a[opt.size()] == '=') {
                value = a.substr(opt.size() + 1);
            } else {
                cl.Error = "unknown option " + Shown(a);
                return cl;
            }
            const unsigned n = Number(value, cols ? 255 : 10000);
            if (n == 0) {
                cl.Error = "option " + std::string(opt) +
                           (cols ? " needs a number from 1 to 255" : " needs a number from 1 to 10000");
                return cl;
            }
            (cols ? cl.Opts.Columns : cl.Opts.Rows) = n;
            gridOption = true;
        } else {
            cl.Error = "unknown option " + Shown(a);
            return cl;
        }
    }
    if (gridOption && !cl.Opts.Render) cl.Error = "options --columns, --rows and --ice need --render";
    for (; i < argc; ++i) cl.Names.emplace_back(argv[i]);
    return cl;
}

int main(int argc, char** argv) try {
    const unsigned closed = OpenStandardDescriptors();
    // A display file past a file-size limit, or on a pipe whose reader has
    // gone, is a write that fails and is reported, not a silent death; a
    // closed pipe on standard output just loses the messages.
    (void)signal(SIGPIPE, SIG_IGN);
    (void)signal(SIGXFSZ, SIG_IGN);
    RemoveTmpOnSignals();

    const CommandLine cl = ReadCommandLine(argc, argv);
    if (cl.Action == CommandLine::Help) {
        WriteRaw(Out, Usage);
        WriteRaw(Out, Options);
        return Exit(0);
    }
    if (cl.Action == CommandLine::Version) {
        WriteRaw(Out, "tintcode " TINT_VERSION "\n");
        return Exit(0);
    }
    const std::size_t names = cl.Names.size();
    // The display text on standard output: the messages keep out of its
    // way, and a reader that goes away ends the run as it ends cat.
    if (cl.Error.empty() && (names == 1 || names == 2) && IsDash(cl.Names[names - 1])) {
        Out.FdNum = STDERR_FILENO;
        (void)signal(SIGPIPE, SIG_DFL);
    }
    Say(Banner);
    if (!cl.Error.empty() || (names != 1 && names != 2)) {
        if (!cl.Error.empty()) Say(cl.Error + "\n");
        Say("\n");
        Say(Usage);
        return Exit(1);
    }

    // Names: upper-cased for the messages and the same-name check; the
    // typed spelling, extended alike, helps find the file on disk. - stays
    // as it is.
    const std::string_view SrcArg = cl.Names[0];
    const std::string SrcTyped = IsDash(SrcArg) ? std::string(SrcArg) : WithDefaultExt(SrcArg, ".SCR");
    const std::string SrcFile = IsDash(SrcArg) ? SrcTyped : UpperName(SrcTyped);
    SrcShown = Shown(SrcFile);
    const std::string DstTyped = names == 1            ? (IsDash(SrcArg) ? SrcTyped : SwapExt(SrcTyped, ".BBS"))
                                 : IsDash(cl.Names[1]) ? std::string(cl.Names[1])
                                                       : WithDefaultExt(cl.Names[1], ".BBS");
    const bool DstDash = IsDash(DstTyped);
    const std::string DstFile = DstDash ? DstTyped : UpperName(DstTyped);
    const std::string DstShown = Shown(DstFile);

    // Two names alike are one file. - is no name to compare, but standard
    // input or output can still be the other file, which the run would then
    // write over while reading it: that is checked on the open files.
    const std::string Equal = "Error: Destination filename equal to Source filename\n";
    if (!DstDash && SrcFile == DstFile) {
        Say(Equal);
        return Exit(2);
    }

    // - on a descriptor that was closed is no file: reading nothing from it,
    // or writing into nothing, is no success.
    const Fd Source(IsDash(SrcFile) ? -1 : OpenTextFile(SrcTyped, SrcFile));
    const int SrcFd = IsDash(SrcFile) ? ((closed & 1u << STDIN_FILENO) != 0 ? -1 : STDIN_FILENO) : Source.Num;
    if (SrcFd < 0) {
        Say("error opening file " + SrcShown + "\n");
        return Exit(1);
    }
    OutFile Dst;
    if (DstDash && (closed & 1u << STDOUT_FILENO) != 0) {
        Say("error opening file " + DstShown + "\n");
        return Exit(2);
    }
    if (DstDash ? SameRegularFile(SrcFd, STDOUT_FILENO) : !OpenOutFile(Dst, DstTyped, DstFile, SrcFd)) {
        Say(DstDash || Dst.IsSource ? Equal : "error opening file " + DstShown + "\n");
        return Exit(2);
    }

    // The messages so far go out first, in case the display file is
    // standard output too.
    FlushText(Out);
    TextReader Screen(SrcFd);
    Screen.StripSauce = true;  // the record describes the file; it is no part of the screen
    TextWriter Display(DstDash ? STDOUT_FILENO : Dst.File.Num);
    // On a terminal a person reads the display text: it may not command it.
    TermFilter Guard;
    if (!cl.Raw && isatty(Display.FdNum) != 0) {
        StartFilter(Guard, {.Screen = true});
        Display.Guard = &Guard;
    }
    const ReadStatus status = ConvertStream(Screen, Display, Out, cl.Opts);

    if (status == ReadStatus::Error) {
        Say("error reading file " + SrcShown + "\n");
        return Exit(1);
    }
    if (!EndText(Display) || (!DstDash && !CommitOutFile(Dst))) {
        Say("error writing file " + DstShown + "\n");
        return Exit(2);
    }
    Say("\n" + SrcShown + " successfully converted to " + DstShown + "\n");
    return Exit(0);
} catch (const std::bad_alloc&) {
    // By now the run's owners have freed its buffers and removed the
    // temporary file. The message goes straight out: buffering it could
    // ask for memory again. Short of memory before the names were made,
    // it names the first argument that is no option, in its shown form.
    FlushText(Out);
    SayNow("not enough memory to convert ");
    if (!SrcShown.empty()) {
        SayNow(SrcShown);
    } else {
        int i = 1;
        while (i < argc && argv[i][0] == '-' && argv[i][1] != '\0') ++i;
        char shown[256];
        std::size_t n = 0;
        for (const char* p = i < argc ? argv[i] : ""; *p != '\0' && n < sizeof shown; ++p)
            shown[n++] = ShownByte(static_cast<unsigned char>(*p));
        SayNow(std::string_view(shown, n));
    }
    SayNow("\r\n");
    return Exit(1);
}

// tintview: writes a display file to standard output with every colour code
// expanded into an ANSI colour sequence.
#include <algorithm>
#include <cerrno>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "callerstream.h"
#include "exitstatus.h"
#include "filename.h"
#include "html.h"
#include "options.h"
#include "pace.h"
#include "reset.h"
#include "show.h"
#include "shown.h"
#include "system.h"
#include "textfile.h"
#include "tint_version.h"
#include "values.h"

using namespace tint;

static TextWriter Out(StdOut);
// Outlives main's locals: the out-of-memory message names it after they are
// gone. Already in its shown form.
static std::string SrcShown;
// The view is on a guarded terminal, which it leaves in its own colours.
static bool Reset = false;
// With --html standard output is the page: every message goes to standard
// error.
static bool ToPage = false;

// What only standard error can carry: the trouble is with standard output.
static void Complain(std::string_view text) {
    if (!WriteNow(StdErr, text)) {
        // nothing is left to tell
    }
}

// Standard output is where the text goes; when writing it fails, standard
// error is the only place left to say so. A closed pipe ends quietly.
// Said on a console that takes no sequences, before the text.
static constexpr std::string_view NoSequencesNote =
    "this console takes no ANSI sequences: the text follows without its colours\n";

static int Exit(int status) {
    const bool flushed = FlushText(Out);
    RestoreTerminal();  // after the text, which the console shows in its code page
    if (!flushed) {
        if (Out.Error != EPIPE) {
            Complain("error writing standard output\n" + Reason({Out.Error, {}}) + "\n");
        }
        return ViewExit::Output;
    }
    return status;
}

static constexpr std::string_view NameLine = "\nTINTVIEW v1.0\n";
static constexpr std::string_view Usage =
    "Usage: TINTVIEW SrcFile[.src]\n"
    "Where: SrcFile = name of input file (default extension is BBS)\n";
static constexpr std::string_view PageUsage = "  or:  tintview --html [--ice] [--title TEXT] [--columns N] FILE...\n";
// --help's forms of the command line, after the usage.
static constexpr std::string_view Forms =
    "Forms: tintview [OPTION]... SRC\n"
    "       tintview --html [OPTION]... FILE...\n"
    "       tintview --caller [OPTION]... SRC\n"
    "An option may stand anywhere; after -- every argument is a name.\n";
static constexpr std::string_view Options =
    "  -u, --utf8     write each character in UTF-8 (the default on a UTF-8 terminal)\n"
    "      --cp437    write the bytes as they are (the default elsewhere)\n"
    "      --raw      send a terminal every sequence and control of the file\n"
    "  -s, --screen   the screen alone, for an ANSI editor: no closing line\n"
    "      --ice      iCE colours: the blink bit is a bright background\n"
    "      --html     write one web page of all the files named\n"
    "      --title TEXT  with --html, the page's title (default: the first file's name)\n"
    "      --columns N   with --html, the screen's width, 1-255 (default 80)\n"
    "  -c, --caller   show the screen as a caller sees it: @CLS@, @BELL@ and @PAUSE@ act,\n"
    "                 and there is no closing line\n"
    "      --no-wait  with --caller, @PAUSE@ shows its prompt and goes on at once\n"
    "      --set NAME=VALUE  show VALUE, as text, for each @NAME@ (again for more names)\n"
    "      --values FILE  the same for each line NAME=VALUE of FILE (# begins a comment)\n"
    "      --baud N   send the text at a modem's N bits a second (300 to 115200; 0: at once);\n"
    "                 a key shows the rest of the screen\n"
    "  -h, --help     show this text\n"
    "  -V, --version  show the version\n"
    "      --         end of the options; a name - is standard input\n";

// The options, as the usage lists them: each enumerator is its row's index.
enum : unsigned {
    OptUtf8,
    OptCp437,
    OptRaw,
    OptScreen,
    OptIce,
    OptHtml,
    OptTitle,
    OptColumns,
    OptCaller,
    OptNoWait,
    OptSet,
    OptValues,
    OptBaud,
    OptHelp,
    OptVersion,
    OptCount
};
static constexpr OptionSpec OptionTable[] = {
    {"utf8", 'u'},       {"cp437", '\0'},        {"raw", '\0'},           {"screen", 's'}, {"ice", '\0'},
    {"html", '\0'},      {"title", '\0', true},  {"columns", '\0', true}, {"caller", 'c'}, {"no-wait", '\0'},
    {"set", '\0', true}, {"values", '\0', true}, {"baud", '\0', true},    {"help", 'h'},   {"version", 'V'},
};
static_assert(std::size(OptionTable) == OptCount, "a row for each option");

// The character set the text goes out in.
enum class Charset { Auto, Cp437, Utf8 };

// A display file opened to read: its descriptor (Num, standard input's for
// -), or -1 and why not.
struct Source {
    Fd File;
    int Num = -1;
    Failure Why;
};

// Opens the display file named srcArg (the default extension added; -,
// standard input, unless it was closed at the start), and sets SrcShown.
static Source OpenSource(std::string_view srcArg, unsigned closed) {
    const bool srcDash = srcArg == "-";
    const std::string srcTyped = srcDash ? std::string(srcArg) : WithDefaultExt(srcArg, FileExt::Display);
    const std::string srcFile = srcDash ? srcTyped : UpperName(srcTyped);
    SrcShown = Shown(srcFile);
    Source src;
    if (srcDash) {
        src.Num = WasClosed(closed, StdIn) ? -1 : StdIn;
        if (src.Num < 0) src.Why = Failure{EBADF, {}};
        return src;
    }
    // The extension added is no byte the user typed.
    Opened o = OpenTextFile(srcTyped, srcFile, srcTyped != srcArg ? Extension::Added : Extension::Typed);
    src.Why = o.Why;
    src.File = std::move(o.File);
    src.Num = src.File.Num;
    return src;
}

// The page of the files named: one section each, in the order named. A
// file that cannot be opened gets no section: its error goes to standard
// error and the others are still written, with status 2.
// How the page looks: its title (nullptr: the first file's name), iCE
// colours, and the screen's width.
struct PageLook {
    const char* Title;
    bool Ice;
    unsigned Columns;
};
static int WritePage(const std::vector<std::string_view>& names, const PageLook& look, unsigned closed,
                     const TokenValues& values) {
    const bool ice = look.Ice;
    // A file's name as the page shows it, as messages name it.
    auto shownName = [](std::string_view arg) {
        return arg == "-" ? std::string("standard input") : UpperName(WithDefaultExt(arg, FileExt::Display));
    };
    HtmlWriter w;
    const std::vector<HtmlValue> shownValues = PageValues(values);
    if (!shownValues.empty()) w.Values = &shownValues;
    for (const HtmlValue& v : shownValues) w.ValueRoom = std::max(w.ValueRoom, v.Room);
    ByteBuf page;
    StartPage(page, look.Title != nullptr ? std::string(look.Title) : shownName(names[0]), ice);
    WriteRaw(Out, View(page));
    // The ids taken, and for each base id the next number to try after it:
    // every number below it gives an id taken already.
    std::unordered_set<std::string> ids;
    std::unordered_map<std::string, unsigned> nextOf;
    int status = ViewExit::Success;
    for (std::size_t n = 0; n < names.size() && Out.Error == 0; ++n) {
        const std::string_view srcArg = names[n];
        const Source src = OpenSource(srcArg, closed);
        const int srcFd = src.Num;
        if (srcFd < 0) {
            Complain("error opening file " + SrcShown + "\n" + Reason(src.Why) + "\n");
            status = ViewExit::File;
            continue;
        }
        if (SameRegularFile(srcFd, StdOut)) {
            Complain("input file " + SrcShown + " is standard output\n");
            status = ViewExit::File;
            continue;
        }
        // Ids stay apart when two files have one name: the first of ID,
        // ID-2, ID-3... not taken.
        const std::string name = shownName(srcArg);
        const std::string base = SectionId(name);
        std::string id = base;
        if (ids.contains(id)) {
            unsigned& k = nextOf.try_emplace(base, 2).first->second;
            do {
                id = base + "-" + std::to_string(k++);
            } while (ids.contains(id));
        }
        ids.insert(id);
        page.Size = 0;
        StartSection(w, id, name, ice, look.Columns, page);
        WriteRaw(Out, View(page));
        TextReader display(srcFd);
        if (HtmlStream(display, Out, w) == ReadStatus::Error) {
            Complain("error reading file " + SrcShown + "\n" + Reason({display.Error, {}}) + "\n");
            status = ViewExit::File;
        }
        page.Size = 0;
        EndSection(w, page);
        WriteRaw(Out, View(page));
    }
    page.Size = 0;
    EndPage(page);
    WriteRaw(Out, View(page));
    return Exit(status);
}

// A usage error: its message, then the usage, where the view's messages go.
static int UsageError(const std::string& message) {
    if (ToPage) {
        Complain(message);
        Complain(Usage);
        Complain(PageUsage);
    } else {
        WriteText(Out, message);
        WriteText(Out, NameLine);
        WriteText(Out, "\n");
        WriteText(Out, Usage);
    }
    return Exit(ViewExit::Usage);
}

// --baud's value: 0, or 300 to 115200.
static bool ReadBaud(std::string_view text, unsigned& baud) {
    if (text.empty() || text.size() > 6) return false;
    baud = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        baud = baud * 10 + static_cast<unsigned>(c - '0');
    }
    return baud == 0 || (baud >= MinBaud && baud <= MaxBaud);
}

// A --set or a --values, in the order given: a later one for a name wins.
struct Setting {
    bool File;
    std::string_view Text;
};

// Takes the settings into values, the files read in enc (a file - is
// standard input, unless closed says it was closed). A status, with its
// message written, when one cannot be taken; -1 when all were.
static int TakeSettings(const std::vector<Setting>& settings, Encoding enc, unsigned closed, TokenValues& values) {
    for (const Setting& s : settings) {
        if (!s.File) {
            const std::string why = SetValue(values, s.Text);
            if (!why.empty()) return UsageError("--set: " + why + "\n");
            continue;
        }
        const std::string name = Shown(s.Text);
        // Opened as the display file is: another user's pipe or link in a
        // folder others may write to is refused, not read or waited on.
        const bool dash = s.Text == "-";
        Opened file =
            dash ? Opened{Fd(), Failure{EBADF, {}}, false} : OpenTextFile(s.Text, UpperName(s.Text), Extension::Typed);
        const Failure refused = file.Why;
        const int fd = !dash ? file.File.Num : WasClosed(closed, StdIn) ? -1 : StdIn;
        TextReader r(fd);
        std::string text;
        std::string_view block;
        ReadStatus status = fd < 0 ? ReadStatus::Error : ReadStatus::Block;
        while (status == ReadStatus::Block && (status = ReadText(r, block)) == ReadStatus::Block) text += block;
        if (status == ReadStatus::Error) {
            const std::string message = std::string(fd < 0 ? "error opening file " : "error reading file ") + name +
                                        "\n" + Reason(fd < 0 ? refused : Failure{r.Error, {}}) + "\n";
            if (ToPage) {
                Complain(message);
            } else {
                WriteText(Out, message);
            }
            return Exit(ViewExit::File);
        }
        unsigned line = 0;
        const std::string why = ReadValues(values, text, enc, line);
        if (!why.empty()) {
            std::string message = name;
            message += ":" + std::to_string(line) + ": ";
            message += why;
            return UsageError(message + "\n");
        }
    }
    return -1;
}

// The caller's view's edge: the terminal's keys (OpenKeys) and the
// monotonic clock.
static bool LineWrite(void*, std::string_view bytes) {
    WriteRaw(Out, bytes);
    return FlushText(Out);
}
static std::uint64_t LineNow(void*) { return MonotonicNs(); }
static_assert(Forever == NoDeadline, "the pacing's wait for a key is the room's wait with no end");
static bool LineWait(void*, std::uint64_t until) { return WaitForKey(until); }

// The caller's view of the display file on srcFd, or the plain view with
// values or pacing; the keys are read while it runs.
static int ShowCaller(int srcFd, const CallerRun& options, bool wait, bool screen) {
    CallerRun run = options;
    run.Keys = wait && IsTerminal(StdOut) && OpenKeys();
    const Line line{nullptr, LineWrite, LineNow, LineWait};
    TextReader display(srcFd, BlockBytes{2 * TextBlockSize});
    const ReadStatus status = CallerStream(display, line, run);
    CloseKeys();
    if (Reset) WriteRaw(Out, ResetColours);
    if (status == ReadStatus::Error) {
        WriteText(Out, "error reading file " + SrcShown + "\n" + Reason({display.Error, {}}) + "\n");
        return Exit(ViewExit::File);
    }
    if (!run.Actions && !screen) WriteText(Out, NameLine);  // a caller never sees it
    return Exit(ViewExit::Success);
}

// What the command line asks for.
struct ViewLine {
    Charset Chars = Charset::Auto;
    bool Raw = false, Screen = false, Ice = false, Html = false, CharsetGiven = false;
    const char* Title = nullptr;
    const char* ColumnsArg = nullptr;  // --columns as given, read once the options are known
    bool Caller = false, NoWait = false, BaudGiven = false;
    unsigned Baud = 0;
    std::vector<Setting> Settings;
    std::string Problem;  // a usage error of an option's value
    std::vector<std::string_view> Names;
    bool Unknown = false;  // an unknown option or one without its value: the usage follows
};

// What a step gives when the run goes on to the next.
constexpr int GoOn = -1;

// Reads the options and names into v. --help and --version are answered
// here, with the run's status; an unknown option is said, the usage is
// left to follow.
static int ReadCommandLine(int argc, char** argv, ViewLine& v) {
    OptionReader args{argc, argv};
    for (OptionFound o; (o = ReadOption(args, OptionTable)).Read != OptionRead::End;) {
        if (o.Read == OptionRead::Name) {
            v.Names.push_back(o.Arg);
            continue;
        }
        if (o.Read == OptionRead::Unknown || o.Read == OptionRead::NoValue) {
            const std::string message = o.Read == OptionRead::NoValue
                                            ? "option " + Shown(o.Arg) + " needs a text after it\n"
                                            : "unknown option " + Shown(o.Arg) + "\n";
            if (ToPage) {
                Complain(message);
            } else {
                WriteText(Out, message);
            }
            v.Unknown = true;
            v.Names.clear();  // the usage follows
            return GoOn;
        }
        switch (o.Id) {
        case OptHelp:
            WriteRaw(Out, Usage);
            WriteRaw(Out, PageUsage);
            WriteRaw(Out, Forms);
            WriteRaw(Out, Options);
            return Exit(ViewExit::Success);
        case OptVersion: WriteRaw(Out, "tintview " TINT_VERSION "\n"); return Exit(ViewExit::Success);
        case OptUtf8:
        case OptCp437:
            v.Chars = o.Id == OptUtf8 ? Charset::Utf8 : Charset::Cp437;
            v.CharsetGiven = true;
            break;
        case OptRaw: v.Raw = true; break;
        case OptScreen: v.Screen = true; break;
        case OptIce: v.Ice = true; break;
        case OptHtml: v.Html = ToPage = true; break;
        case OptTitle: v.Title = o.Value.data(); break;  // the end of an argument: '\0' follows it
        case OptColumns: v.ColumnsArg = o.Value.data(); break;
        case OptCaller: v.Caller = true; break;
        case OptNoWait: v.NoWait = true; break;
        case OptSet:
        case OptValues: v.Settings.push_back({o.Id == OptValues, o.Value}); break;
        case OptBaud:
            v.BaudGiven = true;
            if (!ReadBaud(o.Value, v.Baud) && v.Problem.empty()) {
                const std::string value = o.Value.empty() ? "an empty value" : Shown(o.Value);
                v.Problem = "--baud takes 0 or a rate of 300 to 115200, not " + value + "\n";
            }
            break;
        default: break;
        }
    }
    return GoOn;
}

// The page's usage after a message of its own.
static int PageUsageError(std::string_view message) {
    Complain(message);
    Complain(Usage);
    Complain(PageUsage);
    return Exit(ViewExit::Usage);
}

// The options that do not go together, and values the options refuse.
static int CheckOptions(const ViewLine& v, unsigned columns) {
    if (v.Html && (v.CharsetGiven || v.Raw || v.Screen))
        return PageUsageError("--html writes a page: it goes with no --utf8, --cp437, --raw or --screen\n");
    if (v.Html && !v.Names.empty() && columns == 0)
        return PageUsageError("option --columns needs a number from 1 to 255\n");
    if (v.Html && (v.Caller || v.BaudGiven || v.NoWait))
        return UsageError("--caller, --baud and --no-wait show a screen: they go with no --html\n");
    if (!v.Unknown && !v.Problem.empty()) return UsageError(v.Problem);
    // Standard input is read once: for the values or for a display file.
    const bool valuesIn = std::ranges::any_of(v.Settings, [](const Setting& s) { return s.File && s.Text == "-"; });
    if (valuesIn && std::ranges::find(v.Names, "-") != v.Names.end())
        return UsageError("--values - and the display file cannot both be standard input\n");
    return GoOn;
}

// A view with no display file named, or with a page's option: the usage.
static int CheckNames(ViewLine& v) {
    if ((v.Title != nullptr || v.ColumnsArg != nullptr) && !v.Names.empty()) {
        WriteText(Out, v.Title != nullptr ? "--title goes with --html\n" : "--columns goes with --html\n");
        v.Names.clear();  // the usage follows
    }
    if (v.Names.empty() && v.Html) {
        Complain(NameLine);
        return PageUsageError("\n");
    }
    if (v.Names.empty()) {
        WriteText(Out, NameLine);
        WriteText(Out, "\n");
        WriteText(Out, Usage);
        return Exit(ViewExit::Usage);
    }
    return GoOn;
}

// The display file opened for the view: not standard output, which would
// grow under the reading for ever.
static int OpenView(std::string_view name, unsigned closed, Source& src) {
    src = OpenSource(name, closed);
    if (src.Num < 0) {
        WriteText(Out, "error opening file " + SrcShown + "\n" + Reason(src.Why) + "\n");
        return Exit(ViewExit::File);
    }
    if (SameRegularFile(src.Num, StdOut)) {
        Complain("input file " + SrcShown + " is standard output\n");
        return Exit(ViewExit::File);
    }
    return GoOn;
}

// The display file on srcFd shown: the caller's view, or the plain one.
static int View(const ViewLine& v, bool utf8, int srcFd, const TokenValues& values) {
    ShowOptions show;
    show.Screen = !v.Raw && IsTerminal(StdOut);
    show.Utf8 = utf8;
    show.Cp437Terminal = v.Chars == Charset::Cp437;
    show.Ice = v.Ice;
    // A console that takes no sequences gets the text alone, and says so.
    if (show.Screen && !PrepareTerminal(StdOut, utf8 ? TerminalText::Utf8 : TerminalText::Cp437)) {
        show.NoSequences = true;
        WriteText(Out, NoSequencesNote);
    }
    Reset = show.Screen && !show.NoSequences;
    if (Reset) ResetColoursOnSignals(StdOut);
    if (v.Caller || v.BaudGiven || !v.Settings.empty()) {
        const CallerRun run{.Actions = v.Caller, .Show = show, .Values = &values, .Baud = v.Baud, .Keys = false};
        return ShowCaller(srcFd, run, !v.NoWait && (v.Caller || v.Baud > 0), v.Screen);
    }
    // Blocks twice the usual size: the output, 1.7 to 2.1 times the input,
    // then goes out in writes of about half a megabyte, which the kernel
    // takes into a new file a tenth faster than writes of a quarter. The
    // largest expansion of a block (3.5 times, all colour codes) stays
    // under a megabyte.
    TextReader display(srcFd, BlockBytes{2 * TextBlockSize});
    const ReadStatus status = ShowStream(display, Out, show);
    if (Reset) WriteRaw(Out, ResetColours);
    if (status == ReadStatus::Error) {
        WriteText(Out, "error reading file " + SrcShown + "\n" + Reason({display.Error, {}}) + "\n");
        return Exit(ViewExit::File);
    }
    // The screen alone is what an editor opens and tintcode reads back:
    // the closing line would become part of the screen.
    if (!v.Screen) WriteText(Out, NameLine);
    return Exit(ViewExit::Success);
}

int main(int argc, char** argv) try {
    const unsigned closed = OpenStandardStreams();
    TakeCommandLine(argc, argv);
    ViewLine v;
    if (const int status = ReadCommandLine(argc, argv, v); status != GoOn) return status;
    const unsigned columns = v.ColumnsArg != nullptr ? OptionNumber(v.ColumnsArg, 255) : HtmlColumns;
    if (const int status = CheckOptions(v, columns); status != GoOn) return status;
    TokenValues values;
    if (v.Html && !v.Names.empty()) {
        if (const int failed = TakeSettings(v.Settings, Encoding::Utf8, closed, values); failed >= 0) return failed;
        return WritePage(v.Names, {.Title = v.Title, .Ice = v.Ice, .Columns = columns}, closed, values);
    }
    if (const int status = CheckNames(v); status != GoOn) return status;

    const bool utf8 = v.Chars == Charset::Utf8 || (v.Chars == Charset::Auto && TerminalTakesUtf8(StdOut));
    if (const int failed = TakeSettings(v.Settings, utf8 ? Encoding::Utf8 : Encoding::Cp437, closed, values);
        failed >= 0)
        return failed;
    Source src;
    if (const int status = OpenView(v.Names[0], closed, src); status != GoOn) return status;
    return View(v, utf8, src.Num, values);
} catch (const std::bad_alloc&) {
    CloseKeys();
    // The message goes straight out: buffering it could ask for memory
    // again. Short of memory before the name was made, it names nothing.
    if (FlushText(Out)) {
        for (std::string_view text :
             {Reset ? ResetColours : std::string_view(), std::string_view("not enough memory to show "),
              std::string_view(SrcShown), std::string_view("\r\n")})
            if (!WriteNow(ToPage ? StdErr : StdOut, text)) break;
    }
    return Exit(ViewExit::NoMemory);
}

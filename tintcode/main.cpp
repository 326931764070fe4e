// tintcode: converts a screen file (ANSI sequences and control-code macros)
// into a display file of colour codes and macro tokens.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "conversions.h"
#include "descriptor.h"
#include "exitstatus.h"
#include "filename.h"
#include "options.h"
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
    "  -g, --glyphs     Ctrl-B, Ctrl-C, Ctrl-S and Ctrl-U are pictures, not macros\n"
    "      --columns N  width of the grid, 1-255 (with --render)\n"
    "      --rows N     height of the grid, 1-10000 (with --render)\n"
    "      --ice        blink is a bright background (with --render)\n"
    "      --late-wrap  wrap as a VT-style terminal does, when the next character comes (with --render)\n"
    "  -e, --each       convert every name given; a folder stands for its screens\n"
    "  -t, --to DIR     with --each: every display file goes in DIR\n"
    "  -q, --quiet      only the errors, and the summary of --each\n"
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
    bool Each = false;    // --each: every name is a source
    bool Quiet = false;   // --quiet
    bool Raw = false;     // a display file on a terminal goes unguarded
    std::string_view To;  // --to DIR; empty when not given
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
    OptRaw,
    OptHelp,
    OptVersion,
    OptCount
};
static constexpr OptionSpec OptionTable[] = {
    {"utf8", 'u'}, {"render", 'r'},     {"glyphs", 'g'},  {"columns", '\0', true}, {"rows", '\0', true},
    {"ice", '\0'}, {"late-wrap", '\0'}, {"each", 'e'},    {"to", 't', true},       {"quiet", 'q'},
    {"raw", '\0'}, {"help", 'h'},       {"version", 'V'},
};
static_assert(std::size(OptionTable) == OptCount, "a row for each option");

// Where the reading of the command line stands: once the options are
// read, Next is the first name, which the out-of-memory message names
// when no file was opened yet.
static OptionReader Args;

static CommandLine ReadCommandLine(OptionReader& args) {
    CommandLine cl;
    bool gridOption = false;  // --columns, --rows, --ice or --late-wrap
    for (OptionFound o; (o = ReadOption(args, OptionTable)).Read != OptionRead::End;) {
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
            const unsigned n = Number(o.Value, cols ? 255 : 10000);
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
    for (int i = args.Next; i < args.Argc; ++i) cl.Names.emplace_back(args.Argv[i]);
    if (cl.Each && cl.Error.empty()) {
        for (const std::string_view name : cl.Names)
            if (IsDash(name)) cl.Error = "- is no file to convert with --each";
        if (cl.Names.empty()) cl.Error = "option --each needs names";
    }
    return cl;
}

// The messages of one file: each line after prefix, the source's name and
// ": " when a run converts several files.
static void SayLines(std::string_view prefix, std::string_view lines) {
    while (!lines.empty()) {
        const std::size_t lf = lines.find('\n');
        const std::size_t end = lf == std::string_view::npos ? lines.size() : lf + 1;
        Say(prefix);
        Say(lines.substr(0, end));
        lines.remove_prefix(end);
    }
}

// A file that could not be opened, read or written: the message, then why.
static void SayFailure(std::string_view prefix, const std::string& message, const Failure& why) {
    SayLines(prefix, message + "\n" + Reason(why) + "\n");
}

static const std::string Equal = "Error: Destination filename equal to Source filename\n";

// The last part of a name, after its last '/'.
static std::string_view LastPart(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// Whether the name ends, ASCII case ignored, in suffix.
static bool EndsCaseless(std::string_view name, std::string_view suffix) {
    return name.size() >= suffix.size() && UpperName(name.substr(name.size() - suffix.size())) == UpperName(suffix);
}

// The extensions of screen files, which a display file never replaces and
// a folder's listing takes.
static constexpr std::string_view ScreenExts[] = {".ANS", ".SCR", ".ASC", ".ICE"};

static bool IsScreenName(std::string_view name) {
    for (const std::string_view ext : ScreenExts)
        if (EndsCaseless(name, ext)) return true;
    return false;
}

// Whether the display file's name says it is a screen: one of the screen
// extensions, or the source's own last suffix (from its last full stop).
static bool NamesAScreen(std::string_view dst, std::string_view src) {
    const std::string_view part = LastPart(src);
    const std::size_t dot = part.rfind('.');
    return IsScreenName(LastPart(dst)) ||
           (dot != std::string_view::npos && dot > 0 && EndsCaseless(LastPart(dst), part.substr(dot)));
}

// Whether the name, as typed, is a folder: it ends in '/', or it is one.
static bool NamesAFolder(std::string_view name) {
    struct stat st;
    return name.ends_with('/') || (stat(std::string(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

// Opens the folder a name stands for, found the usual way, to read; -1,
// with why, when there is no such folder. ".", ".." and the root are
// spelt alike in every case, and opened as they are.
static int OpenFolder(std::string_view name, Failure& why) {
    while (name.size() > 1 && name.ends_with('/')) name.remove_suffix(1);
    const std::string_view last = LastPart(name);
    if (name == "/" || last == "." || last == "..") {
        const int fd = open(std::string(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        why = Failure{errno, {}};
        return fd;
    }
    Place p;
    if (!FindFile(name, UpperName(name), false, p)) {
        why = p.Failed;
        return -1;
    }
    why = Failure{!p.Exists ? ENOENT : S_ISDIR(p.St.st_mode) ? 0 : ENOTDIR, {}};
    if (why.Errno != 0) return -1;
    const int fd = OpenPlace(p, O_RDONLY | O_DIRECTORY);
    why = Failure{errno, {}};
    return fd;
}

// The name of the display file that the source src gets in the folder dir.
static std::string InFolder(std::string_view dir, std::string_view src) {
    std::string name(dir);
    if (!name.ends_with('/')) name += '/';
    return name + SwapExt(LastPart(src), ".BBS");
}

// One file to convert: its names as typed (default extensions added) and
// as shown, upper-cased; - as it is.
struct FileJob {
    std::string SrcTyped, SrcFile;
    std::string DstTyped, DstFile;
    // Only the bytes typed count as typed: not an extension added or
    // swapped, nor a name a folder's listing gave.
    bool SrcExtAdded = true, DstExtAdded = true;
    // The display file's name is the source's, its extension swapped: its
    // backslashes are read as the source's were.
    bool DstBeside = false;
    std::string Prefix;        // before each of the file's message lines
    bool KeepScreens = false;  // an existing display file named as a screen is not replaced
    // A source listed from a folder others may write to: the file listed,
    // which the file opened must be.
    bool Listed = false;
    dev_t Dev = 0;
    ino_t Ino = 0;
};

// What became of a file.
struct FileResult {
    int Status = CodeExit::Success;
    bool Warned = false;
    bool Hinted = false;
};

// Converts one file, as the one-file form and --each alike do: opens the
// source, then the display file, converts and puts the display file in
// place, and says what happened. closed: the standard descriptors found
// closed at the start.
static FileResult ConvertFile(const FileJob& j, const CommandLine& cl, unsigned closed) {
    FileResult result;
    SrcShown = Shown(j.SrcFile);
    const std::string DstShown = Shown(j.DstFile);
    const bool SrcDash = IsDash(j.SrcFile), DstDash = IsDash(j.DstFile);

    // Two names alike are one file. - is no name to compare, but standard
    // input or output can still be the other file, which the run would then
    // write over while reading it: that is checked on the open files.
    if (!DstDash && j.SrcFile == j.DstFile) {
        SayLines(j.Prefix, Equal);
        result.Status = CodeExit::Destination;
        return result;
    }

    // - on a descriptor that was closed is no file: reading nothing from it,
    // or writing into nothing, is no success.
    Failure why{EBADF, {}};
    bool literal = false;
    const Fd Source(SrcDash ? -1 : OpenTextFile(j.SrcTyped, j.SrcFile, j.SrcExtAdded, why, &literal));
    const int SrcFd = SrcDash ? ((closed & 1u << STDIN_FILENO) != 0 ? -1 : STDIN_FILENO) : Source.Num;
    struct stat st;
    if (SrcFd >= 0 && j.Listed && (fstat(SrcFd, &st) != 0 || st.st_dev != j.Dev || st.st_ino != j.Ino)) {
        SayFailure(j.Prefix, "error opening file " + SrcShown, Failure{0, "it was replaced after the folder was read"});
        result.Status = CodeExit::Source;
        return result;
    }
    if (SrcFd < 0) {
        SayFailure(j.Prefix, "error opening file " + SrcShown, why);
        result.Status = CodeExit::Source;
        return result;
    }
    OutFile Dst;
    if (DstDash && (closed & 1u << STDOUT_FILENO) != 0) {
        SayFailure(j.Prefix, "error opening file " + DstShown, Failure{EBADF, {}});
        result.Status = CodeExit::Destination;
        return result;
    }
    // Beside a source whose backslashes ended folder parts, the display
    // file's do too; beside one whose name has them, its name has them.
    std::string dstTyped = j.DstTyped, dstFile = j.DstFile;
    if (j.DstBeside && !literal) {
        std::replace(dstTyped.begin(), dstTyped.end(), '\\', '/');
        std::replace(dstFile.begin(), dstFile.end(), '\\', '/');
    }
    const Backslashes how = j.DstBeside && literal ? Backslashes::InNames : Backslashes::Either;
    if (DstDash ? SameRegularFile(SrcFd, STDOUT_FILENO)
                : !OpenOutFile(Dst, dstTyped, dstFile, j.DstExtAdded, SrcFd, how)) {
        if (DstDash || Dst.IsSource) {
            SayLines(j.Prefix, Equal);
        } else {
            SayFailure(j.Prefix, "error opening file " + DstShown, Dst.Failed);
        }
        result.Status = CodeExit::Destination;
        return result;
    }
    // A screen is never replaced by the display file of another: two names
    // given where --each was meant (tintcode *.ans) keep the second. So is
    // one that a link named as a display file leads to.
    if (j.KeepScreens && Dst.Replaces &&
        (NamesAScreen(j.DstTyped, j.SrcTyped) || NamesAScreen(Dst.Where.Name, j.SrcTyped))) {
        SayLines(j.Prefix,
                 DstShown + " is a screen file, not replaced (to convert several files: tintcode --each FILE...)\n");
        result.Status = CodeExit::Destination;
        return result;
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
    MessageSink messages{&Out, j.Prefix, cl.Quiet};
    const ReadStatus status = ConvertStream(Screen, Display, messages, cl.Opts);
    result.Warned = messages.Warnings > 0;
    result.Hinted = messages.Hints > 0;

    if (status == ReadStatus::Error) {
        SayFailure(j.Prefix, "error reading file " + SrcShown, Failure{Screen.Error, {}});
        result.Status = CodeExit::Source;
        return result;
    }
    if (!EndText(Display) || (!DstDash && !CommitOutFile(Dst))) {
        SayFailure(j.Prefix, "error writing file " + DstShown,
                   Display.Error != 0 ? Failure{Display.Error, {}} : Dst.Failed);
        result.Status = CodeExit::Destination;
        return result;
    }
    if (!cl.Quiet) Say("\n" + SrcShown + " successfully converted to " + DstShown + "\n");
    return result;
}

// A name with nothing after its last '/' names no file.
static bool NoFilePart(std::string_view name) { return name.empty() || name.ends_with('/'); }

// Why a name with no file part cannot be opened: it is a folder, or there
// is nothing.
static Failure NoFile(std::string_view name) {
    struct stat st;
    return Failure{!name.empty() && stat(std::string(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? EISDIR : ENOENT,
                   {}};
}

// The one-file form: SrcFile, and DstFile or the name derived from the
// source.
static int ConvertOne(const CommandLine& cl, unsigned closed) {
    const std::size_t names = cl.Names.size();
    const std::string_view SrcArg = cl.Names[0];
    FileJob j;
    if (NoFilePart(SrcArg)) {
        SayFailure("", "error opening file " + Shown(UpperName(SrcArg)), NoFile(SrcArg));
        return CodeExit::Source;
    }
    // Names: upper-cased for the messages and the same-name check; the
    // typed spelling, extended alike, helps find the file on disk. - stays
    // as it is.
    j.SrcTyped = IsDash(SrcArg) ? std::string(SrcArg) : WithDefaultExt(SrcArg, ".SCR");
    j.SrcFile = IsDash(SrcArg) ? j.SrcTyped : UpperName(j.SrcTyped);
    j.SrcExtAdded = j.SrcTyped != SrcArg;
    if (names == 1) {
        j.DstTyped = IsDash(SrcArg) ? j.SrcTyped : SwapExt(j.SrcTyped, ".BBS");
        j.DstBeside = !IsDash(SrcArg);
    } else if (const std::string_view DstArg = cl.Names[1]; IsDash(DstArg)) {
        j.DstTyped = DstArg;
        j.DstExtAdded = false;
    } else if (NamesAFolder(DstArg)) {
        // A folder gets the display file that the source would get beside
        // itself. A source read from standard input has no name to give it.
        if (IsDash(SrcArg)) {
            Say("with - as the source, the display file needs a name, not a folder\n\n");
            Say(Usage);
            return CodeExit::Usage;
        }
        Failure why;
        if (Fd(OpenFolder(DstArg, why)).Num < 0) {
            SayFailure("", "error opening file " + Shown(UpperName(DstArg)), why);
            return CodeExit::Destination;
        }
        j.DstTyped = InFolder(DstArg, j.SrcTyped);
    } else if (NoFilePart(DstArg)) {
        SayFailure("", "error opening file " + Shown(UpperName(DstArg)), NoFile(DstArg));
        return CodeExit::Destination;
    } else {
        j.DstTyped = WithDefaultExt(DstArg, ".BBS");
        j.DstExtAdded = j.DstTyped != DstArg;
        j.KeepScreens = true;
    }
    j.DstFile = IsDash(j.DstTyped) ? j.DstTyped : UpperName(j.DstTyped);
    return ConvertFile(j, cl, closed).Status;
}

// A source of --each, and what the checks made before anything is written
// decided for it.
struct EachFile {
    std::string Typed;  // as typed or listed, default extension added
    // The source and the display file as KeyOf has them: one key, one
    // file. Empty when not found.
    std::string SrcKey, DstKey;
    enum class Fate : unsigned char {
        Convert,
        Twice,      // the source was named before: converted once
        Clash,      // an earlier source writes the same display file
        IsDisplay,  // the source is another source's display file
        Failed,     // a folder that cannot be listed, or a name of no file: Why says why
    } Fate = Fate::Convert;
    std::uint32_t Other = 0;  // the source of the clash
    bool Listed = false;      // from a folder others may write to: the file opened must be this one
    bool ExtAdded = true;     // not every byte of Typed was typed
    dev_t Dev = 0;
    ino_t Ino = 0;
    Failure Why;
};

// A name that stands for no file to convert, and why.
static EachFile FailedName(std::string_view name, const Failure& why) {
    EachFile f;
    f.Typed = name;
    f.Fate = EachFile::Fate::Failed;
    f.Why = why;
    return f;
}

// Whether an entry of that owner may be taken at its word in the folder.
static bool TrustedIn(uid_t owner, const struct stat& dir) {
    return (dir.st_mode & (S_IWGRP | S_IWOTH)) == 0 || owner == geteuid() || owner == 0 || owner == dir.st_uid;
}

// Adds the screen files of the folder named name to files: its regular
// files with a screen extension, in byte order, hidden ones left out. In a
// folder others may write to, a listed entry is not typed: one whose owner
// is not trusted is passed over, and the file opened later must be the
// one listed.
static void ListFolder(std::string_view name, std::vector<EachFile>& files) {
    Failure why;
    Fd dir(OpenFolder(name, why));
    struct stat ds;
    DIR* d = dir.Num >= 0 && fstat(dir.Num, &ds) == 0 ? fdopendir(dir.Num) : nullptr;
    if (d == nullptr) {
        if (dir.Num >= 0) why = Failure{errno, {}};
        files.push_back(FailedName(name, why));
        return;
    }
    dir.Num = -1;  // the stream owns it now
    const bool shared = (ds.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    const std::size_t first = files.size();
    const std::string folder = name.ends_with('/') ? std::string(name) : std::string(name) + '/';
    while (const dirent* e = readdir(d)) {
        const std::string_view entry = e->d_name;
        struct stat st, ls;
        if (entry.starts_with('.') || !IsScreenName(entry) || fstatat(dirfd(d), e->d_name, &st, 0) != 0 ||
            !S_ISREG(st.st_mode))
            continue;
        if (shared && (fstatat(dirfd(d), e->d_name, &ls, AT_SYMLINK_NOFOLLOW) != 0 || !TrustedIn(ls.st_uid, ds)))
            continue;
        EachFile f;
        f.Typed = folder + e->d_name;
        f.Listed = shared;
        f.Dev = st.st_dev;
        f.Ino = st.st_ino;
        files.push_back(std::move(f));
    }
    closedir(d);
    std::sort(files.begin() + static_cast<std::ptrdiff_t>(first), files.end(),
              [](const EachFile& a, const EachFile& b) { return a.Typed < b.Typed; });
}

// The key of the file a lookup found, or would make: the file itself (its
// device and inode), or its folder and its name, upper-cased.
static std::string KeyOf(const Place& p) {
    if (p.OnProc) return {};
    if (p.Exists) return "file " + std::to_string(p.St.st_dev) + ':' + std::to_string(p.St.st_ino);
    struct stat ds;
    if (fstat(p.Dir.Num, &ds) != 0) return {};
    return "new " + std::to_string(ds.st_dev) + ':' + std::to_string(ds.st_ino) + '/' + UpperName(p.Name);
}

static std::string EachDisplay(const CommandLine& cl, std::string_view src) {
    return cl.To.empty() ? SwapExt(src, ".BBS") : InFolder(cl.To, src);
}

// Decides every file's fate before anything is written: a source named
// twice is converted once; of sources that would write one display file,
// the first is converted; a source that another one's display file
// replaces is not converted.
static void CheckClashes(const CommandLine& cl, std::vector<EachFile>& files) {
    for (EachFile& f : files) {
        if (f.Fate != EachFile::Fate::Convert) continue;
        Place p;
        if (FindFile(f.Typed, UpperName(f.Typed), f.ExtAdded, p) && p.Exists) f.SrcKey = KeyOf(p);
        // A pipe or a device would hold up every file after it, waiting
        // for a writer or reading for ever: only files are converted.
        struct stat st;
        if (const Fd at(p.Exists ? OpenPlace(p, O_PATH) : -1);
            at.Num >= 0 && fstat(at.Num, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
            f.Fate = EachFile::Fate::Failed;
            f.Why = Failure{0, "it is no regular file"};
            continue;
        }
        const std::string dst = EachDisplay(cl, f.Typed);
        Place q;
        if (FindFile(dst, UpperName(dst), true, q)) f.DstKey = KeyOf(q);
    }
    std::unordered_map<std::string_view, std::uint32_t> sources, displays;
    for (std::uint32_t i = 0; i < files.size(); ++i) {
        EachFile& f = files[i];
        if (f.Fate != EachFile::Fate::Convert) continue;
        if (!f.SrcKey.empty() && !sources.emplace(f.SrcKey, i).second) {
            f.Fate = EachFile::Fate::Twice;
            continue;
        }
        if (!f.DstKey.empty()) displays.emplace(f.DstKey, i);
    }
    for (std::uint32_t i = 0; i < files.size(); ++i) {
        EachFile& f = files[i];
        if (f.Fate != EachFile::Fate::Convert) continue;
        if (const auto it = displays.find(f.SrcKey); !f.SrcKey.empty() && it != displays.end() && it->second != i) {
            f.Fate = EachFile::Fate::IsDisplay;
            f.Other = it->second;
        } else if (const auto at = displays.find(f.DstKey);
                   !f.DstKey.empty() && at != displays.end() && at->second != i) {
            f.Fate = EachFile::Fate::Clash;
            f.Other = at->second;
        }
    }
    for (EachFile& f : files) {  // needed no more
        std::string().swap(f.SrcKey);
        std::string().swap(f.DstKey);
    }
}

// --each: every name, and every screen of every folder named, converted to
// its display file; then one line that sums it up.
static int ConvertEach(const CommandLine& cl, unsigned closed) {
    if (!cl.To.empty()) {
        Failure why;
        if (Fd(OpenFolder(cl.To, why)).Num < 0) {
            SayFailure("", "error opening file " + Shown(UpperName(cl.To)), why);
            return CodeExit::Destination;
        }
    }
    // Many names in one folder: its entries are read once, not for each.
    KeepFolderListings();
    std::vector<EachFile> files;
    for (const std::string_view name : cl.Names) {
        if (NamesAFolder(name)) {
            ListFolder(name, files);
        } else if (name.empty()) {
            files.push_back(FailedName(name, NoFile(name)));
        } else {
            EachFile f;
            f.Typed = WithDefaultExt(name, ".SCR");
            f.ExtAdded = f.Typed != name;
            files.push_back(std::move(f));
        }
    }
    CheckClashes(cl, files);

    int status = CodeExit::Success;
    std::uint64_t screens = 0, converted = 0, warned = 0, hinted = 0;
    for (const EachFile& f : files) {
        if (f.Fate == EachFile::Fate::Twice) continue;
        ++screens;
        const std::string shown = Shown(UpperName(f.Typed));
        const std::string prefix = shown + ": ";
        FileResult r;
        switch (f.Fate) {
        case EachFile::Fate::Failed:
            SayFailure(prefix, "error opening file " + shown, f.Why);
            r.Status = CodeExit::Source;
            break;
        case EachFile::Fate::Clash:
            Say(shown + " would write " + Shown(UpperName(EachDisplay(cl, f.Typed))) + ", as " +
                Shown(UpperName(files[f.Other].Typed)) + " does: not converted\n");
            r.Status = CodeExit::NotConverted;
            break;
        case EachFile::Fate::IsDisplay:
            Say(shown + " is the display file of " + Shown(UpperName(files[f.Other].Typed)) + ": not converted\n");
            r.Status = CodeExit::NotConverted;
            break;
        default: {
            FileJob j;
            j.SrcTyped = f.Typed;
            j.SrcFile = UpperName(f.Typed);
            j.SrcExtAdded = f.ExtAdded;
            j.DstTyped = EachDisplay(cl, f.Typed);
            j.DstBeside = cl.To.empty();
            j.DstFile = UpperName(j.DstTyped);
            j.Prefix = prefix;
            j.Listed = f.Listed;
            j.Dev = f.Dev;
            j.Ino = f.Ino;
            try {
                r = ConvertFile(j, cl, closed);
            } catch (const std::bad_alloc&) {
                // Its buffers and temporary file are gone with it; the
                // rest may fit.
                FlushText(Out);
                for (const std::string_view part :
                     {std::string_view(prefix), std::string_view("not enough memory to convert "),
                      std::string_view(shown), std::string_view("\r\n")})
                    SayNow(part);
                r = FileResult{CodeExit::NoMemory};
            }
        }
        }
        status = std::max(status, r.Status);
        converted += r.Status == CodeExit::Success ? 1 : 0;
        warned += r.Warned ? 1 : 0;
        hinted += r.Hinted ? 1 : 0;
    }
    std::string sum = std::to_string(screens) + (screens == 1 ? " screen" : " screens");
    if (screens > 0) {
        sum += ": " + std::to_string(converted) + " converted, " + std::to_string(warned) + " with warnings, " +
               std::to_string(hinted) + " with hints; " + std::to_string(screens - converted) + " not converted";
    }
    Say(sum + "\n");
    return status;
}

int main(int argc, char** argv) try {
    const unsigned closed = OpenStandardDescriptors();
    // A display file past a file-size limit, or on a pipe whose reader has
    // gone, is a write that fails and is reported, not a silent death; a
    // closed pipe on standard output just loses the messages.
    (void)signal(SIGPIPE, SIG_IGN);
    (void)signal(SIGXFSZ, SIG_IGN);
    RemoveTmpOnSignals();

    Args = {argc, argv};
    const CommandLine cl = ReadCommandLine(Args);
    if (cl.Action == CommandLine::Help) {
        WriteRaw(Out, Usage);
        WriteRaw(Out, Options);
        return Exit(CodeExit::Success);
    }
    if (cl.Action == CommandLine::Version) {
        WriteRaw(Out, "tintcode " TINT_VERSION "\n");
        return Exit(CodeExit::Success);
    }
    const std::size_t names = cl.Names.size();
    // The display text on standard output: the messages keep out of its
    // way, and a reader that goes away ends the run as it ends cat.
    if (cl.Error.empty() && !cl.Each && (names == 1 || names == 2) && IsDash(cl.Names[names - 1])) {
        Out.FdNum = STDERR_FILENO;
        (void)signal(SIGPIPE, SIG_DFL);
    }
    if (!cl.Quiet) Say(Banner);
    if (!cl.Error.empty() || (!cl.Each && names != 1 && names != 2)) {
        if (!cl.Error.empty()) Say(cl.Error + "\n");
        Say("\n");
        Say(Usage);
        return Exit(CodeExit::Usage);
    }
    return Exit(cl.Each ? ConvertEach(cl, closed) : ConvertOne(cl, closed));
} catch (const std::bad_alloc&) {
    // By now the run's owners have freed its buffers and removed the
    // temporary file. The message goes straight out: buffering it could
    // ask for memory again. Short of memory before a file was opened, it
    // names the first name the command line gives, in its shown form.
    FlushText(Out);
    SayNow("not enough memory to convert ");
    if (!SrcShown.empty()) {
        SayNow(SrcShown);
    } else {
        char shown[256];
        std::size_t n = 0;
        const bool named = Args.Ended && Args.Next < argc;
        for (const char* p = named ? argv[Args.Next] : ""; *p != '\0' && n < sizeof shown; ++p)
            shown[n++] = ShownByte(static_cast<unsigned char>(*p));
        SayNow(std::string_view(shown, n));
    }
    SayNow("\r\n");
    return Exit(CodeExit::NoMemory);
}

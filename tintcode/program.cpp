// The pieces of the program that both of its forms use: the messages,
// names of files and folders, and one file converted.
#include "program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>

#include "conversions.h"
#include "descriptor.h"
#include "exitstatus.h"
#include "filename.h"
#include "outfile.h"
#include "shown.h"
#include "termguard.h"

namespace tint {

TextWriter Out(STDOUT_FILENO, 4096);
std::string SrcShown;

void Say(std::string_view text) { WriteText(Out, text); }

void SayNow(std::string_view text) {
    if (write(Out.FdNum, text.data(), text.size()) < 0) {
        // lost, as any message into a closed pipe is
    }
}

void SayLines(std::string_view prefix, std::string_view lines) {
    while (!lines.empty()) {
        const std::size_t lf = lines.find('\n');
        const std::size_t end = lf == std::string_view::npos ? lines.size() : lf + 1;
        Say(prefix);
        Say(lines.substr(0, end));
        lines.remove_prefix(end);
    }
}

void SayFailure(std::string_view prefix, const std::string& message, const Failure& why) {
    SayLines(prefix, message + "\n" + Reason(why) + "\n");
}

static const std::string Equal = "Error: Destination filename equal to Source filename\n";

std::string_view LastPart(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// Whether the name ends, ASCII case ignored, in suffix.
static bool EndsCaseless(std::string_view name, std::string_view suffix) {
    return name.size() >= suffix.size() && UpperName(name.substr(name.size() - suffix.size())) == UpperName(suffix);
}

// The extensions of screen files, which a display file never replaces and
// a folder's listing takes.
// All of one length, which DisplayName cuts.
static constexpr std::string_view ScreenExts[] = {".ANS", ".SCR", ".ASC", ".ICE"};

bool IsScreenName(std::string_view name) {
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

bool NamesAFolder(std::string_view name) {
    struct stat st;
    return name.ends_with('/') || (stat(std::string(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

// Opens the folder a name stands for, found the usual way, to read; -1,
// with why, when there is no such folder. ".", ".." and the root are
// spelt alike in every case, and opened as they are.
int OpenFolder(std::string_view name, Failure& why, FolderUse use, FolderLookup* folder) {
    if (folder != nullptr) *folder = FolderLookup{std::string(name), Backslashes::Either};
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
    if (use != FolderUse::Read && (p.Beneath || !EntryTrusted(p, p.St))) {
        why = !p.Beneath && use == FolderUse::WriteIfFolder ? Failure{EISDIR, {}} : Failure{0, BelongsToAnother};
        return -1;
    }
    if (folder != nullptr && p.Literal) folder->How = Backslashes::InNames;
    if (folder != nullptr && !p.Literal) std::replace(folder->Name.begin(), folder->Name.end(), '\\', '/');
    const int fd = OpenPlace(p, O_RDONLY | O_DIRECTORY);
    why = Failure{errno, {}};
    return fd;
}

// The name of the display file that the source src gets in the folder dir:
// made from what follows the last '/' or '\' of src, so that no backslash of
// a listed name can lead out of dir. A last part that names no file (empty,
// "." or "..") stays as it is, for the display file's lookup to refuse.
std::string DisplayName(std::string_view src, Naming how) {
    if (how == Naming::Short) return SwapExt(src, ".BBS");
    const std::size_t sep = src.find_last_of("/\\");
    const std::string_view part = sep == std::string_view::npos ? src : src.substr(sep + 1);
    // a hidden file's leading full stop is no suffix: .ans gets .ans.BBS
    const std::size_t cut = part.size() > ScreenExts[0].size() && IsScreenName(part) ? ScreenExts[0].size() : 0;
    return std::string(src.substr(0, src.size() - cut)).append(".BBS");
}

std::string InFolder(std::string_view dir, std::string_view src, Naming how) {
    std::string name(dir);
    if (!name.ends_with('/')) name += '/';
    const std::size_t sep = src.find_last_of("/\\");
    const std::string_view part = sep == std::string_view::npos ? src : src.substr(sep + 1);
    if (part.empty() || part == "." || part == "..") return name.append(part);
    return name + DisplayName(part, how);
}

FileResult ConvertFile(const FileJob& j, const CommandLine& cl, unsigned closed) {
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
    if (!j.DstBeside && !DstDash) dstFile = UpperName(dstTyped);
    if (j.DstBeside && !literal) {
        std::replace(dstTyped.begin(), dstTyped.end(), '\\', '/');
        std::replace(dstFile.begin(), dstFile.end(), '\\', '/');
    }
    const Backslashes how = !j.DstBeside ? j.DstHow : literal ? Backslashes::InNames : Backslashes::Either;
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
    // one that a link named as a display file leads to, in every form.
    const bool linked = UpperName(Dst.Where.Name) != UpperName(LastPart(dstTyped));
    if (j.KeepScreens && Dst.Replaces &&
        (NamesAScreen(j.DstTyped, j.SrcTyped) || NamesAScreen(Dst.Where.Name, j.SrcTyped))) {
        SayLines(j.Prefix,
                 DstShown + " is a screen file, not replaced (to convert several files: tintcode --each FILE...)\n");
        result.Status = CodeExit::Destination;
        return result;
    }
    if (linked && Dst.Replaces && NamesAScreen(Dst.Where.Name, j.SrcTyped)) {
        SayLines(j.Prefix, DstShown + " is a link to a screen file, not replaced\n");
        result.Status = CodeExit::Destination;
        return result;
    }

    // The messages so far go out first, in case the display file is
    // standard output too.
    FlushText(Out);
    TextReader Screen(SrcFd);
    Screen.StripSauce = true;  // the record describes the file; it is no part of the screen
    TextWriter Display(DstDash ? STDOUT_FILENO : Dst.File.Num);
    if (!DstDash && !Dst.Tmp.empty() && Dst.Same.FdNum >= 0) Display.Same = &Dst.Same;
    // On a terminal a person reads the display text: it may not command it.
    TermFilter Guard;
    if (!cl.Raw && isatty(Display.FdNum) != 0) {
        StartFilter(Guard, {.Screen = true});
        Display.Guard = &Guard;
    }
    MessageSink messages{&Out, j.Prefix, cl.Quiet};
    const ReadStatus status = ConvertStream(Screen, Display, messages, cl.Opts);
    EndMessages(messages);
    result.Warned = WarningLines(messages) > 0;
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

bool NoFilePart(std::string_view name) { return name.empty() || name.ends_with('/'); }

Failure NoFile(std::string_view name) {
    struct stat st;
    return Failure{!name.empty() && stat(std::string(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? EISDIR : ENOENT,
                   {}};
}

}  // namespace tint

// One file converted, as the one-file form and --each alike do it.
#include "program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>

#include "conversions.h"
#include "descriptor.h"
#include "exitstatus.h"
#include "lookup.h"
#include "outfile.h"
#include "shown.h"
#include "termguard.h"

namespace tint {

static const std::string Equal = "Error: Destination filename equal to Source filename\n";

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

}  // namespace tint

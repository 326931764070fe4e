// One file converted, as the one-file form and --each alike do it.
#include "program.h"

#include <algorithm>
#include <cerrno>

#include "conversions.h"
#include "exitstatus.h"
#include "shown.h"
#include "system.h"
#include "termguard.h"

namespace tint {

static const std::string Equal = "Error: Destination filename equal to Source filename\n";

namespace {

// The source as opened: its descriptor, standard input's for -, or -1.
struct Source {
    Fd File;
    int Num = -1;
    bool Literal = false;  // its name's backslashes were read as bytes of its parts' names
};

// The display file's name as it is looked up, made from the job's and the
// source's as opened.
struct DstName {
    std::string Typed, File;
    Backslashes How = Backslashes::Either;
};

// Each step says what went wrong, where it went wrong, and gives the
// file's status: Success to go on.

// Two names alike are one file. - is no name to compare, but standard
// input or output can still be the other file, which the run would then
// write over while reading it: that is checked on the open files.
int CheckNames(const FileJob& j) {
    if (IsDash(j.DstFile) || SrcName(j) != j.DstFile) return CodeExit::Success;
    SayLines({.Prefix = j.Prefix, .Text = Equal});
    return CodeExit::Destination;
}

// - on a descriptor that was closed is no file: reading nothing from it,
// or writing into nothing, is no success.
int OpenSource(const FileJob& j, unsigned closed, Source& src) {
    Failure why{EBADF, {}};
    if (IsDash(j.SrcTyped)) {
        src.Num = WasClosed(closed, StdIn) ? -1 : StdIn;
    } else {
        Opened o = OpenTextFile(j.SrcTyped, SrcName(j), j.SrcExt);
        why = o.Why;
        src.Literal = o.Literal;
        src.File = std::move(o.File);
        src.Num = src.File.Num;
    }
    const auto replaced = [&] {
        const FileQuery q = Identify(src.Num);
        return !q.Why.Ok() || q.Info.Id != j.Id;
    };
    const bool listedReplaced = src.Num >= 0 && j.Listed && replaced();
    if (src.Num >= 0 && !listedReplaced) return CodeExit::Success;
    if (listedReplaced) why = Failure{0, "it was replaced after the folder was read"};
    SayFailure(j.Prefix, "error opening file " + SrcShown, why);
    return CodeExit::Source;
}

// Beside a source whose backslashes ended folder parts, the display
// file's do too (made slashes, where the system does not read them so
// itself); beside one whose name has them, its name has them.
DstName DestinationName(const FileJob& j, const Source& src) {
    DstName name{j.DstTyped, j.DstFile, j.DstHow};
    if (!j.DstBeside && !IsDash(j.DstFile)) name.File = UpperName(name.Typed);
    if (j.DstBeside && !src.Literal && !EndsFolderPart('\\')) {
        std::replace(name.Typed.begin(), name.Typed.end(), '\\', '/');
        std::replace(name.File.begin(), name.File.end(), '\\', '/');
    }
    if (j.DstBeside) name.How = src.Literal ? Backslashes::InNames : Backslashes::Either;
    return name;
}

// A screen is never replaced by the display file of another: two names
// given where --each was meant (tintcode *.ans) keep the second. So is
// one that a link named as a display file leads to, in every form.
int OpenDestination(const FileJob& j, unsigned closed, const Source& src, OutFile& dst) {
    const std::string dstShown = Shown(j.DstFile);
    if (IsDash(j.DstFile)) {
        if (WasClosed(closed, StdOut)) {
            SayFailure(j.Prefix, "error opening file " + dstShown, Failure{EBADF, {}});
            return CodeExit::Destination;
        }
        if (!SameRegularFile(src.Num, StdOut)) return CodeExit::Success;
        SayLines({.Prefix = j.Prefix, .Text = Equal});
        return CodeExit::Destination;
    }
    const DstName name = DestinationName(j, src);
    if (const Failure why = OpenOutFile(dst, name.Typed, name.File, j.DstExt, src.Num, name.How); !why.Ok()) {
        if (why.Words == IsTheSource) {
            SayLines({.Prefix = j.Prefix, .Text = Equal});
        } else {
            SayFailure(j.Prefix, "error opening file " + dstShown, why);
        }
        return CodeExit::Destination;
    }
    const bool linked = UpperName(dst.Where.Name) != UpperName(LastPart(name.Typed));
    if (j.KeepScreens && dst.Replaces &&
        (NamesAScreen({.Dst = j.DstTyped, .Src = j.SrcTyped}) ||
         NamesAScreen({.Dst = dst.Where.Name, .Src = j.SrcTyped}))) {
        SayLines({.Prefix = j.Prefix,
                  .Text = dstShown +
                          " is a screen file, not replaced (to convert several files: tintcode --each FILE...)\n"});
        return CodeExit::Destination;
    }
    if (linked && dst.Replaces && NamesAScreen({.Dst = dst.Where.Name, .Src = j.SrcTyped})) {
        SayLines({.Prefix = j.Prefix, .Text = dstShown + " is a link to a screen file, not replaced\n"});
        return CodeExit::Destination;
    }
    return CodeExit::Success;
}

// On a terminal a person reads the display text: it may not command it.
void GuardTerminal(const CommandLine& cl, TextWriter& display, TermFilter& guard) {
    if (cl.Raw || !IsTerminal(display.FdNum)) return;
    StartFilter(guard, {.Screen = true});
    display.Guard = &guard;
}

FileResult Convert(const FileJob& j, const CommandLine& cl, const Source& src, TextWriter& display) {
    TextReader screen(src.Num);
    screen.StripSauce = true;  // the record describes the file; it is no part of the screen
    MessageSink messages{&MessageOut, j.Prefix, cl.Quiet};
    const ReadStatus status = ConvertStream(screen, display, messages, cl.Opts);
    EndMessages(messages);
    FileResult result;
    result.Warned = WarningLines(messages) > 0;
    result.Hinted = messages.Hints > 0;
    if (status == ReadStatus::Error) {
        SayFailure(j.Prefix, "error reading file " + SrcShown, Failure{screen.Error, {}});
        result.Status = CodeExit::Source;
    }
    return result;
}

// The display text ended, and the display file put in place whole.
int Commit(const FileJob& j, const CommandLine& cl, TextWriter& display, OutFile& dst) {
    const std::string dstShown = Shown(j.DstFile);
    Failure why;
    if (!EndText(display)) why = Failure{display.Error, {}};
    if (why.Ok() && !IsDash(j.DstFile)) why = CommitOutFile(dst);
    if (!why.Ok()) {
        SayFailure(j.Prefix, "error writing file " + dstShown, why);
        return CodeExit::Destination;
    }
    if (!cl.Quiet) Say("\n" + SrcShown + " successfully converted to " + dstShown + "\n");
    return CodeExit::Success;
}

}  // namespace

FileResult ConvertFile(const FileJob& j, const CommandLine& cl, unsigned closed) {
    SrcShown = Shown(SrcName(j));
    Source src;
    OutFile dst;
    int status = CheckNames(j);
    if (status == CodeExit::Success) status = OpenSource(j, closed, src);
    if (status == CodeExit::Success) status = OpenDestination(j, closed, src, dst);
    if (status != CodeExit::Success) return FileResult{status};

    // The messages so far go out first, in case the display file is
    // standard output too.
    FlushText(MessageOut);
    TextWriter display(IsDash(j.DstFile) ? StdOut : dst.File.Num);
    if (!IsDash(j.DstFile) && !dst.Tmp.empty() && dst.Same.FdNum >= 0) display.Same = &dst.Same;
    TermFilter guard;
    GuardTerminal(cl, display, guard);
    FileResult result = Convert(j, cl, src, display);
    if (result.Status == CodeExit::Success) result.Status = Commit(j, cl, display, dst);
    return result;
}

}  // namespace tint

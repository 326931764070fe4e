// --each: several screens converted in one run, a folder standing for its
// screens, every name checked for clashes before anything is written.
#include "pack.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "exitstatus.h"
#include "shown.h"
#include "system.h"

namespace tint {

// A source of --each, and what the checks made before anything is written
// decided for it.
struct EachFile {
    std::string Typed;  // as typed or listed, default extension added
    // The source and the display file as PlaceKey has them: one key, one
    // file. Empty when not found.
    std::string SrcKey, DstKey;
    // The display file the other naming (--whole-names or not) gives it,
    // when that is another: a run with that naming may have made it.
    std::string OtherKey;
    enum class Fate : unsigned char {
        Convert,
        Twice,      // the source was named before (Other): converted once
        Clash,      // another source (Other) writes the same display file, or none of them may
        IsDisplay,  // the source is another source's display file: left out
        Display,    // a display file given as a screen, which would write itself or NAME.BBS.BBS: left out
        Failed,     // a folder that cannot be listed, or a name of no file: Why says why
    } Fate = Fate::Convert;
    std::uint32_t Other = 0;  // the source of the clash, or the earlier name of the same file
    bool Listed = false;      // from a folder others may write to: the file opened must be this one
    bool FromFolder = false;  // given by a folder's listing, extension and all: not typed
    bool InShared = false;    // the source lies in a folder others may write to
    // The source belongs to the display file's owner or to the user: in a
    // clash in a folder others may write to, it wins.
    bool Favoured = false;
    Extension Ext = Extension::Added;  // Added: not every byte of Typed was typed
    bool WritesDisplay = false;        // a .BBS that would be written onto itself, or get another .BBS
    FileId Id;                         // the file listed, when Listed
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

// Adds the screen files of the folder named name to files: its regular
// files with a screen extension, in byte order, hidden ones left out. In a
// folder others may write to, a listed entry is not typed: one whose owner
// is not trusted is passed over, and the file opened later must be the
// one listed.
static void ListScreens(std::string_view name, std::vector<EachFile>& files) {
    // Only a screen's name is looked at further.
    const Listing listing = ListFolder(name, IsScreenName);
    if (!listing.Why.Ok()) {
        files.push_back(FailedName(name, listing.Why));
        return;
    }
    const std::size_t first = files.size();
    const std::string folder = FolderPrefix(name);
    for (const Listed& entry : listing.Entries) {
        EachFile f;
        f.Typed = folder + entry.Name;
        f.Listed = listing.Shared;
        f.FromFolder = true;
        f.Id = entry.Id;
        files.push_back(std::move(f));
    }
    std::sort(files.begin() + static_cast<std::ptrdiff_t>(first), files.end(),
              [](const EachFile& a, const EachFile& b) { return a.Typed < b.Typed; });
}

static std::string EachDisplay(const CommandLine& cl, std::string_view src, Naming how) {
    return cl.To.empty() ? DisplayName(src, how) : InFolder({.Dir = cl.To, .Src = src}, how);
}

static std::string EachDisplay(const CommandLine& cl, std::string_view src) {
    return EachDisplay(cl, src, NamingOf(cl));
}

// The display file's name as its lookup takes it: in --to's folder, with
// the folder's name as its own lookup found it (to).
static std::string DisplayLookup(const CommandLine& cl, const FolderLookup& to, std::string_view src, Naming how) {
    return cl.To.empty() ? DisplayName(src, how) : InFolder({.Dir = to.Name, .Src = src}, how);
}

// The sources that would write one display file: the first two, and the
// first favoured one.
struct Writers {
    static constexpr std::uint32_t None = UINT32_MAX;
    std::uint32_t First, Second = None, Favoured;
    bool Shared;  // one of them lies in a folder others may write to

    // The one that writes it: the first; but where others may have put one
    // of them, the first that is the display file's owner's or the user's,
    // and none when there is no such.
    std::uint32_t Winner() const { return Second == None || !Shared ? First : Favoured; }
};

// Decides every file's fate before anything is written: a source named
// twice is converted once; of sources that would write one display file,
// the first is converted, unless one of them lies in a folder others may
// write to: there the first of the display file's owner or of the user is,
// and none when none is theirs; a source that is another one's display file
// is left out, and so is a display file that would be written onto itself
// or get another .BBS. to: --to's folder as its lookup found it.
static void CheckClashes(const CommandLine& cl, const FolderLookup& to, std::vector<EachFile>& files) {
    for (EachFile& f : files) {
        if (f.Fate != EachFile::Fate::Convert) continue;
        Place p;
        const Failure why = FindFile(f.Typed, UpperName(f.Typed), f.Ext, p);
        const bool looked = why.Ok();
        const bool found = looked && p.Exists;
        if (found) {
            f.SrcKey = PlaceKey(p);
            f.InShared = InSharedFolder(p);
        }
        // A source that is not there makes no display file (one passed over
        // is refused when it is opened). A name of nothing, with the default
        // extension or without, is reported as typed: a mistyped folder is no
        // missing screen. A listed name (gone since the listing) was not
        // typed: it is reported whole.
        if (!found && (looked ? !p.Clash : why.Errno == ENOENT)) {
            const std::string typed = f.Typed.substr(0, f.Typed.size() - ExtOf(FileExt::Screen).size());
            Place t;
            const bool bare = f.Ext == Extension::Added && !f.FromFolder &&
                              !(FindFile(typed, UpperName(typed), Extension::Typed, t).Ok() && t.Exists);
            f = FailedName(bare ? std::string_view(typed) : std::string_view(f.Typed), Failure{ENOENT, {}});
            continue;
        }
        // A pipe or a device would hold up every file after it, waiting
        // for a writer or reading for ever: only files are converted. A
        // lookup refused (another user's link) is refused by the open with
        // its own reason, not for the link it stopped at.
        if (const FileQuery q = KindOf(p);
            looked && q.Why.Ok() && q.Info.Kind != FileKind::Regular && q.Info.Kind != FileKind::Folder) {
            f.Fate = EachFile::Fate::Failed;
            f.Why = Failure{0, "it is no regular file"};
            continue;
        }
        const std::string dst = DisplayLookup(cl, to, f.Typed, NamingOf(cl));
        Place q;
        if (FindFile(dst, UpperName(dst), Extension::Added, q, to.How).Ok()) f.DstKey = PlaceKey(q);
        const std::string other = DisplayLookup(cl, to, f.Typed, cl.WholeNames ? Naming::Short : Naming::Whole);
        if (Place o; UpperName(other) != UpperName(dst) &&
                     FindFile(other, UpperName(other), Extension::Added, o, to.How).Ok() && o.Exists)
            f.OtherKey = PlaceKey(o);
        // A display file whose screen is not among the names (made by hand,
        // or its screen gone) is no screen either: converted, it would be
        // written onto itself, or with --whole-names into a NAME.BBS.BBS.
        f.WritesDisplay = UpperName(LastPart(f.Typed)).ends_with(".BBS") &&
                          (cl.WholeNames || (!f.DstKey.empty() && f.DstKey == f.SrcKey));
        f.Favoured = found && SourceFavoured(p, q);
    }
    std::unordered_map<std::string_view, std::uint32_t> sources;
    for (std::uint32_t i = 0; i < files.size(); ++i) {
        EachFile& f = files[i];
        if (f.Fate != EachFile::Fate::Convert || f.SrcKey.empty()) continue;
        if (const auto [at, fresh] = sources.emplace(f.SrcKey, i); !fresh) {
            f.Fate = EachFile::Fate::Twice;
            f.Other = at->second;
        }
    }
    // A source that another one writes is that one's display file, as the
    // MENU.BBS of an earlier run beside MENU.ANS: left out, so that the
    // screen is converted again.
    // Of each display file, its first two writers: a source that writes
    // itself (a display file given as a source) is another's all the same.
    // The other naming's display files count too, so that a run with
    // --whole-names after one without (or the other way) leaves out the
    // first run's display files instead of converting them as screens.
    std::unordered_map<std::string_view, std::pair<std::uint32_t, std::uint32_t>> written;
    for (std::uint32_t i = 0; i < files.size(); ++i) {
        const EachFile& f = files[i];
        if (f.Fate != EachFile::Fate::Convert || f.WritesDisplay) continue;
        for (const std::string& key : {std::cref(f.DstKey), std::cref(f.OtherKey)}) {
            if (key.empty()) continue;
            if (const auto [at, fresh] = written.try_emplace(key, i, Writers::None);
                !fresh && at->second.second == Writers::None && at->second.first != i)
                at->second.second = i;
        }
    }
    for (std::uint32_t i = 0; i < files.size(); ++i) {
        EachFile& f = files[i];
        if (f.Fate != EachFile::Fate::Convert || f.SrcKey.empty()) continue;
        const auto it = written.find(f.SrcKey);
        if (it == written.end()) continue;
        const std::uint32_t other = it->second.first != i ? it->second.first : it->second.second;
        if (other == Writers::None) continue;
        f.Fate = EachFile::Fate::IsDisplay;
        f.Other = other;
    }
    for (EachFile& f : files)
        if (f.Fate == EachFile::Fate::Convert && f.WritesDisplay) f.Fate = EachFile::Fate::Display;
    std::unordered_map<std::string_view, Writers> displays;
    for (std::uint32_t i = 0; i < files.size(); ++i) {
        EachFile& f = files[i];
        if (f.Fate != EachFile::Fate::Convert || f.DstKey.empty()) continue;
        const std::uint32_t favoured = f.Favoured ? i : Writers::None;
        if (const auto [at, fresh] = displays.try_emplace(f.DstKey, Writers{i, Writers::None, favoured, f.InShared});
            !fresh) {
            Writers& w = at->second;
            if (w.Second == Writers::None) w.Second = i;
            if (w.Favoured == Writers::None) w.Favoured = favoured;
            w.Shared = w.Shared || f.InShared;
        }
    }
    for (std::uint32_t i = 0; i < files.size(); ++i) {
        EachFile& f = files[i];
        if (f.Fate != EachFile::Fate::Convert) continue;
        const auto at = f.DstKey.empty() ? displays.end() : displays.find(f.DstKey);
        if (at != displays.end() && at->second.Winner() != i) {
            // With no winner, each names another of the clash.
            const Writers& w = at->second;
            f.Fate = EachFile::Fate::Clash;
            f.Other = w.Winner() != Writers::None ? w.Winner() : i == w.First ? w.Second : w.First;
        }
    }
    for (EachFile& f : files) {  // needed no more
        std::string().swap(f.SrcKey);
        std::string().swap(f.DstKey);
        std::string().swap(f.OtherKey);
    }
}

// Two sources' names as a line about both shows them: upper-cased, as
// every message has a name, unless that makes them alike, as names that
// differ only in case are. Then each is shown as typed or listed.
static std::pair<std::string, std::string> ShownApart(std::string_view a, std::string_view b) {
    std::string upperA = Shown(UpperName(a)), upperB = Shown(UpperName(b));
    if (upperA != upperB) return {std::move(upperA), std::move(upperB)};
    return {Shown(a), Shown(b)};
}

// The folder --to names, opened for writing; Success when none is named.
static int OpenToFolder(const CommandLine& cl, FolderLookup& to) {
    if (cl.To.empty()) return CodeExit::Success;
    to = CheckFolder(cl.To, FolderUse::Write);
    if (to.Why.Ok()) return CodeExit::Success;
    SayFailure("", "error opening file " + Shown(UpperName(cl.To)), to.Why);
    return CodeExit::Destination;
}

// Every name of cl, and every screen of every folder named.
static std::vector<EachFile> GatherNames(const CommandLine& cl) {
    std::vector<EachFile> files;
    for (const std::string_view name : cl.Names) {
        if (NamesAFolder(name)) {
            ListScreens(name, files);
        } else if (name.empty()) {
            files.push_back(FailedName(name, NoFile(name)));
        } else {
            EachFile f;
            f.Typed = WithDefaultExt(name, FileExt::Screen);
            f.Ext = f.Typed != name ? Extension::Added : Extension::Typed;
            files.push_back(std::move(f));
        }
    }
    return files;
}

// The same file named again, and a display file, are no screens of their
// own, but their names are accounted for. A display file left out says so
// only when not quiet, as a success does; the same file named again says
// so always, since it may be a link someone else made. False for a screen.
static bool SayLeftOut(const CommandLine& cl, const EachFile& f, const std::vector<EachFile>& files) {
    if (f.Fate != EachFile::Fate::Twice && f.Fate != EachFile::Fate::IsDisplay && f.Fate != EachFile::Fate::Display)
        return false;
    if (cl.Quiet && f.Fate != EachFile::Fate::Twice) return true;
    if (f.Fate == EachFile::Fate::Display) {
        Say(Shown(UpperName(f.Typed)) + " is a display file: left out\n");
        return true;
    }
    const auto [self, other] = ShownApart(f.Typed, files[f.Other].Typed);
    Say(self);
    Say(f.Fate == EachFile::Fate::Twice ? " is the same file as " : " is the display file of ");
    Say(other);
    Say(": left out\n");
    return true;
}

// A source whose display file another one writes: not converted.
static int SayClash(const CommandLine& cl, const EachFile& f, const std::vector<EachFile>& files) {
    const auto [self, other] = ShownApart(f.Typed, files[f.Other].Typed);
    Say(self);
    Say(" would write " + Shown(UpperName(EachDisplay(cl, f.Typed))) + ", as ");
    Say(other);
    // The advice where the whole names would keep the two apart.
    const bool apart = !cl.WholeNames && UpperName(EachDisplay(cl, f.Typed, Naming::Whole)) !=
                                             UpperName(EachDisplay(cl, files[f.Other].Typed, Naming::Whole));
    Say(apart ? " does: not converted (tintcode --whole-names keeps each name)\n" : " does: not converted\n");
    return CodeExit::NotConverted;
}

// The job of a source to convert, its display file named as the run names them.
static FileJob EachJob(const CommandLine& cl, const FolderLookup& to, const EachFile& f, const std::string& prefix) {
    FileJob j;
    j.SrcTyped = f.Typed;
    j.SrcExt = f.Ext;
    j.DstTyped = DisplayLookup(cl, to, f.Typed, NamingOf(cl));
    j.DstBeside = cl.To.empty();
    j.DstHow = to.How;
    j.DstFile = UpperName(EachDisplay(cl, f.Typed));
    j.Prefix = prefix;
    j.Listed = f.Listed;
    j.Id = f.Id;
    return j;
}

// Converts one screen of the run; one that runs out of memory takes its
// buffers and temporary file with it, and the rest may fit.
static FileResult ConvertScreen(const CommandLine& cl, const FolderLookup& to, const EachFile& f,
                                const std::vector<EachFile>& files, unsigned closed) {
    const std::string shown = Shown(UpperName(f.Typed));
    const std::string prefix = shown + ": ";
    switch (f.Fate) {
    case EachFile::Fate::Failed:
        SayFailure(prefix, "error opening file " + shown, f.Why);
        return FileResult{CodeExit::Source};
    case EachFile::Fate::Clash: return FileResult{SayClash(cl, f, files)};
    default: break;
    }
    const FileJob j = EachJob(cl, to, f, prefix);
    return IfMemoryLasts(
        prefix, [&] { return ConvertFile(j, cl, closed); }, [&] { return std::string_view(shown); });
}

// What became of the run's screens, for the line that sums it up.
struct Tally {
    std::uint64_t Screens = 0, Converted = 0, Warned = 0, Hinted = 0;
};

static void SaySum(const Tally& t) {
    std::string sum = std::to_string(t.Screens) + (t.Screens == 1 ? " screen" : " screens");
    if (t.Screens > 0) {
        sum += ": " + std::to_string(t.Converted) + " converted, " + std::to_string(t.Warned) + " with warnings, " +
               std::to_string(t.Hinted) + " with hints; " + std::to_string(t.Screens - t.Converted) + " not converted";
    }
    Say(sum + "\n");
}

// --each: every name, and every screen of every folder named, converted to
// its display file; then one line that sums it up.
int ConvertEach(const CommandLine& cl, unsigned closed) {
    FolderLookup to;
    if (const int status = OpenToFolder(cl, to); status != CodeExit::Success) return status;
    // Many names in one folder: its entries are read once, not for each.
    KeepFolderListings();
    std::vector<EachFile> files = GatherNames(cl);
    CheckClashes(cl, to, files);

    int status = CodeExit::Success;
    Tally t;
    for (const EachFile& f : files) {
        if (SayLeftOut(cl, f, files)) continue;
        ++t.Screens;
        const FileResult r = ConvertScreen(cl, to, f, files, closed);
        status = std::max(status, r.Status);
        t.Converted += r.Status == CodeExit::Success ? 1 : 0;
        t.Warned += r.Warned ? 1 : 0;
        t.Hinted += r.Hinted ? 1 : 0;
    }
    SaySum(t);
    return status;
}

}  // namespace tint

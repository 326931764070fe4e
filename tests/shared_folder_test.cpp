// Folders that other users may write to: the entries they plant there
// cannot choose which file a run reads or writes. Each case plants its
// entries as one user and runs the programs as another, so it needs root.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string_view>
#include <vector>

#include "run.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t Victim = 2001;   // runs the programs
constexpr uid_t Planter = 2002;  // makes entries beside the victim's
constexpr gid_t Team = 2100;     // a group both belong to

const std::string Banner = "\nTINTCODE v1.2\n";
const std::string Setpriv = "/usr/bin/setpriv";

// A shell loop that ends once the process pid names sleeps (waits for a
// pipe's other end, say) or has ended, so that the other end comes late
// however busy the machine is. It goes in single quotes.
static std::string Asleep(const std::string& pid) {
    return "until grep -qs \"^State:[[:space:]]*[SZ]\" /proc/" + pid + "/status || ! [ -e /proc/" + pid +
           " ]; do sleep 0.01; done";
}

// Runs a shell script in dir as uid (0: root), with the group Team.
RunResult Sh(uid_t uid, const std::string& script, const fs::path& dir) {
    if (uid == 0) return RunProgram("/bin/sh", {"-c", script}, dir);
    const std::string id = std::to_string(uid);
    return RunProgram(
        Setpriv, {"--reuid=" + id, "--regid=" + id, "--groups=" + std::to_string(Team), "/bin/sh", "-c", script}, dir);
}

std::string Converted(const std::string& src, const std::string& dst) {
    return Dos(Banner + "\n" + src + " successfully converted to " + dst + "\n");
}

// Refused, with the reason line: by default for another user's link.
std::string Refused(const std::string& name, const std::string& reason = "it is a link that belongs to another user") {
    return Dos(Banner + "error opening file " + name + "\n" + reason + "\n");
}

// Refused, the entry that holds the name being another user's.
std::string Foreign(const std::string& name) { return Refused(name, "it belongs to another user"); }

}  // namespace

TEST(SharedFolder, EntriesOfOtherUsersCannotSteerARun) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root (the entries must belong to other users); skipped";
    }
    if (!fs::exists(Setpriv)) {
        GTEST_SKIP() << "needs setpriv (util-linux); skipped";
    }
    // Each run sits in a folder where: home/ is the victim's own, with
    // notes.txt; T/ is shared (mode as given, group Team); the programs
    // are copied to bin/. The victim's and the planter's scripts run in
    // that order, then the run, as the victim (or root), under a timeout
    // so that a run caught by a planted pipe fails instead of hanging.
    // Last, the state script runs as root and shows what became of it all.
    const struct {
        std::string what;
        mode_t mode;  // of T/
        std::string victim, planter;
        uid_t runAs;
        std::string run;
        int status;
        std::string out;    // the run's standard output
        std::string state;  // the state script and what it prints
        std::string shown;
    } cases[] = {
        // P/ is the planter's own folder, which no one else may write to:
        // a name the victim did not type still cannot follow the planter's
        // link there, nor reach the planter's pipe.
        {"a display name made from the source's, through its folder owner's link", 0755, "",
         "echo art > P/menu.ans && ln -s ../home/notes.txt P/MENU.BBS", Victim, "tintcode P/menu.ans", 2,
         Foreign("P/MENU.BBS"), "cat home/notes.txt", "notes\n"},
        {"the same, run by root", 0755, "", "echo art > P/menu.ans && ln -s ../home/notes.txt P/MENU.BBS", 0,
         "bin/tintcode P/menu.ans", 2, Foreign("P/MENU.BBS"), "cat home/notes.txt", "notes\n"},
        {"a folder's listing gives the reason the one-file form gives for the folder owner's link", 0755, "",
         "ln -s ../home/notes.txt P/art.ans", 0, "bin/tintcode -q --each P", 1,
         Dos("P/ART.ANS: error opening file P/ART.ANS\nP/ART.ANS: it belongs to another user\n"
             "1 screen: 0 converted, 0 with warnings, 0 with hints; 1 not converted\n"),
         "ls P", "art.ans\n"},
        // In a sticky folder the kernel lets no one but the file's owner,
        // the folder's and root rename over a file: refused at the open.
        {"root's file in root's sticky folder", 01777, "echo art > T/menu.ans", "", 0,
         "echo old > T/MENU.BBS && chmod 666 T/MENU.BBS && setpriv --reuid=2001 --regid=2001 --groups=2100 "
         "bin/tintcode T/menu.ans",
         2, Foreign("T/MENU.BBS"), "cat T/MENU.BBS; ls -A T", "old\nMENU.BBS\nmenu.ans\n"},
        {"the folder owner's file in their sticky folder, named exactly", 0755, "",
         "chmod 1777 P && echo old > P/MENU.BBS && chmod 666 P/MENU.BBS", Victim,
         "cd P && echo art > menu.ans && tintcode menu.ans MENU.BBS", 2, Foreign("MENU.BBS"), "cat P/MENU.BBS; ls -A P",
         "old\nMENU.BBS\nmenu.ans\n"},
        {"a display name made from the source's, the folder owner's pipe", 0755, "",
         "echo art > P/logo.ans && mkfifo -m622 P/LOGO.BBS", Victim, "tintcode P/logo.ans", 2, Foreign("P/LOGO.BBS"),
         "test -p P/LOGO.BBS && echo pipe", "pipe\n"},
        {"a folder of another case in a sticky folder", 01777, "mkdir -m700 T/alice && echo art > T/alice/menu.ans",
         "mkdir T/ALICE && ln -s ../../home/notes.txt T/ALICE/MENU.BBS", Victim, "tintcode T/alice/menu.ans", 0,
         Converted("T/ALICE/MENU.ANS", "T/ALICE/MENU.BBS"), "cat home/notes.txt T/alice/MENU.BBS", "notes\nart\r\n"},
        {"the viewer, the same way", 01777, "mkdir -m700 T/alice && echo mine > T/alice/menu.bbs",
         "mkdir T/ALICE && echo theirs > T/ALICE/MENU.BBS", Victim, "tintview T/alice/menu", 0,
         Dos("mine\n\nTINTVIEW v1.0\n"), "", ""},
        {"root in a group's folder", 02775, "", "mkdir T/ART && ln -s ../../home/notes.txt T/ART/MENU.BBS", 0,
         "mkdir T/art && echo art > T/art/menu.ans && bin/tintcode T/art/menu.ans", 0,
         Converted("T/ART/MENU.ANS", "T/ART/MENU.BBS"), "cat home/notes.txt T/art/MENU.BBS", "notes\nart\r\n"},
        {"another user's pipe, spelt in capitals", 01777, "echo art > T/menu.ans && echo old > T/menu.bbs",
         "mkfifo -m666 T/MENU.BBS", Victim, "tintcode T/menu.ans", 0, Converted("T/MENU.ANS", "T/MENU.BBS"),
         "cat T/menu.bbs; test -p T/MENU.BBS && echo pipe", "art\r\npipe\n"},
        {"no second file beside one passed over", 01777, "echo art > T/menu.ans", "umask 0; echo theirs > T/MENU.BBS",
         Victim, "tintcode T/menu.ans", 2, Foreign("T/MENU.BBS"), "ls T; cat T/MENU.BBS",
         "MENU.BBS\nmenu.ans\ntheirs\n"},
        {"nor beside one of another case", 00777, "echo art > T/menu.ans", "umask 0; echo theirs > T/Menu.bbs", Victim,
         "tintcode T/menu.ans", 2, Foreign("T/MENU.BBS"), "ls T", "Menu.bbs\nmenu.ans\n"},
        {"another user's link spelt as typed, as the display file", 02775, "echo art > home/a.ans",
         "ln -s ../home/notes.txt T/out.bbs", Victim, "tintcode home/a.ans T/out.bbs", 2, Refused("T/OUT.BBS"),
         "cat home/notes.txt; ls -A home", "notes\na.ans\nnotes.txt\n"},
        {"another user's link to a folder", 01777, "echo art > home/a.ans", "ln -s ../home T/docs", Victim,
         "tintcode home/a.ans T/docs/notes.txt", 2, Refused("T/DOCS/NOTES.TXT"), "cat home/notes.txt", "notes\n"},
        {"as the source", 01777, "", "ln -s ../home/notes.txt T/evil.ans", Victim, "tintcode T/evil.ans home/out", 1,
         Refused("T/EVIL.ANS"), "ls -A home", "notes.txt\n"},
        {"as the viewer's file", 00777, "", "ln -s ../home/notes.txt T/evil.bbs", Victim, "tintview T/evil.bbs", 2,
         Dos("error opening file T/EVIL.BBS\nit is a link that belongs to another user\n"), "", ""},
        {"the user's own link is followed", 01777, "echo art > home/a.ans", "", Victim,
         "ln -s ../home/mine.txt T/OUT.BBS && tintcode home/a.ans T/out", 0, Converted("HOME/A.ANS", "T/OUT.BBS"),
         "cat home/mine.txt", "art\r\n"},
        {"a folder's listing passes over what others put there", 01777, "echo art > T/mine.ans",
         "echo evil > T/theirs.ans && ln -s ../home/notes.txt T/link.ans", Victim, "tintcode --each T", 0,
         Dos(Banner + "\nT/MINE.ANS successfully converted to T/MINE.BBS\n"
                      "1 screen: 1 converted, 0 with warnings, 0 with hints; 0 not converted\n"),
         "ls T", "MINE.BBS\nlink.ans\nmine.ans\ntheirs.ans\n"},
        {"trusted entries are still found whatever their case", 01777, "echo art > T/Menu.Ans", "", Victim,
         "tintcode T/menu.ans && tintview T/MENU", 0,
         Converted("T/MENU.ANS", "T/MENU.BBS") + Dos("art\n\nTINTVIEW v1.0\n"), "ls T", "MENU.BBS\nMenu.Ans\n"},
        // Only the bytes typed count as typed: an entry reached by an
        // added or derived extension is another user's to plant.
        {"a default extension reaches another user's file", 01777, "echo art > T/MENU.SCR && echo old > T/MENU.BBS",
         "echo evil > T/menu.SCR", Victim, "cd T && tintcode menu", 0, Converted("MENU.SCR", "MENU.BBS"),
         "cat T/MENU.BBS", "art\r\n"},
        {"a derived name reaches another user's pipe", 01777,
         "umask 077; echo art > T/menu.ans && echo old > T/menu.bbs", "mkfifo -m622 T/menu.BBS", Victim,
         "tintcode T/menu.ans", 0, Converted("T/MENU.ANS", "T/MENU.BBS"),
         "cat T/menu.bbs; test -p T/menu.BBS && echo pipe", "art\r\npipe\n"},
        {"a derived name takes another user's world-writable file", 02775, "umask 077; echo art > T/menu.ans",
         "umask 0; echo theirs > T/menu.BBS", Victim, "umask 077; tintcode T/menu.ans", 2, Foreign("T/MENU.BBS"),
         "ls T; stat -c %a T/menu.BBS; cat T/menu.BBS", "menu.BBS\nmenu.ans\n666\ntheirs\n"},
        {"the viewer's default extension", 01777, "echo mine > T/menu.bbs", "echo theirs > T/menu.BBS", Victim,
         "tintview T/menu", 0, Dos("mine\n\nTINTVIEW v1.0\n"), "", ""},
        {"root's display file and another user's, by a default extension", 01777, "", "echo theirs > T/out.BBS", 0,
         "umask 077; echo secret > s.ans && tintcode s.ans T/out", 2, Foreign("T/OUT.BBS"),
         "stat -c %u T/out.BBS; cat T/out.BBS", "2002\ntheirs\n"},
        // In a sticky folder even a name typed exactly is not replaced when
        // someone else's, as the kernel's protected_regular has it.
        {"another user's file typed exactly, in a sticky folder", 01777, "", "echo theirs > T/out.BBS", 0,
         "echo secret > s.ans && tintcode s.ans T/out.BBS", 2, Foreign("T/OUT.BBS"), "cat T/out.BBS", "theirs\n"},
        {"a member's file typed exactly, in a group's folder", 02775, "echo art > home/a.ans",
         "umask 002; echo theirs > T/out.BBS", Victim, "tintcode home/a.ans T/out.BBS", 0,
         Converted("HOME/A.ANS", "T/OUT.BBS"), "cat T/out.BBS", "art\r\n"},
        {"another user's pipe typed exactly", 01777, "echo art > home/a.ans", "mkfifo -m666 T/out.bbs", Victim,
         "tintcode home/a.ans T/out.bbs", 2, Foreign("T/OUT.BBS"), "test -p T/out.bbs && echo pipe", "pipe\n"},
        {"the user's own pipe behind a link in a shared folder", 01777, "echo art > home/a.ans && mkfifo home/p", "",
         Victim, "ln -s ../home/p T/out.bbs && tintcode home/a.ans T/out.bbs", 2,
         Refused("T/OUT.BBS", "it is no regular file, and a folder others may write to leads there"), "", ""},
        // A folder another user made in a shared folder: nothing beneath it
        // is trusted, its owner included.
        {"another user's folder in a group's folder", 02775, "mkdir T/art && echo art > T/art/menu.ans",
         "mv T/art T/old && mkdir T/art && echo evil > T/art/menu.ans && ln -s ../../home/notes.txt T/art/MENU.BBS",
         Victim, "tintcode T/art/menu.ans", 1, Foreign("T/ART/MENU.ANS"), "cat home/notes.txt", "notes\n"},
        {"another user's folder, and root", 02775, "mkdir T/art && echo art > T/art/menu.ans",
         "mv T/art T/old && mkdir T/art && echo '* * * * * root evil' > T/art/menu.ans && "
         "ln -s ../../root/crontab T/art/MENU.BBS",
         0, "mkdir -m700 root && tintcode T/art/menu.ans", 1, Foreign("T/ART/MENU.ANS"), "ls -A root; echo .", ".\n"},
        {"the user's own entries moved beneath another user's folder", 02775,
         "echo art > T/a.ans && ln -s ../../home/notes.txt T/link.ans", "mkdir T/art && mv T/a.ans T/link.ans T/art/",
         Victim, "tintcode T/art/a.ans home/a && tintcode T/art/link.ans home/b", 1,
         Converted("T/ART/A.ANS", "HOME/A.BBS") + Foreign("T/ART/LINK.ANS"), "ls home", "A.BBS\nnotes.txt\n"},
        // Where the working folder lies counts as a path from the root
        // does, and ".." from it leads where the kernel says, judged there:
        // the member moved the user's folder into one of their own (the
        // state a move during the run leaves).
        {"the working folder moved beneath another user's folder", 02775,
         "echo art > home/s.ans && mkdir -m2775 T/work T/work/sub",
         "mkdir T/maldir && ln -s ../../home/notes.txt T/maldir/OUT.BBS && mv T/work/sub T/maldir/", Victim,
         "S=$PWD/home/s.ans; cd T/maldir/sub && tintcode $S ../OUT.BBS", 2, Foreign("../OUT.BBS"), "cat home/notes.txt",
         "notes\n"},
        {"working in another user's sticky folder within a sticky folder", 01777, "",
         "mkdir -m1777 T/mal && ln -s ../../home/notes.txt T/mal/MENU.BBS", Victim,
         "cd T/mal && echo art > menu.ans && tintcode menu.ans", 2, Foreign("MENU.BBS"), "cat home/notes.txt",
         "notes\n"},
        // A name with a backslash that another user made does not stand in
        // for the folders it spells; the display file's backslashes are
        // read as the source's were.
        {"another user's name with a backslash", 01777, "mkdir -m700 T/art && echo art > T/art/menu.ans",
         R"(echo evil > 'T/art\menu.ans')", Victim, R"(tintcode "T/art\menu.ans")", 0,
         Converted("T/ART\\MENU.ANS", "T/ART\\MENU.BBS"), "cat T/art/MENU.BBS", "art\r\n"},
        {"the user's own name with a backslash", 01777,
         R"(mkdir T/art && echo folder > T/art/menu.ans && echo whole > 'T/art\menu.ans' && echo old > 'T/art\menu.bbs')",
         "", Victim, R"(tintcode "T/art\menu.ans")", 0, Converted("T/ART\\MENU.ANS", "T/ART\\MENU.BBS"),
         R"(cat 'T/art\menu.bbs'; ls T/art)", "whole\r\nmenu.ans\n"},
        // In --to's folder, or a folder named as the destination, the
        // display file is made from the last part of the source's name:
        // another user's name with backslashes cannot lead out of it.
        {"a listed name's backslashes and --to", 0755,
         R"(mkdir -p home/boards/main home/boards/new && printf 'real\r\n' > home/boards/main/LOGON.BBS)",
         R"(printf 'EVIL\r\n' > 'P/\..\main\logon.ans')", Victim, "tintcode -q --each --to home/boards/new P/", 0,
         Dos("1 screen: 1 converted, 0 with warnings, 0 with hints; 0 not converted\n"),
         "cat home/boards/main/LOGON.BBS home/boards/new/LOGON.BBS", "real\r\nEVIL\r\n"},
        {"a listed name's backslashes and a folder destination, run by root", 0755,
         R"(mkdir -p home/boards/main home/boards/new && printf 'real\r\n' > home/boards/main/LOGON.BBS)",
         R"(printf 'EVIL\r\n' > 'P/\..\main\logon.ans')", 0,
         R"(for f in P/*; do tintcode -q "$f" home/boards/new/; done)", 0, "",
         "cat home/boards/main/LOGON.BBS home/boards/new/LOGON.BBS", "real\r\nEVIL\r\n"},
        // A folder named for display files is looked up for them as it was
        // found: a folder whose name has a backslash takes them, not the
        // folders its name also spells; a DOS-style name leads where it did.
        {"--to a folder whose name has a backslash", 0755, R"(echo a > home/x.ans && mkdir -p 'home/a\b' home/a/b)", "",
         Victim, R"(tintcode -q --each --to "home/a\b" home/x.ans)", 0,
         Dos("1 screen: 1 converted, 0 with warnings, 0 with hints; 0 not converted\n"),
         R"(ls 'home/a\b'; echo .; ls home/a/b)", "X.BBS\n.\n"},
        {"a folder destination whose name has a backslash", 0755, R"(echo a > home/x.ans && mkdir 'home/a\b')", "",
         Victim, R"(tintcode -q home/x.ans "home/a\b/")", 0, "", R"(ls 'home/a\b')", "X.BBS\n"},
        {"--to a folder named with DOS backslashes", 0755, "echo a > home/x.ans && mkdir home/out", "", Victim,
         R"(tintcode --each --to "home\out" home/x.ans)", 0,
         Converted("HOME/X.ANS", "HOME\\OUT/X.BBS") +
             Dos("1 screen: 1 converted, 0 with warnings, 0 with hints; 0 not converted\n"),
         "ls home/out", "X.BBS\n"},
        {"a name whose last part is .. and a folder destination", 0755, "mkdir -p home/boards/new",
         R"(echo evil > 'P/x\..')", Victim, R"(tintcode "P/x\.." home/boards/new/)", 2,
         Refused("HOME/BOARDS/NEW/..", "Is a directory"), "ls -A home/boards/new; echo .", ".\n"},
        // A folder another user made under the display file's name is no
        // destination: the name is refused as a shell's > refuses it, and
        // typed as a folder, as another user's.
        {"another user's folder under the display file's name", 01777,
         R"(umask 077; printf 'private\r\n' > home/menu.ans)", "mkdir -m777 T/menu.bbs", Victim,
         "tintcode -q home/menu.ans T/menu.bbs", 2, Dos("error opening file T/MENU.BBS\nIs a directory\n"),
         "ls -A T/menu.bbs; echo .", ".\n"},
        {"the same folder named as a folder", 01777, R"(umask 077; printf 'private\r\n' > home/menu.ans)",
         "mkdir -m777 T/menu.bbs", Victim, "tintcode -q home/menu.ans T/menu.bbs/", 2,
         Dos("error opening file T/MENU.BBS/\nit belongs to another user\n"), "ls -A T/menu.bbs; echo .", ".\n"},
        {"the user's own folder under that name", 01777, "echo art > home/menu.ans && mkdir T/out", "", Victim,
         "tintcode -q home/menu.ans T/out", 0, "", "cat T/out/MENU.BBS", "art\r\n"},
        // Beneath another user's folder in a shared folder nothing is made:
        // a member swapped the folder for one of her own.
        {"--to a folder a member swapped", 02775, "echo art > home/a.ans && mkdir -m2775 T/art",
         "mv T/art T/old && mkdir -m2777 T/art", Victim, "tintcode -q --each --to T/art home/", 2,
         Dos("error opening file T/ART\nit belongs to another user\n"), "ls -A T/art; echo .", ".\n"},
        {"a folder destination a member swapped", 02775, "echo art > home/a.ans && mkdir -m2775 T/art",
         "mv T/art T/old && mkdir -m2777 T/art", Victim, "tintcode -q home/a.ans T/art/", 2,
         Dos("error opening file T/ART/\nit belongs to another user\n"), "ls -A T/art; echo .", ".\n"},
        {"the user's own folder moved into a member's", 02775, "echo art > home/a.ans && mkdir -m2775 T/mine",
         "mkdir T/mal && mv T/mine T/mal/", Victim, "tintcode -q home/a.ans T/mal/mine/x.bbs", 2,
         Dos("error opening file T/MAL/MINE/X.BBS\nit belongs to another user\n"), "ls -A T/mal/mine; echo .", ".\n"},
        // --each in a shared folder: of two screens that make one display
        // file, the user's (or the display file's owner's) wins whatever
        // the order; with neither, none does.
        {"another user's screen sorting first in a clash", 01777, "echo mine > T/menu.ans", "echo evil > T/menu.0.ans",
         Victim, "cd T && tintcode -q --each *.ans", 1,
         Dos("MENU.0.ANS would write MENU.BBS, as MENU.ANS does: not converted (tintcode --whole-names keeps each "
             "name)\n"
             "2 screens: 1 converted, 0 with warnings, 0 with hints; 1 not converted\n"),
         "cat T/MENU.BBS", "mine\r\n"},
        {"a clash of two screens of another user", 01777, "", "echo a > T/x.0.ans && echo b > T/x.ans", Victim,
         "cd T && tintcode -q --each *.ans", 1,
         Dos("X.0.ANS would write X.BBS, as X.ANS does: not converted (tintcode --whole-names keeps each name)\n"
             "X.ANS would write X.BBS, as X.0.ANS does: not converted (tintcode --whole-names keeps each name)\n"
             "2 screens: 0 converted, 0 with warnings, 0 with hints; 2 not converted\n"),
         "ls T", "x.0.ans\nx.ans\n"},
        // A member's hard link to a screen of the user's she may write is
        // no screen of the user's in a clash: it does not take the display
        // file of another screen, which she could not write.
        {"a hard link to the user's screen in a clash", 01777,
         "echo logon > T/logon.ans && umask 0 && echo menu > T/menu.ans",
         "echo evil > T/menu.ans && ln T/menu.ans T/logon.0.ans", Victim, "cd T && tintcode -q --each *.ans", 1,
         Dos("LOGON.0.ANS would write LOGON.BBS, as LOGON.ANS does: not converted (tintcode --whole-names keeps "
             "each name)\n"
             "MENU.ANS is the same file as LOGON.0.ANS: left out\n"
             "2 screens: 1 converted, 0 with warnings, 0 with hints; 1 not converted\n"),
         "cat T/LOGON.BBS", "logon\r\n"},
        // A member's hard link, under the display file's name, to a file of
        // the user's she may write gives the display file neither that
        // file's mode nor its inode, even when the text comes out the same.
        {"a hard link to the user's file as the display file", 01777,
         "echo art > T/menu.ans && umask 0 && echo notes > T/notes.txt", "ln T/notes.txt T/MENU.BBS", Victim,
         "umask 022 && tintcode -q T/menu.ans", 0, "", "stat -c '%a %h' T/MENU.BBS; cat T/notes.txt", "644 1\nnotes\n"},
        {"the same, with the same text", 01777, "echo art > T/menu.ans && umask 0 && printf 'art\\r\\n' > T/same.txt",
         "ln T/same.txt T/MENU.BBS", Victim, "umask 022 && tintcode -q T/menu.ans", 0, "", "stat -c '%a %h' T/MENU.BBS",
         "644 1\n"},
        // Every name is accounted for: a member's hard link to the user's
        // screen, listed first, says which name took the conversion.
        {"a hard link to the user's screen", 02775, "umask 002; echo mine > T/menu.ans", "ln T/menu.ans T/0.ans",
         Victim, "tintcode -q --each T/", 0,
         Dos("T/MENU.ANS is the same file as T/0.ANS: left out\n"
             "1 screen: 1 converted, 0 with warnings, 0 with hints; 0 not converted\n"),
         "ls T", "0.BBS\n0.ans\nmenu.ans\n"},
        // The user's own link named as a display file does not lead the
        // text onto a screen, in any form; a .TXT destination is no screen.
        {"the user's link to a screen, in --each", 0755,
         "echo a > home/a.ans && echo b > home/b.ans && ln -s b.ans home/A.BBS", "", Victim,
         "tintcode -q --each home/a.ans", 2,
         Dos("HOME/A.ANS: HOME/A.BBS is a link to a screen file, not replaced\n"
             "1 screen: 0 converted, 0 with warnings, 0 with hints; 1 not converted\n"),
         "cat home/b.ans", "b\n"},
        {"the user's link to a screen, in a folder destination", 0755,
         "echo a > home/a.ans && echo b > home/b.ans && mkdir home/out && ln -s ../b.ans home/out/A.BBS", "", Victim,
         "tintcode -q home/a.ans home/out/", 2, Dos("HOME/OUT/A.BBS is a link to a screen file, not replaced\n"),
         "cat home/b.ans", "b\n"},
        {"a .TXT destination, twice", 0755, "echo a > home/menu.scr", "", Victim,
         "cd home && tintcode -q menu out.txt && tintcode -q menu out.txt", 0, "", "ls home; cat home/OUT.TXT",
         "OUT.TXT\nmenu.scr\nnotes.txt\na\r\n"},
        // A link into another process's descriptors is refused, as it would
        // be opened anew and written from its start; the run's own standard
        // output is written through its descriptor, an append as it was.
        {"a link to another process's descriptor", 0755, "echo a > home/a.ans", "", Victim,
         R"(printf "old old old\n" > home/log; sleep 600 >> home/log 2> /dev/null & ln -s /proc/$!/fd/1 home/out.bbs; )"
         R"(tintcode -q home/a.ans home/out.bbs; s=$?; kill $!; exit $s)",
         2, Dos("error opening file HOME/OUT.BBS\nit is another process's descriptor\n"), "cat home/log",
         "old old old\n"},
        {"a link to standard output, appended to", 0755, "echo a > home/a.ans", "", Victim,
         "echo old > home/log; ln -s /dev/stdout home/out.bbs; tintcode -q home/a.ans home/out.bbs >> home/log", 0, "",
         "cat home/log", "old\na\r\n"},
        // Another user's pipe in a shared folder is refused before it can
        // hold the run; the user's own pipes still wait for their other end.
        {"another user's pipe among a page's files", 01777, "echo a > T/A.BBS", "mkfifo -m666 T/B.BBS", Victim,
         "cd T && tintview --html *.BBS 2>&1 > ../home/page.html", 2,
         "error opening file B.BBS\nit belongs to another user\n", "grep -c '<pre' home/page.html", "1\n"},
        {"another user's pipe as the source", 01777, "", "mkfifo -m666 T/x.ans", Victim, "tintcode -q T/x.ans home/out",
         1, Dos("error opening file T/X.ANS\nit belongs to another user\n"), "ls home", "notes.txt\n"},
        // A values file is read as the viewer's file is.
        {"another user's pipe as a values file", 01777, "echo a > home/x.bbs", "mkfifo -m666 T/v.txt", Victim,
         "tintview --values T/v.txt home/x.bbs", 2, Dos("error opening file T/v.txt\nit belongs to another user\n"), "",
         ""},
        {"another user's link as a values file", 01777, "echo a > home/x.bbs", "ln -s ../home/notes.txt T/v.txt",
         Victim, "tintview --values T/v.txt home/x.bbs", 2,
         Dos("error opening file T/v.txt\nit is a link that belongs to another user\n"), "", ""},
        {"the user's own pipe, its writer late", 01777, "mkfifo home/v.bbs", "", Victim,
         "tintview home/v.bbs & v=$!; " + Asleep("$v") + "; echo hi > home/v.bbs; wait $v", 0,
         Dos("hi\n\nTINTVIEW v1.0\n"), "", ""},
        {"the user's own pipe as the display file, its reader late", 01777, "echo a > home/a.ans && mkfifo home/p.bbs",
         "", Victim,
         "tintcode -q home/a.ans home/p.bbs & t=$!; " + Asleep("$t") + "; cat home/p.bbs > home/got; wait $t", 0, "",
         "cat home/got", "a\r\n"},
        // Set-user-ID stays only with the owner it had, set-group-ID with
        // its group.
        {"a set-user-ID file replaced by a member", 02775, "echo art > home/a.ans",
         "echo theirs > T/OUT.BBS && chmod 6777 T/OUT.BBS", Victim, "tintcode home/a.ans T/OUT.BBS", 0,
         Converted("HOME/A.ANS", "T/OUT.BBS"), "stat -c '%A %u' T/OUT.BBS", "-rwxrwsrwx 2001\n"},
        {"a set-user-ID file replaced by root", 02775, "", "echo theirs > T/OUT.BBS && chmod 6777 T/OUT.BBS", 0,
         "echo art > a.ans && tintcode a.ans T/OUT.BBS", 0, Converted("A.ANS", "T/OUT.BBS"),
         "stat -c '%A %u' T/OUT.BBS", "-rwsrwsrwx 2002\n"},
        // The end of a link: no second file beside another case of it.
        {"a link to a missing name beside another user's of another case", 01777,
         "echo art > home/a.ans && ln -s ../T/report.bbs home/out.BBS", "echo theirs > T/REPORT.BBS", Victim,
         "tintcode home/a.ans home/out", 2, Foreign("HOME/OUT.BBS"), "ls T", "REPORT.BBS\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        ASSERT_EQ(chmod(dir.Path.c_str(), 0755), 0);
        fs::create_directory(dir / "bin");
        fs::copy_file(TINTCODE_PATH, dir / "bin/tintcode");
        fs::copy_file(TINTVIEW_PATH, dir / "bin/tintview");
        fs::create_directory(dir / "home");
        ASSERT_EQ(chown((dir / "home").c_str(), Victim, Victim), 0);
        fs::create_directory(dir / "T");
        ASSERT_EQ(chown((dir / "T").c_str(), 0, Team), 0);
        fs::create_directory(dir / "P");
        ASSERT_EQ(chown((dir / "P").c_str(), Planter, Planter), 0);
        ASSERT_EQ(chmod((dir / "P").c_str(), 0755), 0);
        ASSERT_EQ(chmod((dir / "T").c_str(), c.mode), 0);

        ASSERT_EQ(Sh(Victim, "echo notes > home/notes.txt", dir.Path).Status, 0);
        if (!c.victim.empty()) {
            ASSERT_EQ(Sh(Victim, c.victim, dir.Path).Status, 0) << c.what;
        }
        if (!c.planter.empty()) {
            ASSERT_EQ(Sh(Planter, c.planter, dir.Path).Status, 0) << c.what;
        }
        const RunResult r = Sh(c.runAs, "PATH=$PWD/bin:$PATH; timeout 20 sh -c '" + c.run + "'", dir.Path);
        EXPECT_EQ(r.Status, c.status) << c.what << "\n" << r.Err;
        EXPECT_EQ(r.Out, c.out) << c.what;
        if (!c.state.empty()) {
            EXPECT_EQ(Sh(0, c.state, dir.Path).Out, c.shown) << c.what;
        }
    }
}

namespace {

// Removes everything in the folder open at dir, however deep, by steps
// relative to it: a path to the bottom may be longer than any path.
void EmptyFolder(int dir) {
    const int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = fd < 0 ? nullptr : fdopendir(fd);
    if (d == nullptr) return;
    std::vector<std::string> names;
    while (const dirent* e = readdir(d))
        if (std::string_view(e->d_name) != "." && std::string_view(e->d_name) != "..") names.emplace_back(e->d_name);
    closedir(d);
    for (const std::string& name : names) {
        if (unlinkat(dir, name.c_str(), 0) == 0) continue;
        const int sub = openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) continue;
        EmptyFolder(sub);
        close(sub);
        unlinkat(dir, name.c_str(), AT_REMOVEDIR);
    }
}

}  // namespace

TEST(SharedFolder, AFolderDeeperThanAPathIsJudgedToTheRoot) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root (the run is root's, as in the case it guards); skipped";
    }
    // 4,200 folders down, deeper than a path may name: the walk up to the
    // root must not stop short and take the folder for another user's,
    // which would pass over root's own MENU.BBS the second time.
    constexpr int Depth = 4200;
    TempDir dir;
    ASSERT_EQ(chmod(dir.Path.c_str(), 0755), 0);
    int at = open(dir.Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(at, 0);
    const int top = at;
    for (int i = 0; i < Depth; ++i) {
        ASSERT_EQ(mkdirat(at, "d", 0755), 0);
        const int next = openat(at, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(next, 0);
        if (at != top) close(at);
        at = next;
    }
    // The run starts there: no path could take it there.
    const int back = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(back, 0);
    ASSERT_EQ(fchdir(at), 0);
    close(at);
    const std::string tintcode = TINTCODE_PATH;
    const RunResult r = Sh(
        0, "echo art > menu.ans && " + tintcode + " -q menu.ans && " + tintcode + " -q menu.ans && ls && cat MENU.BBS",
        ".");
    ASSERT_EQ(fchdir(back), 0);
    close(back);
    EXPECT_EQ(r.Status, 0) << r.Out;
    EXPECT_EQ(r.Out, "MENU.BBS\nmenu.ans\nart\r\n");
    EmptyFolder(top);
    close(top);
}

// The two pipe-swap tests' folder: the victim's screen and old display file
// in a group folder T, the planter's pipe beside them, and the programs in
// bin/ where the victim may run them.
static void MakeSwapFolder(const TempDir& dir) {
    ASSERT_EQ(chmod(dir.Path.c_str(), 0755), 0);
    fs::create_directory(dir / "bin");
    fs::copy_file(TINTCODE_PATH, dir / "bin/tintcode");
    fs::copy_file(SWAPOPEN_PATH, dir / "bin/swapopen.so");
    fs::create_directory(dir / "T");
    ASSERT_EQ(chown((dir / "T").c_str(), 0, Team), 0);
    ASSERT_EQ(chmod((dir / "T").c_str(), 02775), 0);
    ASSERT_EQ(Sh(Victim, "echo art > T/a.ans && echo old > T/OUT.BBS", dir.Path).Status, 0);
    ASSERT_EQ(Sh(Planter, "mkfifo -m666 T/fifo", dir.Path).Status, 0);
}

// A member swaps the user's display file for her pipe between the lookup
// and the open: the open does not wait for a reader, and the pipe, looked
// up again, is hers.
TEST(SharedFolder, APipeSwappedInBeforeTheOpenHoldsNothing) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a sanitizer's runtime must come first: nothing is preloaded before it; skipped";
#endif
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root (the pipe must belong to another user); skipped";
    }
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(MakeSwapFolder(dir));
    const RunResult r = Sh(Victim,
                           "SWAPOPEN_NAME=OUT.BBS SWAPOPEN_FROM=T/fifo LD_PRELOAD=$PWD/bin/swapopen.so "
                           "timeout 20 bin/tintcode T/a.ans T/OUT.BBS",
                           dir.Path);
    EXPECT_EQ(r.Status, 2) << r.Err;
    EXPECT_EQ(r.Out, Foreign("T/OUT.BBS"));
    EXPECT_EQ(Sh(0, "test -p T/OUT.BBS && ls T", dir.Path).Out, "OUT.BBS\na.ans\n");
}

// The same pipe swapped in between the open for writing and the open that
// reads the old text for the comparison: that open does not wait either,
// and finds no file to compare with.
TEST(SharedFolder, APipeSwappedInBeforeTheComparisonHoldsNothing) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a sanitizer's runtime must come first: nothing is preloaded before it; skipped";
#endif
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root (the pipe must belong to another user); skipped";
    }
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(MakeSwapFolder(dir));
    const RunResult r = Sh(Victim,
                           "SWAPOPEN_READ=1 SWAPOPEN_NAME=OUT.BBS SWAPOPEN_FROM=T/fifo "
                           "LD_PRELOAD=$PWD/bin/swapopen.so timeout 20 bin/tintcode -q T/a.ans T/OUT.BBS",
                           dir.Path);
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(Sh(0, "cat T/OUT.BBS; ls T", dir.Path).Out, "art\r\nOUT.BBS\na.ans\n");
}

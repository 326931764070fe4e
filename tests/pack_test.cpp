// Several screens in one run (tintcode --each), and the two-name form kept
// from eating a screen when a glob meant several.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "run.h"

namespace fs = std::filesystem;

namespace {

// Expected output is spelt with bare line feeds, here and in the cases, and goes through Dos() as
// one string just before it is compared. The banner is kept apart from it because --quiet prints
// none.
const std::string Banner = "\nTINTCODE v1.2\n";

// The folder is passed on as the one to run in, so the relative names in the cases ("a.ans",
// "art/", ".") resolve inside the test's own temporary folder.
RunResult Tintcode(const std::vector<std::string>& args, const fs::path& dir) {
    return RunProgram(TINTCODE_PATH, args, dir);
}

// Both names are given as the program prints them, that is in capitals and with the extension
// filled in, since nothing is upper-cased here. Converted("A.ANS", "A.BBS") is an empty line, then
// "A.ANS successfully converted to A.BBS". The leading newline belongs to the message, so joined
// results need no separator.
std::string Converted(const std::string& src, const std::string& dst) {
    return "\n" + src + " successfully converted to " + dst + "\n";
}

// A screen the default conversion warns about, one with a hint, and one
// that --render draws differently from the default conversion.
const std::string Warned = "hi\x1b]title\a there\r\n";
// Two three-byte UTF-8 sequences and no escape sequence, so that the screen brings the UTF-8 hint
// and no warning with it; the summaries count it under hints alone.
const std::string Hinted = "\xe2\x96\x88\xe2\x96\x88\r\n";
// The lower row is written first: the cursor goes to row 2 for "low", then back to row 1 for
// "high". A conversion that only follows the order of the bytes cannot give the same text as one
// that keeps a screen, and EveryOptionAppliesToEveryFile depends on that difference.
const std::string Drawn = "\x1b[2J\x1b[2;1Hlow\x1b[1;1Hhigh\r\n";

}  // namespace

// The text of each file tells what happened to it: the source holds "new" and every other file
// "old", so a destination that reads "new" after the run was written. A refusal must give status 2
// and leave the folder as it was.
TEST(TwoNames, AScreenIsNeverReplaced) {
    const struct {
        std::vector<std::string> files;  // each holding "old\r\n", A.ANS and MENU.TXT holding "new\r\n"
        std::vector<std::string> args;
        int status;
        std::string out;      // after the banner
        std::string written;  // the file that gets "new\r\n", if any
    } cases[] = {
        // tintcode *.ans in a folder of two screens
        {{"A.ANS", "B.ANS"},
         {"A.ANS", "B.ANS"},
         2,
         "B.ANS is a screen file, not replaced (to convert several files: tintcode --each FILE...)\n",
         ""},
        {{"A.ANS", "b.scr"},
         {"a.ans", "b.scr"},
         2,
         "B.SCR is a screen file, not replaced (to convert several files: tintcode --each FILE...)\n",
         ""},
        {{"A.ANS", "B.Ice"},
         {"a.ans", "b.ice"},
         2,
         "B.ICE is a screen file, not replaced (to convert several files: tintcode --each FILE...)\n",
         ""},
        {{"A.ANS", "B.ASC"},
         {"a.ans", "b.asc"},
         2,
         "B.ASC is a screen file, not replaced (to convert several files: tintcode --each FILE...)\n",
         ""},
        // the source's own last suffix
        {{"MENU.TXT", "OUT.TXT"},
         {"menu.txt", "out.txt"},
         2,
         "OUT.TXT is a screen file, not replaced (to convert several files: tintcode --each FILE...)\n",
         ""},
        // a link to a screen
        {{"A.ANS", "B.ANS", "link:LINK.BBS"},
         {"a.ans", "link.bbs"},
         2,
         "LINK.BBS is a screen file, not replaced (to convert several files: tintcode --each FILE...)\n",
         ""},
        // the same-file check comes first
        {{"A.ANS"}, {"a.ans", "./A.ANS"}, 2, "Error: Destination filename equal to Source filename\n", ""},
        // a name that is no screen's is replaced, and a screen's name that
        // does not exist yet is made
        {{"A.ANS", "B.BBS"}, {"a.ans", "b"}, 0, Converted("A.ANS", "B.BBS"), "B.BBS"},
        {{"A.ANS"}, {"a.ans", "b.ans"}, 0, Converted("A.ANS", "B.ANS"), "B.ANS"},
    };
    // Each case gets a folder of its own, so a file made by one case cannot turn up as an existing
    // destination in the next.
    for (const auto& c : cases) {
        TempDir dir;
        for (const auto& f : c.files) {
            // The prefix is a mark for this loop and no part of the name; 5 is its length, so
            // "link:LINK.BBS" makes LINK.BBS. The link's target is relative and so means the B.ANS
            // beside it.
            if (f.starts_with("link:")) {
                fs::create_symlink("B.ANS", dir / f.substr(5));
            } else {
                // Only the two names used as sources get "new". Another source name in a case must
                // be added here and to isNew below, or the checks of the text fail.
                WriteFile(dir / f, f == "A.ANS" || f == "MENU.TXT" ? "new\r\n" : "old\r\n");
            }
        }
        // Taken after the files are made and before the run, for the comparison that a refused
        // case ends with.
        const auto before = Listing(dir.Path);
        const RunResult r = Tintcode(c.args, dir.Path);
        EXPECT_EQ(r.Status, c.status) << c.args[1];
        EXPECT_EQ(r.Out, Dos(Banner + c.out)) << c.args[1];
        // This goes over what is there after the run and not over c.files, so a file the program
        // made is read too. LINK.BBS is read through the link and must still give the "old" of
        // B.ANS, which shows that nothing was written through it.
        for (const auto& f : Listing(dir.Path)) {
            // In a refused case c.written is empty and equals no file name, so only the source may
            // hold "new".
            const bool isNew = f == c.written || f == "A.ANS" || f == "MENU.TXT";
            EXPECT_EQ(ReadFile(dir / f), isNew ? "new\r\n" : "old\r\n") << c.args[1] << ": " << f;
        }
        // Only for refusals: a run that converts may add a name, as B.ANS in the last case. The
        // texts above would not show a file that had been removed, but this does.
        if (c.written.empty()) {
            EXPECT_EQ(Listing(dir.Path), before) << c.args[1];
        }
    }
}

// How the second name is read: with a slash at its end it must be a folder, without one it is a
// folder only if one of that very spelling exists, and otherwise it is a file name that gets .BBS.
// In a folder the display file takes the source's name, so art/menu.ans into out/ makes
// out/MENU.BBS.
TEST(TwoNames, AFolderGetsTheDisplayFileInside) {
    const struct {
        std::string what;
        std::vector<std::string> folders;  // made before the run
        std::vector<std::string> args;
        // A destination that cannot be opened gives 2; a source that cannot be opened, and a usage
        // error, give 1.
        int status;
        std::string out;      // after the banner
        // The path as it is on the disk, which can differ from the printed one: the message says
        // OUT/MENU.BBS while the file is in the folder "out" or "Out", whose own case stays.
        std::string written;  // the file that gets the display text, if any
    } cases[] = {
        {"with a slash",
         {"out"},
         {"art/menu.ans", "out/"},
         0,
         Converted("ART/MENU.ANS", "OUT/MENU.BBS"),
         "out/MENU.BBS"},
        {"without one", {"out"}, {"art/menu.ans", "out"}, 0, Converted("ART/MENU.ANS", "OUT/MENU.BBS"), "out/MENU.BBS"},
        {"the source's own folder",
         {},
         {"art/menu.ans", "art/"},
         0,
         Converted("ART/MENU.ANS", "ART/MENU.BBS"),
         "art/MENU.BBS"},
        {"found whatever its case",
         {"Out"},
         {"art/menu.ans", "out/"},
         0,
         Converted("ART/MENU.ANS", "OUT/MENU.BBS"),
         "Out/MENU.BBS"},
        {"no folder of that name", {}, {"art/menu.ans", "out"}, 0, Converted("ART/MENU.ANS", "OUT.BBS"), "OUT.BBS"},
        // only the spelling as typed makes a name without a slash a folder
        {"a folder of another case",
         {"Out"},
         {"art/menu.ans", "out"},
         0,
         Converted("ART/MENU.ANS", "OUT.BBS"),
         "OUT.BBS"},
        {"the working folder", {}, {"art/menu.ans", "."}, 0, Converted("ART/MENU.ANS", "./MENU.BBS"), "MENU.BBS"},
        {"a missing folder",
         {},
         {"art/menu.ans", "out/"},
         2,
         "error opening file OUT/\nNo such file or directory\n",
         ""},
        {"a file, not a folder",
         {},
         {"art/menu.ans", "art/menu.ans/"},
         2,
         "error opening file ART/MENU.ANS/\nNot a directory\n",
         ""},
        {"an empty name", {}, {"art/menu.ans", ""}, 2, "error opening file \nNo such file or directory\n", ""},
        {"a source that is a folder", {}, {"art/"}, 1, "error opening file ART/\nIs a directory\n", ""},
        {"no name to take",
         {"out"},
         {"-", "out/"},
         1,
         "with - as the source, the display file needs a name, not a folder\n\n"
         "Usage: TINTCODE SrcFile[.src] [DstFile[.dst]]\n"
         "Where: SrcFile = name of input file (default extension is SCR)\n"
         "       DstFile = name of output file (default extension is BBS)\n",
         ""},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // The source is there in every case, also in those that name something else, so the list
        // of files at the end can always start with it.
        fs::create_directory(dir / "art");
        WriteFile(dir / "art/menu.ans", "menu\r\n");
        // Only what the case lists is made. "a missing folder" and "no folder of that name" need
        // "out" to be absent, so it must not be made for all.
        for (const auto& f : c.folders) fs::create_directory(dir / f);
        const RunResult r = Tintcode(c.args, dir.Path);
        EXPECT_EQ(r.Status, c.status) << c.what;
        EXPECT_EQ(r.Out, Dos(Banner + c.out)) << c.what;
        // The files expected after the run: the source, which has to survive, and the display file
        // if the case writes one.
        std::vector<std::string> files = {"art/menu.ans"};
        if (!c.written.empty()) {
            // The screen is plain text without colours or cursor moves, so its display text is the
            // same bytes and can be compared directly.
            EXPECT_EQ(ReadFile(dir / c.written), "menu\r\n") << c.what;
            files.push_back(c.written);
        }
        // nothing else: no hidden .BBS, no file beside the folder
        std::vector<std::string> all;
        // Folders are skipped, since the cases make different ones; only files count here. Paths
        // are taken relative to the temporary folder, to match c.written.
        for (const auto& e : fs::recursive_directory_iterator(dir.Path))
            if (!e.is_directory()) all.push_back(fs::relative(e.path(), dir.Path).string());
        // A directory iterator promises no order, so the found names have to be sorted before they
        // are compared.
        std::sort(all.begin(), all.end());
        // The expected list needs it too: the source was put in first, yet "OUT.BBS" sorts before
        // "art/menu.ans" because capitals come first.
        std::sort(files.begin(), files.end());
        EXPECT_EQ(all, files) << c.what;
    }
}

// A whole folder goes through one --each run. What the folder scan passes over must leave no trace
// in the output or on the disk, and what it picks up but cannot convert must be reported and
// counted without stopping the screens after it.
TEST(Each, AFolderOfAPack) {
    // As an ordinary user: root would read the unreadable screen. A folder
    // that holds names with spaces and capitals, two screens that make one
    // display file, a FIFO, a folder, a hidden screen and a text that is no
    // screen.
    TempDir dir;
    // Permission bits do not keep root from reading, so as root the screen with mode 0 would be
    // converted and the expected failure would not come.
    const bool root = geteuid() == 0;
    // A bare number is enough, as setpriv and lchown both take numeric ids; no account has to
    // exist for it.
    const uid_t user = 2001;
    // An ordinary user needs no setpriv and is not skipped. As root the test cannot mean anything
    // without a way to give up the privileges.
    if (root && !fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "needs setpriv as root";
    const fs::path art = dir / "art";
    fs::create_directory(art);
    WriteFile(art / "Menu One.ans", Warned);
    WriteFile(art / "UTF.ICE", Hinted);
    WriteFile(art / "as-ini.ans", "ini\r\n");
    // By default the display file's name drops ".cp437" as well as ".ans", so this one and
    // as-ini.ans both come to AS-INI.BBS.
    WriteFile(art / "as-ini.cp437.ans", "other\r\n");
    WriteFile(art / "locked.ans", "locked\r\n");
    WriteFile(art / ".hidden.ans", "hidden\r\n");
    WriteFile(art / "readme.txt", "readme\r\n");
    // Opening a FIFO to read waits until something opens it to write, and here nothing does. If
    // the scan took it for a screen by its suffix, the run could hang instead of failing.
    ASSERT_EQ(mkfifo((art / "pipe.ans").c_str(), 0644), 0);
    // A folder with a screen's suffix must neither be read as a screen nor be entered, so
    // inner.ans has to stay unconverted.
    fs::create_directory(art / "sub.ans");
    WriteFile(art / "sub.ans/inner.ans", "inner\r\n");
    // Done after the file is written, since an ordinary user could not open it for writing with no
    // permissions left.
    ASSERT_EQ(chmod((art / "locked.ans").c_str(), 0), 0);
    std::vector<std::string> args = {"--each", "art"};
    std::string program = TINTCODE_PATH;
    if (root) {
        // The ownership loop below covers what is in the temporary folder but not the folder
        // itself, so the other user needs the right to enter it through the bits for everyone.
        ASSERT_EQ(chmod(dir.Path.c_str(), 0755), 0);
        // The built program may lie where the other user cannot reach it, so a copy inside the
        // folder is run. It is made before the ownership loop so that it is handed over as well.
        fs::copy_file(TINTCODE_PATH, dir / "tintcode");
        // The user must own "art" to make display files in it. Owning locked.ans does not help to
        // read it: with mode 0 its owner is refused too.
        for (const auto& e : fs::recursive_directory_iterator(dir.Path))
            ASSERT_EQ(lchown(e.path().c_str(), user, user), 0);
        const std::string id = std::to_string(user);
        // Put in front of the arguments, so that setpriv reads its options first, then the program
        // to start, then "--each art" as that program's own. --clear-groups drops root's
        // supplementary groups, which could otherwise still grant access.
        args.insert(args.begin(), {"--reuid=" + id, "--regid=" + id, "--clear-groups", (dir / "tintcode").string()});
        program = "/usr/bin/setpriv";
    }
    const RunResult r = RunProgram(program, args, dir.Path);
    // The clash and the unreadable screen each count as a failure of status 1; the warning and the
    // hint do not raise it.
    EXPECT_EQ(r.Status, 1);
    // The screens come in byte order of their names, capitals first: Menu One, UTF, then the
    // as-ini pair and locked. The five are 3 converted plus the clash and the unreadable one. The
    // hidden screen, the FIFO, the folder and readme.txt get no line and are not counted.
    EXPECT_EQ(r.Out, Dos(Banner + "ART/MENU ONE.ANS: invalid ESC sequence: ]\n" +
                         Converted("ART/MENU ONE.ANS", "ART/MENU ONE.BBS") +
                         "ART/UTF.ICE: the screen looks like UTF-8; tintcode --utf8 converts it to CP437\n" +
                         Converted("ART/UTF.ICE", "ART/UTF.BBS") + Converted("ART/AS-INI.ANS", "ART/AS-INI.BBS") +
                         "ART/AS-INI.CP437.ANS would write ART/AS-INI.BBS, as ART/AS-INI.ANS does: not converted "
                         "(tintcode --whole-names keeps each name)\n"
                         "ART/LOCKED.ANS: error opening file ART/LOCKED.ANS\n"
                         "ART/LOCKED.ANS: Permission denied\n"
                         "5 screens: 3 converted, 1 with warnings, 1 with hints; 2 not converted\n"));
    EXPECT_EQ(r.Err, "");
    // Three display files and no more: there is none for locked.ans, whose conversion failed, nor
    // for .hidden.ans, pipe.ans or sub.ans.
    EXPECT_EQ(Listing(art), (std::vector<std::string>{".hidden.ans", "AS-INI.BBS", "MENU ONE.BBS", "Menu One.ans",
                                                      "UTF.BBS", "UTF.ICE", "as-ini.ans", "as-ini.cp437.ans",
                                                      "locked.ans", "pipe.ans", "readme.txt", "sub.ans"}));
    // In a clash the first screen in order keeps the display file, so this is the text of
    // as-ini.ans and not "other".
    EXPECT_EQ(ReadFile(art / "AS-INI.BBS"), "ini\r\n");
    // The sequence that was warned about is dropped whole, from ESC ] to the BEL, and the text on
    // both sides of it closes up.
    EXPECT_EQ(ReadFile(art / "MENU ONE.BBS"), "hi there\r\n");
    EXPECT_EQ(Listing(art / "sub.ans"), std::vector<std::string>{"inner.ans"});
}

// Every file under dir, with what it holds.
std::map<std::string, std::string> Files(const fs::path& dir) {
    // A map gives one fixed order whatever the iterator does, so two states of a folder can be
    // compared with ==.
    std::map<std::string, std::string> files;
    // Only regular files are read. That leaves out folders, and also the FIFO that
    // NamesToAndStatuses puts in the folder, whose reading would block the test.
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = ReadFile(e.path());
    return files;
}

// Every case runs on the same set of files and is checked for the status, the whole output and the
// whole state of the folder, so a file made in the wrong place or a source that was changed fails
// it as well.
TEST(Each, NamesToAndStatuses) {
    // Most texts repeat the name of their file, so a display file shows which source it came from:
    // "b" and "art/b" tell the two b.ans apart. out/a.bbs is in small letters to show that an
    // existing file is replaced under its own name, with no A.BBS made beside it.
    const std::map<std::string, std::string> fixture = {{"a.ans", "a\r\n"},
                                                        {"b.ans", "b\r\n"},
                                                        {"art/b.ans", "art/b\r\n"},
                                                        {"dir.ans", "dir\r\n"},
                                                        {"out/a.bbs", "old\r\n"}};
    const struct {
        std::string what;
        std::vector<std::string> args;
        // The highest status of any name: a source that cannot be opened and a clash give 1, a
        // display file that cannot be written gives 2. With nosuch (1), a.ans (0) and dir.ans (2)
        // the run gives 2. A name that is left out adds nothing.
        int status;
        // The count covers only names taken as screens. One left out gets its line but is not
        // counted, so "a.ans out/a.bbs" with --to out ends in "1 screen", and a run with nothing
        // to convert prints just "0 screens".
        std::string out;                             // after the banner
        // Holds only the differences from the fixture; an empty map says that the run must change
        // nothing.
        std::map<std::string, std::string> written;  // the files made or replaced, and their text
    } cases[] = {
        {"names, each beside its screen",
         {"--each", "a.ans", "art/b.ans"},
         0,
         Converted("A.ANS", "A.BBS") + Converted("ART/B.ANS", "ART/B.BBS") +
             "2 screens: 2 converted, 0 with warnings, 0 with hints; 0 not converted\n",
         {{"A.BBS", "a\r\n"}, {"art/B.BBS", "art/b\r\n"}}},
        {"all in one folder, an existing file found whatever its case",
         {"-e", "-t", "out", "a.ans", "art/b.ans"},
         0,
         Converted("A.ANS", "OUT/A.BBS") + Converted("ART/B.ANS", "OUT/B.BBS") +
             "2 screens: 2 converted, 0 with warnings, 0 with hints; 0 not converted\n",
         {{"out/a.bbs", "a\r\n"}, {"out/B.BBS", "art/b\r\n"}}},
        {"options after the names, as after a glob",
         {"-e", "a.ans", "art/b.ans", "--to", "out"},
         0,
         Converted("A.ANS", "OUT/A.BBS") + Converted("ART/B.ANS", "OUT/B.BBS") +
             "2 screens: 2 converted, 0 with warnings, 0 with hints; 0 not converted\n",
         {{"out/a.bbs", "a\r\n"}, {"out/B.BBS", "art/b\r\n"}}},
        {"a mistyped folder, and a missing screen of a folder, each as typed",
         {"--each", "nosuchdir", "art/nosuch", "art/nosuch.ans"},
         1,
         "NOSUCHDIR: error opening file NOSUCHDIR\nNOSUCHDIR: No such file or directory\n"
         "ART/NOSUCH: error opening file ART/NOSUCH\nART/NOSUCH: No such file or directory\n"
         "ART/NOSUCH.ANS: error opening file ART/NOSUCH.ANS\nART/NOSUCH.ANS: No such file or directory\n"
         "3 screens: 0 converted, 0 with warnings, 0 with hints; 3 not converted\n",
         {}},
        {"a name given twice, spelt two ways",
         {"--each", "art/b.ans", "./art/B.ANS"},
         0,
         Converted("ART/B.ANS", "ART/B.BBS") + "./ART/B.ANS is the same file as ART/B.ANS: left out\n" +
             "1 screen: 1 converted, 0 with warnings, 0 with hints; 0 not converted\n",
         {{"art/B.BBS", "art/b\r\n"}}},
        {"two sources, one display file in the folder of --to",
         {"--each", "--to=out/", "art/b.ans", "b.ans"},
         1,
         Converted("ART/B.ANS", "OUT/B.BBS") + "B.ANS would write OUT/B.BBS, as ART/B.ANS does: not converted\n" +
             "2 screens: 1 converted, 0 with warnings, 0 with hints; 1 not converted\n",
         {{"out/B.BBS", "art/b\r\n"}}},
        {"a source that is another's display file, left out",
         {"--each", "--to", "out", "a.ans", "out/a.bbs"},
         0,
         Converted("A.ANS", "OUT/A.BBS") + "OUT/A.BBS is the display file of A.ANS: left out\n" +
             "1 screen: 1 converted, 0 with warnings, 0 with hints; 0 not converted\n",
         {{"out/a.bbs", "a\r\n"}}},
        {"... before the screen that writes it",
         {"--each", "out/a.bbs", "--to", "out", "a.ans"},
         0,
         "OUT/A.BBS is the display file of A.ANS: left out\n" + Converted("A.ANS", "OUT/A.BBS") +
             "1 screen: 1 converted, 0 with warnings, 0 with hints; 0 not converted\n",
         {{"out/a.bbs", "a\r\n"}}},
        {"a source that is its own display file, left out",
         {"--each", "out/a.bbs", "a.ans"},
         0,
         "OUT/A.BBS is a display file: left out\n" + Converted("A.ANS", "A.BBS") +
             "1 screen: 1 converted, 0 with warnings, 0 with hints; 0 not converted\n",
         {{"A.BBS", "a\r\n"}}},
        {"... the same in the folder of --to",
         {"--each", "--to", "out", "out/a.bbs"},
         0,
         "OUT/A.BBS is a display file: left out\n0 screens\n",
         {}},
        {"a display file written into another folder is converted",
         {"--each", "--to", "art", "out/a.bbs"},
         0,
         Converted("OUT/A.BBS", "ART/A.BBS") +
             "1 screen: 1 converted, 0 with warnings, 0 with hints; 0 not converted\n",
         {{"art/A.BBS", "old\r\n"}}},
        {"the highest status of any file",
         {"--each", "nosuch", "a.ans", "dir.ans"},
         2,
         "NOSUCH: error opening file NOSUCH\nNOSUCH: No such file or directory\n" + Converted("A.ANS", "A.BBS") +
             "DIR.ANS: error opening file DIR.BBS\nDIR.ANS: Is a directory\n" +
             "3 screens: 1 converted, 0 with warnings, 0 with hints; 2 not converted\n",
         {{"A.BBS", "a\r\n"}}},
        {"the folders .. and ., one folder",
         {"--each", "art/..", "."},
         2,
         Converted("ART/../A.ANS", "ART/../A.BBS") + Converted("ART/../B.ANS", "ART/../B.BBS") +
             "ART/../DIR.ANS: error opening file ART/../DIR.BBS\nART/../DIR.ANS: Is a directory\n" +
             "./A.ANS is the same file as ART/../A.ANS: left out\n"
             "./B.ANS is the same file as ART/../B.ANS: left out\n"
             "./DIR.ANS is the same file as ART/../DIR.ANS: left out\n"
             "3 screens: 2 converted, 0 with warnings, 0 with hints; 1 not converted\n",
         {{"A.BBS", "a\r\n"}, {"B.BBS", "b\r\n"}}},
        {"a pipe named, which would hold up the rest",
         {"--each", "pipe.ans", "a.ans"},
         1,
         "PIPE.ANS: error opening file PIPE.ANS\nPIPE.ANS: it is no regular file\n" + Converted("A.ANS", "A.BBS") +
             "2 screens: 1 converted, 0 with warnings, 0 with hints; 1 not converted\n",
         {{"A.BBS", "a\r\n"}}},
        {"an empty folder", {"--each", "empty/"}, 0, "0 screens\n", {}},
        {"a missing --to folder",
         {"--each", "--to", "nowhere", "a.ans"},
         2,
         "error opening file NOWHERE\nNo such file or directory\n",
         {}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        fs::create_directories(dir / "art");
        fs::create_directories(dir / "out");
        fs::create_directories(dir / "empty");
        // A folder where the display file of dir.ans would go, so that this one screen reads well
        // and fails on writing. It gives the cases their status 2.
        fs::create_directories(dir / "DIR.BBS");
        for (const auto& [name, text] : fixture) WriteFile(dir / name, text);
        // It is there in every case, so the case of the folders \"art/..\" and \".\" also shows
        // that a scan passes over it, while naming it outright is an error.
        ASSERT_EQ(mkfifo((dir / "pipe.ans").c_str(), 0644), 0);
        const RunResult r = Tintcode(c.args, dir.Path);
        EXPECT_EQ(r.Status, c.status) << c.what;
        EXPECT_EQ(r.Out, Dos(Banner + c.out)) << c.what;
        // A copy of the fixture with the case's files laid over it: a name already there, such as
        // out/a.bbs, gets the new text, and any other is added. What the case does not mention
        // must be as it was.
        auto expected = fixture;
        for (const auto& [name, text] : c.written) expected[name] = text;
        EXPECT_EQ(Files(dir.Path), expected) << c.what;
    }
}

// tintcode --each * in a folder converted before: the display files of the
// last run are among the names, left out each with a line of its own, and
// every screen is converted again.
TEST(Each, AGlobOverAConvertedPackConvertsItAgain) {
    // The first run makes the display files, then one screen is edited, then the same command is
    // given again and must bring the display files up to date.
    TempDir dir;
    WriteFile(dir / "menu.ans", "menu\r\n");
    WriteFile(dir / "logo.ans", "logo\r\n");
    // The shell has to expand the *, so the program is started through sh. The argument after the
    // script becomes $0, which passes the program's path without quoting it into the script, and
    // exec makes the program's status the one that is returned. The order of the names does not
    // matter here, as only the status is checked.
    const RunResult first = RunProgram("/bin/sh", {"-c", "exec \"$0\" --each *", TINTCODE_PATH}, dir.Path);
    // An ASSERT, because the second run means nothing without the display files of the first.
    ASSERT_EQ(first.Status, 0) << first.Out;
    // With the new text, a MENU.BBS that reads "edited" can only come from the second run.
    WriteFile(dir / "menu.ans", "edited\r\n");
    // the shell's order in the C locale: capitals first
    const RunResult again =
        RunProgram("/usr/bin/env", {"LC_ALL=C", "/bin/sh", "-c", "exec \"$0\" --each *", TINTCODE_PATH}, dir.Path);
    EXPECT_EQ(again.Status, 0);
    // With capitals first the display files come before their screens, so each must be matched to
    // a screen named later. They are left out in the place where they stand among the names, and
    // the total is 2 screens although four names were given.
    EXPECT_EQ(again.Out, Dos(Banner + "LOGO.BBS is the display file of LOGO.ANS: left out\n" +
                             "MENU.BBS is the display file of MENU.ANS: left out\n" +
                             Converted("LOGO.ANS", "LOGO.BBS") + Converted("MENU.ANS", "MENU.BBS") +
                             "2 screens: 2 converted, 0 with warnings, 0 with hints; 0 not converted\n"));
    EXPECT_EQ(ReadFile(dir / "MENU.BBS"), "edited\r\n");
    // The same four names as before the second run: no LOGO.BBS.BBS or MENU.BBS.BBS.
    EXPECT_EQ(Listing(dir.Path), (std::vector<std::string>{"LOGO.BBS", "MENU.BBS", "logo.ans", "menu.ans"}));
}

// A pack converted with one naming and then with the other: the display
// files of the first run are the screens' all the same, and are left out,
// not converted as screens into a .BBS.BBS or a clash.
TEST(Each, AGlobAfterARunWithTheOtherNaming) {
    const struct {
        std::string what;
        std::string old;  // the first run's display file of A.002
        std::vector<std::string> args;
        std::string out;  // after the banner
        // All that is there afterwards, in sorted order. The first run's display file stays beside
        // the new one, as being left out does not delete it.
        std::vector<std::string> listing;
    } cases[] = {
        {"--whole-names after the short names",
         "A.BBS",
         {"-e", "-w", "A.002", "A.BBS", "b.ans"},
         Converted("A.002", "A.002.BBS") + "A.BBS is the display file of A.002: left out\n" +
             Converted("B.ANS", "B.BBS") + "2 screens: 2 converted, 0 with warnings, 0 with hints; 0 not converted\n",
         {"A.002", "A.002.BBS", "A.BBS", "B.BBS", "b.ans"}},
        {"the short names after --whole-names",
         "A.002.BBS",
         {"-e", "A.002", "A.002.BBS", "b.ans"},
         Converted("A.002", "A.BBS") + "A.002.BBS is the display file of A.002: left out\n" +
             Converted("B.ANS", "B.BBS") + "2 screens: 2 converted, 0 with warnings, 0 with hints; 0 not converted\n",
         {"A.002", "A.002.BBS", "A.BBS", "B.BBS", "b.ans"}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        WriteFile(dir / "A.002", "a\r\n");
        WriteFile(dir / "b.ans", "b\r\n");
        // This stands in for the first run: a file of the name that the other naming gives A.002
        // is all the second run has to recognise.
        WriteFile(dir / c.old, "old\r\n");
        const RunResult r = Tintcode(c.args, dir.Path);
        EXPECT_EQ(r.Status, 0) << c.what;
        EXPECT_EQ(r.Out, Dos(Banner + c.out)) << c.what;
        // A list with one .BBS for each naming of A.002 and one for b.ans; a display file
        // converted as a screen would show up as an extra name or a clash.
        EXPECT_EQ(Listing(dir.Path), c.listing) << c.what;
    }
}

// A display file whose screen is not among the names (made by hand, or its
// screen deleted) is left out of --each with a line of its own: it is no
// screen to convert onto itself, nor into a NAME.BBS.BBS. The one-file form
// keeps its error.
TEST(Each, ADisplayFileWithNoScreenIsLeftOut) {
    // The line names no screen, unlike "is the display file of ...", since none of the names given
    // would write HAND.BBS.
    const std::string left = "HAND.BBS is a display file: left out\n";
    const std::string sum = "1 screen: 1 converted, 0 with warnings, 0 with hints; 0 not converted\n";
    const struct {
        std::vector<std::string> args;
        int status;
        // Here the whole output, banner included, because the case with -q prints neither the
        // banner nor the line about the file left out.
        std::string out;
    } cases[] = {
        {{"--each", "hand.bbs", "menu.ans"}, 0, Banner + left + Converted("MENU.ANS", "MENU.BBS") + sum},
        {{"--each", "-w", "hand.bbs", "menu.ans"}, 0, Banner + left + Converted("MENU.ANS", "MENU.BBS") + sum},
        {{"--each", "-w", "-q", "menu.ans", "hand.bbs"}, 0, sum},
        {{"hand.bbs"}, 2, Banner + "Error: Destination filename equal to Source filename\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        WriteFile(dir / "menu.ans", "menu\r\n");
        WriteFile(dir / "hand.bbs", "@0F@hand\r\n");
        const RunResult r = Tintcode(c.args, dir.Path);
        EXPECT_EQ(r.Status, c.status) << c.args[1];
        EXPECT_EQ(r.Out, Dos(c.out)) << c.args[1];
        EXPECT_EQ(ReadFile(dir / "hand.bbs"), "@0F@hand\r\n") << c.args[1];
        // no HAND.BBS.BBS; MENU.BBS where menu.ans was named
        std::vector<std::string> listing = {"hand.bbs", "menu.ans"};
        // Put at the front because the listing is sorted with capitals before small letters.
        if (c.status == 0) listing.insert(listing.begin(), "MENU.BBS");
        EXPECT_EQ(Listing(dir.Path), listing) << c.args[1];
    }
}

// This needs a file system that tells a.ans from A.ANS; on one that does not, the two writes below
// would leave a single file.
TEST(Each, NamesThatDifferInCaseAreTwoFiles) {
    // Two files, one display file: a clash, not one file named twice. The
    // line about both shows them as typed or listed, since upper-cased
    // they read alike.
    const struct {
        std::string what;
        std::vector<std::string> args;
        std::string out;  // after the banner
        // The display file to look at, and the text that tells which of the two sources it was
        // made from.
        std::string made, text;
        // The clash is the usual outcome, so 1 is the default and only the last case sets 0: being
        // left out is no failure.
        int status = 1;
    } cases[] = {
        {"typed",
         {"--each", "a.ans", "A.ANS"},
         Converted("A.ANS", "A.BBS") + "A.ANS would write A.BBS, as a.ans does: not converted\n" +
             "2 screens: 1 converted, 0 with warnings, 0 with hints; 1 not converted\n",
         "A.BBS",
         "small\r\n"},
        {"listed",
         {"--each", "art"},
         Converted("ART/A.ANS", "ART/A.BBS") + "art/a.ans would write ART/A.BBS, as art/A.ANS does: not converted\n" +
             "2 screens: 1 converted, 0 with warnings, 0 with hints; 1 not converted\n",
         "art/A.BBS",
         "capital\r\n"},
        {"a source that is the other's display file",
         {"--each", "--to", ".", "x.bbs", "X.BBS"},
         Converted("X.BBS", "./X.BBS") + "X.BBS is the display file of x.bbs: left out\n" +
             "1 screen: 1 converted, 0 with warnings, 0 with hints; 0 not converted\n",
         "X.BBS",
         "small\r\n",
         0},
    };
    for (const auto& c : cases) {
        TempDir dir;
        fs::create_directory(dir / "art");
        // The same pair at the top and in "art", for the typed and the listed case. Typed, the
        // order given decides and a.ans wins; listed, A.ANS sorts first and wins, which is why the
        // two cases expect different texts.
        for (const char* folder : {"", "art/"}) {
            WriteFile(dir / (std::string(folder) + "a.ans"), "small\r\n");
            WriteFile(dir / (std::string(folder) + "A.ANS"), "capital\r\n");
        }
        // For the last case. With --to . the source x.bbs writes X.BBS, which is also named as a
        // source. It is left out and its "capital" replaced by "small"; were it converted too, the
        // result would depend on the order.
        WriteFile(dir / "x.bbs", "small\r\n");
        WriteFile(dir / "X.BBS", "capital\r\n");
        const RunResult r = Tintcode(c.args, dir.Path);
        EXPECT_EQ(r.Status, c.status) << c.what;
        EXPECT_EQ(r.Out, Dos(Banner + c.out)) << c.what;
        EXPECT_EQ(ReadFile(dir / c.made), c.text) << c.what;
    }
}

// Each hint of both conversions counts as a hint, each warning as a
// warning, as the conversion marks them: a file with a hint alone is no
// file with warnings.
TEST(Each, HintsAndWarningsCountedApart) {
    const std::string Moves = "this screen moves the cursor in ways only tintcode --render follows\n";
    const std::string Colours = "this screen sets colours in ways only tintcode --render follows\n";
    const std::string Pictures = "this screen may draw control bytes as pictures: tintcode --glyphs keeps them\n";
    const std::string Utf8 = "the screen looks like UTF-8; tintcode --utf8 converts it to CP437\n";
    const std::string LateWrap =
        "this screen may be drawn for a terminal that wraps late: tintcode --render --late-wrap\n";
    // Exactly 80 characters and then a line end. A terminal that wraps at once has already moved
    // to the next row when the line end comes, one that wraps late has not, so full rows like this
    // are what the hint goes by; three of them bring it out.
    const std::string FullRow = std::string(80, '#') + "\r\n";
    const struct {
        std::vector<std::string> options;
        std::string screen;
        std::vector<std::string> lines;  // the file's messages, each after its name
        // Files and not messages are counted, and one file can count in both: \"\\x1b[1;2mA\"
        // gives a warning about the 2 and a hint about colours, so it is 1 and 1.
        int warned, hinted;              // in the summary
    } cases[] = {
        {{}, "ab\x1b[1;1Hc\r\n", {Moves}, 0, 1},
        {{}, "\x1b[1;2mA\r\n", {"invalid parameter in ESC sequence: 2\n", Colours}, 1, 1},
        {{}, "\x1b[5C\x03\r\n", {Pictures}, 0, 1},
        {{}, Hinted, {Utf8}, 0, 1},
        {{}, Warned, {"invalid ESC sequence: ]\n"}, 1, 0},
        {{"--render"}, "\x1b[5C\x03\r\n", {Pictures}, 0, 1},
        {{"--render"}, Hinted, {Utf8}, 0, 1},
        {{"--render"}, FullRow + FullRow + FullRow, {LateWrap}, 0, 1},
        {{"--render"}, Warned, {"invalid ESC sequence: ]\n"}, 1, 0},
    };
    for (const auto& c : cases) {
        TempDir dir;
        WriteFile(dir / "x.ans", c.screen);
        // The case's options go before --each, so the same list of arguments serves both the
        // default conversion and --render.
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--each", "x.ans"});
        const RunResult r = Tintcode(args, dir.Path);
        std::string lines;
        // In --each every message carries the name of its file, which the one-file form leaves
        // out. The messages are listed as they are printed, warnings before the hint.
        for (const auto& l : c.lines) lines += "X.ANS: " + l;
        // Neither a warning nor a hint is a failure; the screen is converted and the status stays
        // 0.
        EXPECT_EQ(r.Status, 0) << c.lines[0];
        EXPECT_EQ(r.Out, Dos(Banner + lines + Converted("X.ANS", "X.BBS") + "1 screen: 1 converted, " +
                             std::to_string(c.warned) + " with warnings, " + std::to_string(c.hinted) +
                             " with hints; 0 not converted\n"))
            << c.lines[0];
    }
}

TEST(Each, UsageErrors) {
    // Starts with a newline of its own, so that an empty line comes between the error and the
    // usage text.
    const std::string usage =
        "\nUsage: TINTCODE SrcFile[.src] [DstFile[.dst]]\n"
        "Where: SrcFile = name of input file (default extension is SCR)\n"
        "       DstFile = name of output file (default extension is BBS)\n";
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--to", "out", "a.ans"}, "option --to needs --each"},
        {{"--each", "a.ans", "-"}, "- is no file to convert with --each"},
        {{"--each"}, "option --each needs names"},
        {{"--each", "--to"}, "option --to needs a folder"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // The screen and the folder that the cases name do exist, so each error must come from the
        // options themselves and not from a name that cannot be opened.
        WriteFile(dir / "a.ans", "a\r\n");
        fs::create_directory(dir / "out");
        const RunResult r = Tintcode(c.args, dir.Path);
        EXPECT_EQ(r.Status, 1) << c.error;
        EXPECT_EQ(r.Out, Dos(Banner + c.error + "\n" + usage)) << c.error;
        // A usage error has to be found before any file is converted: nothing new beside the
        // screen here, and nothing in the folder of --to below.
        EXPECT_EQ(Listing(dir.Path), (std::vector<std::string>{"a.ans", "out"})) << c.error;
        EXPECT_TRUE(Listing(dir / "out").empty()) << c.error;
    }
}

// The one-file form with the same options serves as the measure: each display file of the --each
// run must be byte for byte what that screen gives alone.
TEST(Each, EveryOptionAppliesToEveryFile) {
    TempDir dir;
    WriteFile(dir / "one.ans", Drawn);
    // The second screen differs from the first and brings a warning too, so a run that lost its
    // options, or kept something of the first screen, would show here.
    WriteFile(dir / "two.ans", Warned + Drawn);
    const RunResult r = Tintcode({"--render", "--columns", "40", "--each", "one.ans", "two.ans"}, dir.Path);
    EXPECT_EQ(r.Status, 0);
    for (const char* name : {"one", "two"}) {
        // Both passes write ALONE.BBS, and the second replaces the first's. It is made and
        // compared within the same pass, so the order of these steps matters.
        const RunResult alone =
            Tintcode({"--render", "--columns", "40", std::string(name) + ".ans", "alone.bbs"}, dir.Path);
        ASSERT_EQ(alone.Status, 0);
        EXPECT_EQ(ReadFile(dir / (std::string(name) == "one" ? "ONE.BBS" : "TWO.BBS")), ReadFile(dir / "ALONE.BBS"))
            << name;
        // Without this the comparison above could pass for a wrong reason: if the default
        // conversion gave the same text, files converted without --render would look right as
        // well.
        const RunResult plain = Tintcode({std::string(name) + ".ans", "plain.bbs"}, dir.Path);
        EXPECT_NE(ReadFile(dir / "PLAIN.BBS"), ReadFile(dir / "ALONE.BBS")) << name << ": --render made no difference";
    }
}

// With -q the banner, the warnings and the lines about converted files go, while hints, errors,
// clashes and the summary stay. A warning that is not shown is still counted: the summary says "1
// with warnings" with no such line above it.
TEST(Quiet, OnlyHintsErrorsAndTheSummary) {
    const std::string hint = "the screen looks like UTF-8; tintcode --utf8 converts it to CP437\n";
    const struct {
        std::vector<std::string> args;
        int status;
        // The whole output; no banner is added below, so an empty string means that the run
        // printed nothing.
        std::string out;
    } cases[] = {
        {{"-q", "warned.ans"}, 0, ""},
        {{"-q", "hinted.ans"}, 0, hint},  // the hint tells which option to convert it with
        {{"--quiet", "nosuch"}, 1, "error opening file NOSUCH.SCR\nNo such file or directory\n"},
        {{"-q", "--each", "warned.ans", "hinted.ans", "WARNED.BBS.ans", "nosuch"},
         1,
         "HINTED.ANS: " + hint +
             "WARNED.BBS.ANS would write WARNED.BBS, as WARNED.ANS does: not converted (tintcode --whole-names keeps "
             "each name)\n"
             "NOSUCH: error opening file NOSUCH\nNOSUCH: No such file or directory\n"
             "4 screens: 2 converted, 1 with warnings, 1 with hints; 2 not converted\n"},
        // an earlier run's display file: left out without a line; a name
        // given twice still says so (it may be another's link)
        {{"-q", "--each", "hinted.ans", "./hinted.ans", "WARNED.BBS", "warned.ans"},
         0,
         "HINTED.ANS: " + hint + "./HINTED.ANS is the same file as HINTED.ANS: left out\n" +
             "2 screens: 2 converted, 1 with warnings, 1 with hints; 0 not converted\n"},
        {{"-q", "--each", "--columns", "0", "x"},
         1,
         "option --columns needs a number from 1 to 255\n" +
             std::string("\nUsage: TINTCODE SrcFile[.src] [DstFile[.dst]]\n"
                         "Where: SrcFile = name of input file (default extension is SCR)\n"
                         "       DstFile = name of output file (default extension is BBS)\n")},
    };
    for (const auto& c : cases) {
        TempDir dir;
        WriteFile(dir / "warned.ans", Warned);
        WriteFile(dir / "hinted.ans", Hinted);
        // Its short name is WARNED.BBS, the same as for warned.ans, which sets up the clash. The
        // whole names would be WARNED.BBS.BBS and WARNED.BBS, so the message can offer
        // --whole-names.
        WriteFile(dir / "WARNED.BBS.ans", "x\r\n");
        // There before the run as the display file of an earlier one. Its "old" also shows, in the
        // check at the end, whether the screen was really converted.
        WriteFile(dir / "WARNED.BBS", "old\r\n");
        const RunResult r = Tintcode(c.args, dir.Path);
        EXPECT_EQ(r.Status, c.status) << c.args.back();
        EXPECT_EQ(r.Out, Dos(c.out)) << c.args.back();
        // Quiet runs must still do the work. This holds for the two cases that end in this name:
        // the plain one, and the one where WARNED.BBS is itself named, left out as a source and
        // then written.
        if (c.args.back() == "warned.ans") {
            EXPECT_EQ(ReadFile(dir / "WARNED.BBS"), "hi there\r\n");
        }
    }
}

// --whole-names: the display file keeps the screen's whole last part, a
// screen's suffix replaced and any other kept, in both forms; a clash says
// when it would keep the names apart.
TEST(WholeNames, EachScreenKeepsItsName) {
    // Added to a clash only where the whole names differ. ANSI-TUT.002 and ANSI-TUT.003 share
    // ANSI-TUT.BBS but would keep .002 and .003, so it helps; menu.ans and menu.asc both lose a
    // screen's suffix and come to MENU.BBS either way.
    const std::string advice = " (tintcode --whole-names keeps each name)";
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;                   // after the banner
        // Must be given in sorted order, since it is compared with a sorted list.
        std::vector<std::string> written;  // the display files made
    } cases[] = {
        {{"-w", "ANSI-TUT.002"}, 0, Converted("ANSI-TUT.002", "ANSI-TUT.002.BBS"), {"ANSI-TUT.002.BBS"}},
        {{"as-ini.cp437.ans", "--whole-names"},
         0,
         Converted("AS-INI.CP437.ANS", "AS-INI.CP437.BBS"),
         {"AS-INI.CP437.BBS"}},
        {{"-w", "Mario Bros. (small).ans"},
         0,
         Converted("MARIO BROS. (SMALL).ANS", "MARIO BROS. (SMALL).BBS"),
         {"MARIO BROS. (SMALL).BBS"}},
        {{"-w", "menu"}, 0, Converted("MENU.SCR", "MENU.BBS"), {"MENU.BBS"}},  // the default extension is a screen's
        {{"-w", "art/x.Ice", "out/"}, 0, Converted("ART/X.ICE", "OUT/X.BBS"), {"out/X.BBS"}},
        {{"-w", ".menu.ans"}, 0, Converted(".MENU.ANS", ".MENU.BBS"), {".MENU.BBS"}},
        {{"-e", "-w", "ANSI-TUT.002", "ANSI-TUT.003", "as-ini.ans", "as-ini.cp437.ans"},
         0,
         Converted("ANSI-TUT.002", "ANSI-TUT.002.BBS") + Converted("ANSI-TUT.003", "ANSI-TUT.003.BBS") +
             Converted("AS-INI.ANS", "AS-INI.BBS") + Converted("AS-INI.CP437.ANS", "AS-INI.CP437.BBS") +
             "4 screens: 4 converted, 0 with warnings, 0 with hints; 0 not converted\n",
         {"ANSI-TUT.002.BBS", "ANSI-TUT.003.BBS", "AS-INI.BBS", "AS-INI.CP437.BBS"}},
        {{"-e", "-w", "--to", "out", "ANSI-TUT.002", "art/x.Ice"},
         0,
         Converted("ANSI-TUT.002", "OUT/ANSI-TUT.002.BBS") + Converted("ART/X.ICE", "OUT/X.BBS") +
             "2 screens: 2 converted, 0 with warnings, 0 with hints; 0 not converted\n",
         {"out/ANSI-TUT.002.BBS", "out/X.BBS"}},
        // without it, the clash says what to do
        {{"-e", "ANSI-TUT.002", "ANSI-TUT.003"},
         1,
         Converted("ANSI-TUT.002", "ANSI-TUT.BBS") +
             "ANSI-TUT.003 would write ANSI-TUT.BBS, as ANSI-TUT.002 does: not converted" + advice + "\n" +
             "2 screens: 1 converted, 0 with warnings, 0 with hints; 1 not converted\n",
         {"ANSI-TUT.BBS"}},
        // ... but not where the whole names clash too
        {{"-e", "menu.ans", "menu.asc"},
         1,
         Converted("MENU.ANS", "MENU.BBS") + "MENU.ASC would write MENU.BBS, as MENU.ANS does: not converted\n" +
             "2 screens: 1 converted, 0 with warnings, 0 with hints; 1 not converted\n",
         {"MENU.BBS"}},
        {{"-e", "-w", "x.0.ans", "x.0.scr"},
         1,
         Converted("X.0.ANS", "X.0.BBS") + "X.0.SCR would write X.0.BBS, as X.0.ANS does: not converted\n" +
             "2 screens: 1 converted, 0 with warnings, 0 with hints; 1 not converted\n",
         {"X.0.BBS"}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        fs::create_directories(dir / "art");
        fs::create_directories(dir / "out");
        // All the sources are there in every case, whether named or not. menu.scr is what the bare
        // name "menu" stands for, and it must be found although menu.ans and menu.asc lie beside
        // it.
        for (const char* name :
             {"ANSI-TUT.002", "ANSI-TUT.003", "as-ini.ans", "as-ini.cp437.ans", "Mario Bros. (small).ans", "menu.scr",
              "menu.ans", "menu.asc", "art/x.Ice", ".menu.ans", "x.0.ans", "x.0.scr"})
            WriteFile(dir / name, std::string(name) + "\r\n");
        const RunResult r = Tintcode(c.args, dir.Path);
        EXPECT_EQ(r.Status, c.status) << c.args[1];
        EXPECT_EQ(r.Out, Dos(Banner + c.out)) << c.args[1];
        std::vector<std::string> made;
        // None of the sources ends in .BBS, so each file found with that extension was made by the
        // run. Looking through the whole tree also finds one that was put in the wrong folder.
        for (const auto& f : fs::recursive_directory_iterator(dir.Path))
            if (f.path().extension() == ".BBS") made.push_back(fs::relative(f.path(), dir.Path).string());
        std::sort(made.begin(), made.end());
        EXPECT_EQ(made, c.written) << c.args[1];
    }
}

// In --each a warning that comes again is one line with its count, in the
// order each first came, before the hints; the one-file form keeps a line
// for each problem.
TEST(Each, RepeatedWarningsAreCounted) {
    // Each of the 20000 rounds is five bytes, the sequence and an x, and gives the same warning
    // again.
    std::string many;
    for (int i = 0; i < 20000; ++i) many += "\x1b[2Ax";  // far more than one block of messages
    // The parameter 2 is warned about once here and 20000 times in "many", which makes 20001; ESC
    // [ 1 A comes near the start and at the very end, which makes 2; the ESC ] sequence comes
    // once. The second ESC [ 1 A is last so that its count has to be added to a line that came
    // long before.
    const std::string screen = "\x1b[2Aa\x1b[1Ab\x1b]t\a" + many + "\x1b[1A\r\n";
    const std::string up2 = "invalid parameter in ESC sequence: 2", up1 = "invalid ESC sequence: A";
    // For y.ans, which holds ESC [ 4 m twice. It is the second file, so its own count of 2 also
    // shows that counting starts afresh for each file.
    const std::string under = "invalid parameter in ESC sequence: 4 (2 times)\n";
    const std::string str = "invalid ESC sequence: ]";
    const std::string hint = "this screen moves the cursor in ways only tintcode --render follows\n";
    std::string each;
    // In the order of first appearance, not by count. A warning that came once gets no "(1
    // times)".
    for (const std::string& line : {up2 + " (20001 times)", up1 + " (2 times)", str}) each += "X.ANS: " + line + "\n";
    const struct {
        std::vector<std::string> args;
        std::string out;  // after the banner
    } cases[] = {
        {{"-e", "x.ans", "y.ans"},
         each + "X.ANS: " + hint + Converted("X.ANS", "X.BBS") + "Y.ANS: " + under + Converted("Y.ANS", "Y.BBS") +
             "2 screens: 2 converted, 2 with warnings, 1 with hints; 0 not converted\n"},
        {{"-e", "-r", "y.ans"},  // --render's warnings too
         "Y.ANS: " + under + Converted("Y.ANS", "Y.BBS") +
             "1 screen: 1 converted, 1 with warnings, 0 with hints; 0 not converted\n"},
        {{"-e", "-q", "x.ans"},
         "X.ANS: " + hint + "1 screen: 1 converted, 1 with warnings, 1 with hints; 0 not converted\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        WriteFile(dir / "x.ans", screen);
        WriteFile(dir / "y.ans", "\x1b[4my\x1b[4mz\r\n");
        const RunResult r = Tintcode(c.args, dir.Path);
        EXPECT_EQ(r.Status, 0);
        // The second argument is -q only in the quiet case, the one that prints no banner.
        EXPECT_EQ(r.Out, Dos((c.args[1] == "-q" ? "" : Banner) + c.out)) << c.args[1];
    }
    // one file: every problem its own line
    TempDir dir;
    WriteFile(dir / "x.ans", screen);
    const RunResult r = Tintcode({"x.ans"}, dir.Path);
    // The same screen without --each: the three first warnings, then 20000 lines for "many", then
    // the last ESC [ 1 A, 20004 lines in all, in the order of the screen, uncounted and without a
    // file name. The hint still follows them all.
    std::string lines = up2 + "\n" + up1 + "\n" + str + "\n";
    for (int i = 0; i < 20000; ++i) lines += up2 + "\n";
    EXPECT_EQ(r.Out, Dos(Banner + lines + up1 + "\n" + hint + Converted("X.ANS", "X.BBS")));
}

// So many kinds of warning in one file are written as they stand once 4096
// wait, and the counting starts again: what comes after is counted anew.
TEST(Each, CountingWarningsKeepsMemorySmall) {
    // Builds the sequence from the top 4, middle 6 and low 6 bits: U+4E00 gives E4 B8 80. Every
    // character used below lies in the three-byte range.
    auto utf8 = [](char32_t u) {  // three bytes: U+0800 to U+FFFF
        return std::string{static_cast<char>(0xE0 | (u >> 12)), static_cast<char>(0x80 | ((u >> 6) & 0x3F)),
                           static_cast<char>(0x80 | (u & 0x3F))};
    };
    // The warning for one character, with its newline. The code points used have four hex digits,
    // which fit in the buffer with the closing zero.
    auto line = [](char32_t u) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(u));
        return "U.ANS: no CP437 character for U+" + std::string(hex) + "\n";
    };
    std::string screen, want;
    // 4097 different characters, U+4E00 to U+5E00, so one more kind of warning than may wait. The
    // last of them comes after the first 4096 have been written out.
    for (char32_t u = 0x4E00; u < 0x4E00 + 4097; ++u) screen += utf8(u);
    // After that, the first character twice more and then a new one. U+4E00 was already written in
    // the first batch, so only these two may be counted together.
    screen += utf8(0x4E00) + utf8(0x4E00) + utf8(0x5E01);
    // The first batch, U+4E00 to U+5DFF. Each came once up to then, so none of these lines has a
    // count.
    for (char32_t u = 0x4E00; u < 0x4E00 + 4096; ++u) want += line(u);
    want += line(0x4E00 + 4096);
    // The second batch goes on in order of first appearance: U+5E00 from the line above, U+4E00 as
    // "(2 times)" and not 3, then U+5E01. The count is put in at size() - 1, just before the
    // newline.
    want += line(0x4E00).insert(line(0x4E00).size() - 1, " (2 times)") + line(0x5E01);
    TempDir dir;
    WriteFile(dir / "u.ans", screen);
    // -u has the screen read as UTF-8; the warnings name whole characters, one for each three-byte
    // sequence, which the counts above rely on.
    const RunResult r = Tintcode({"-e", "-u", "u.ans"}, dir.Path);
    EXPECT_EQ(r.Status, 0);
    // However many kinds of warning there are, and although they are written in two batches, the
    // file counts once as one with warnings.
    EXPECT_EQ(r.Out, Dos(Banner + want + Converted("U.ANS", "U.BBS") +
                         "1 screen: 1 converted, 1 with warnings, 0 with hints; 0 not converted\n"));
}

// tintcode as a sysop runs it: names, messages, exit statuses, and what
// happens to the files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "run.h"

namespace fs = std::filesystem;

static RunResult Tintcode(const std::vector<std::string>& args, const TempDir& dir) {
    return RunProgram(TINTCODE_PATH, args, dir.Path);
}

static const std::string Banner = "\nTINTCODE v1.2\n";

static std::string Success(const std::string& src, const std::string& dst) {
    return Dos(Banner + "\n" + src + " successfully converted to " + dst + "\n");
}

TEST(TintcodeCli, WrongNumberOfArgumentsShowsUsage) {
    TempDir dir;
    const std::string usage = Dos(Banner +
                                  "\nUsage: TINTCODE SrcFile[.src] [DstFile[.dst]]\n"
                                  "Where: SrcFile = name of input file (default extension is SCR)\n"
                                  "       DstFile = name of output file (default extension is BBS)\n");
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {"a", "b", "c"}}) {
        const RunResult r = Tintcode(args, dir);
        EXPECT_EQ(r.Status, 1);
        EXPECT_EQ(r.Out, usage);
        EXPECT_EQ(r.Err, "");
    }
    EXPECT_TRUE(Listing(dir.Path).empty());
}

TEST(TintcodeCli, NamesAndDefaultExtensions) {
    // Every run starts in the folder run/, so that a case can reach out of it.
    const struct {
        std::vector<std::string> files;  // present before the run, under run/ (each holding "x")
        std::string picked;              // the one of them the run must read
        std::vector<std::string> args;
        std::string src, dst;  // as the success message names them
        std::string written;   // the file that receives the display text
    } cases[] = {
        {{"A.SCR"}, "A.SCR", {"a.scr"}, "A.SCR", "A.BBS", "A.BBS"},
        {{"MENU.SCR"}, "MENU.SCR", {"menu"}, "MENU.SCR", "MENU.BBS", "MENU.BBS"},
        {{"MENU.ANS"}, "MENU.ANS", {"menu.ans"}, "MENU.ANS", "MENU.BBS", "MENU.BBS"},
        {{"MENU.OLD.SCR"}, "MENU.OLD.SCR", {"menu.old.scr"}, "MENU.OLD.SCR", "MENU.BBS", "MENU.BBS"},
        {{"MENU.SCR"}, "MENU.SCR", {"menu", "out"}, "MENU.SCR", "OUT.BBS", "OUT.BBS"},
        {{"MENU.SCR"}, "MENU.SCR", {"menu", "out.txt"}, "MENU.SCR", "OUT.TXT", "OUT.TXT"},
        // real files are often lower-case: found whatever their case
        {{"menu.ans"}, "menu.ans", {"menu.ans"}, "MENU.ANS", "MENU.BBS", "MENU.BBS"},
        {{"menu.ans", "menu.bbs"}, "menu.ans", {"menu.ans"}, "MENU.ANS", "MENU.BBS", "menu.bbs"},
        {{"Menu.Scr"}, "Menu.Scr", {"MENU"}, "MENU.SCR", "MENU.BBS", "MENU.BBS"},
        // several spellings: the one typed (its default extension as typed),
        // then the upper-cased one, then the first in byte order
        {{"MENU.SCR", "menu.scr"}, "menu.scr", {"menu.scr"}, "MENU.SCR", "MENU.BBS", "MENU.BBS"},
        {{"MENU.SCR", "menu.SCR"}, "menu.SCR", {"menu"}, "MENU.SCR", "MENU.BBS", "MENU.BBS"},
        {{"MENU.SCR", "menu.scr"}, "MENU.SCR", {"Menu"}, "MENU.SCR", "MENU.BBS", "MENU.BBS"},
        {{"mEnu.scr", "Menu.scr"}, "Menu.scr", {"menu"}, "MENU.SCR", "MENU.BBS", "MENU.BBS"},
        {{"menu.scr", "menu.BBS", "MENU.BBS"}, "menu.scr", {"menu.scr"}, "MENU.SCR", "MENU.BBS", "menu.BBS"},
        // only the last part of a path has an extension, and the display
        // file lands beside its source
        {{"art.d/menu.scr"}, "art.d/menu.scr", {"art.d/menu"}, "ART.D/MENU.SCR", "ART.D/MENU.BBS", "art.d/MENU.BBS"},
        {{"art.v2/menu.ans", "ART.BBS"},
         "art.v2/menu.ans",
         {"art.v2/menu.ans"},
         "ART.V2/MENU.ANS",
         "ART.V2/MENU.BBS",
         "art.v2/MENU.BBS"},
        {{"menu.ans"}, "menu.ans", {"./menu.ans"}, "./MENU.ANS", "./MENU.BBS", "MENU.BBS"},
        {{"../art/menu.scr"},
         "../art/menu.scr",
         {"../art/menu"},
         "../ART/MENU.SCR",
         "../ART/MENU.BBS",
         "../art/MENU.BBS"},
        {{"art/menu.ans"}, "art/menu.ans", {"art/menu.ans", "art/out"}, "ART/MENU.ANS", "ART/OUT.BBS", "art/OUT.BBS"},
        // a full stop that begins the last part is a hidden file's, not an extension
        {{".menu.scr"}, ".menu.scr", {".menu"}, ".MENU.SCR", ".MENU.BBS", ".MENU.BBS"},
        {{".d/.menu.ans"}, ".d/.menu.ans", {".d/.menu.ans"}, ".D/.MENU.ANS", ".D/.MENU.BBS", ".d/.MENU.BBS"},
        // a DOS path: its backslashes end the folder parts
        {{"../art/menu.scr"},
         "../art/menu.scr",
         {"..\\art\\menu"},
         "..\\ART\\MENU.SCR",
         "..\\ART\\MENU.BBS",
         "../art/MENU.BBS"},
        // a folder part names only folders: the file ART does not hide Art/
        {{"ART", "Art/menu.scr"}, "Art/menu.scr", {"art/menu"}, "ART/MENU.SCR", "ART/MENU.BBS", "Art/MENU.BBS"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const fs::path run = dir / "run";
        fs::create_directory(run);
        for (const auto& f : c.files) {
            fs::create_directories((run / f).parent_path());
            WriteFile(run / f, "x");
        }
        WriteFile(run / c.picked, "picked\r\n");
        const RunResult r = RunProgram(TINTCODE_PATH, c.args, run);
        EXPECT_EQ(r.Status, 0) << c.args[0];
        EXPECT_EQ(r.Out, Success(c.src, c.dst)) << c.args[0];
        EXPECT_EQ(ReadFile(run / c.written), "picked\r\n") << c.args[0];
        for (const auto& f : c.files) {  // nothing else is touched
            if (f == c.picked || f == c.written) continue;
            EXPECT_EQ(ReadFile(run / f), "x") << c.args[0] << ": " << f;
        }
    }
}

TEST(TintcodeCli, FindAndXargsGiveEachScreenItsOwnDisplayFile) {
    TempDir dir;
    const std::pair<std::string, std::string> screens[] = {
        {"top.ans", "TOP.BBS"},
        {"art/menu.ans", "art/MENU.BBS"},
        {"art.v2/menu.ans", "art.v2/MENU.BBS"},
        {"art.v2/logoff.ans", "art.v2/LOGOFF.BBS"},
        {".hidden/bye.ans", ".hidden/BYE.BBS"},
    };
    for (const auto& [screen, display] : screens) {
        fs::create_directories((dir / screen).parent_path());
        WriteFile(dir / screen, screen + "\r\n");
    }
    const RunResult r =
        RunProgram("/bin/sh", {"-c", "find . -name '*.ans' | xargs -n 1 \"$0\" >/dev/null", TINTCODE_PATH}, dir.Path);
    EXPECT_EQ(r.Status, 0);
    for (const auto& [screen, display] : screens) EXPECT_EQ(ReadFile(dir / display), screen + "\r\n") << display;
    EXPECT_EQ(Listing(dir.Path), (std::vector<std::string>{".hidden", "TOP.BBS", "art", "art.v2", "top.ans"}));
}

TEST(TintcodeCli, RefusesADestinationThatIsTheSource) {
    const struct {
        std::vector<std::string> args;
        std::string link;  // made as a link to A.SCR: "sym:NAME" or "hard:NAME"
    } cases[] = {
        {{"x.bbs"}, ""},  // the derived name equals the source
        {{"a.scr", "A.SCR"}, ""},
        {{"a.scr", "./a.scr"}, ""},
        {{"a.scr", "b.bbs"}, "sym:B.BBS"},
        {{"a.scr", "b.bbs"}, "hard:B.BBS"},
        {{"a.scr", "a.Scr"}, ""},
    };
    for (const auto& c : cases) {
        TempDir dir;
        WriteFile(dir / "A.SCR", "keep\n");
        if (c.link.rfind("sym:", 0) == 0) fs::create_symlink("A.SCR", dir / c.link.substr(4));
        if (c.link.rfind("hard:", 0) == 0) fs::create_hard_link(dir / "A.SCR", dir / c.link.substr(5));
        const auto before = Listing(dir.Path);
        const RunResult r = Tintcode(c.args, dir);
        EXPECT_EQ(r.Status, 2) << c.args.back();
        EXPECT_EQ(r.Out, Dos(Banner + "Error: Destination filename equal to Source filename\n"));
        EXPECT_EQ(ReadFile(dir / "A.SCR"), "keep\n");
        EXPECT_EQ(Listing(dir.Path), before);
    }
}

TEST(TintcodeCli, OpenFailures) {
    TempDir dir;
    fs::create_directory(dir / "FOLDER.SCR");
    fs::create_directory(dir / "OUT.BBS");
    WriteFile(dir / "A.SCR", "text\n");
    const struct {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {{"nofile"}, 1, "error opening file NOFILE.SCR\n"},
        {{"folder"}, 1, "error opening file FOLDER.SCR\n"},
        {{"a", "nowhere/out"}, 2, "error opening file NOWHERE/OUT.BBS\n"},
        {{"a", "out"}, 2, "error opening file OUT.BBS\n"},
    };
    for (const auto& c : cases) {
        const RunResult r = Tintcode(c.args, dir);
        EXPECT_EQ(r.Status, c.status) << c.args[0];
        EXPECT_EQ(r.Out, Dos(Banner + c.message));
    }
    EXPECT_EQ(Listing(dir.Path), (std::vector<std::string>{"A.SCR", "FOLDER.SCR", "OUT.BBS"}));
}

TEST(TintcodeCli, TextFileRulesInAndOut) {
    const struct {
        std::string screen, display;
    } cases[] = {
        {"Hello\r\nWorld\r\n", "Hello\r\nWorld\r\n"},
        {"Hello\nWorld\n", "Hello\r\nWorld\r\n"},
        {"a\rb\r\r\n", "ab\r\n"},
        {"", ""},
        {"\x1A"
         "Hello\r\n",
         ""},
        {"one\r\ntw\x1A"
         "o\r\nthree\r\n",
         "one\r\ntw"},
        {"last line", "last line"},
        {std::string("a\0b\r\nc\r\n", 8), std::string("a\0b\r\nc\r\n", 8)},
        {std::string(200000, 'x') + "\r\n", std::string(200000, 'x') + "\r\n"},
        // a line join on the last line is still written
        {"AB\x1b[s\r\n", "AB"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        WriteFile(dir / "S.SCR", c.screen);
        const RunResult r = Tintcode({"s"}, dir);
        EXPECT_EQ(r.Status, 0);
        EXPECT_EQ(ReadFile(dir / "S.BBS"), c.display) << c.screen.substr(0, 40);
        EXPECT_EQ(Listing(dir.Path), (std::vector<std::string>{"S.BBS", "S.SCR"}));
    }
}

TEST(TintcodeCli, WarningsGoToStandardOutputInOrder) {
    TempDir dir;
    WriteFile(dir / "W.SCR",
              "\x1b[7mA\r\n\x13"
              "A\x15\xB3\r\n\x1b[1,5m\r\n");
    const RunResult r = Tintcode({"w"}, dir);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Out, Dos(Banner + "invalid parameter in ESC sequence: 7\n"
                                  "invalid ^S code encountered: 41\n"
                                  "invalid ^U code encountered: FFB3\n"
                                  "invalid ESC sequence: ,\n"
                                  "\nW.SCR successfully converted to W.BBS\n"));
    EXPECT_EQ(ReadFile(dir / "W.BBS"), "A\r\n\r\n@8F@\r\n");
}

TEST(TintcodeCli, AFailedRunLeavesThePreviousDisplayFile) {
    TempDir dir;
    // a source that opens but cannot be read
    fs::create_symlink("/proc/self/mem", dir / "BAD.SCR");
    WriteFile(dir / "BAD.BBS", "previous\r\n");
    RunResult r = Tintcode({"bad"}, dir);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Out, Dos(Banner + "error reading file BAD.SCR\n"));
    EXPECT_EQ(ReadFile(dir / "BAD.BBS"), "previous\r\n");

    // a destination that cannot take the text
    WriteFile(dir / "GOOD.SCR", "text\r\n");
    fs::create_symlink("/dev/full", dir / "FULL.BBS");
    r = Tintcode({"good", "full"}, dir);
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(r.Out, Dos(Banner + "error writing file FULL.BBS\n"));

    EXPECT_EQ(Listing(dir.Path), (std::vector<std::string>{"BAD.BBS", "BAD.SCR", "FULL.BBS", "GOOD.SCR"}));
}

TEST(TintcodeCli, ReplacingKeepsModeAndSymbolicLinks) {
    TempDir dir;
    WriteFile(dir / "A.SCR", "new\r\n");
    WriteFile(dir / "A.BBS", "old\r\n");
    chmod((dir / "A.BBS").c_str(), 0640);
    fs::create_hard_link(dir / "A.BBS", dir / "OLD.BBS");
    EXPECT_EQ(Tintcode({"a"}, dir).Status, 0);
    EXPECT_EQ(ReadFile(dir / "A.BBS"), "new\r\n");
    // a new file: another hard link keeps the old text
    EXPECT_EQ(ReadFile(dir / "OLD.BBS"), "old\r\n");
    struct stat st;
    ASSERT_EQ(stat((dir / "A.BBS").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // through a link: the file it points to is replaced, the link stays
    fs::create_directory(dir / "store");
    WriteFile(dir / "store/real.bbs", "old\r\n");
    fs::create_symlink("store/real.bbs", dir / "L.BBS");
    EXPECT_EQ(Tintcode({"a", "l"}, dir).Status, 0);
    EXPECT_TRUE(fs::is_symlink(dir / "L.BBS"));
    EXPECT_EQ(ReadFile(dir / "store/real.bbs"), "new\r\n");
    EXPECT_EQ(Listing(dir / "store"), std::vector<std::string>{"real.bbs"});

    // a device is written in place (named by a link: /dev/null would get
    // the default extension and be a new file in /dev)
    fs::create_symlink("/dev/null", dir / "NUL.BBS");
    EXPECT_EQ(Tintcode({"a", "nul"}, dir).Status, 0);
    EXPECT_TRUE(fs::is_character_file(dir / "NUL.BBS"));
}

// tintcode as a sysop runs it: names, messages, exit statuses, and what
// happens to the files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>

#include "run.h"
#include "terminal.h"
#include "tint_version.h"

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
        // the longest name a folder holds
        {{"MENU.SCR"},
         "MENU.SCR",
         {"menu", std::string(251, 'n')},
         "MENU.SCR",
         std::string(251, 'N') + ".BBS",
         std::string(251, 'N') + ".BBS"},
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
         {"./../art/menu"},
         "./../ART/MENU.SCR",
         "./../ART/MENU.BBS",
         "../art/MENU.BBS"},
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
        {"art/Big Menu.ANS", "art/BIG MENU.BBS"},
    };
    for (const auto& [screen, display] : screens) {
        fs::create_directories((dir / screen).parent_path());
        WriteFile(dir / screen, screen + "\r\n");
    }
    const RunResult r = RunProgram(
        "/bin/sh", {"-c", "find . -type d -print0 | xargs -0 \"$0\" --each >/dev/null", TINTCODE_PATH}, dir.Path);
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
        {{"nofile"}, 1, "error opening file NOFILE.SCR\nNo such file or directory\n"},
        {{"folder"}, 1, "error opening file FOLDER.SCR\nIs a directory\n"},
        {{"a", "nowhere/out"}, 2, "error opening file NOWHERE/OUT.BBS\nNo such file or directory\n"},
        {{"a", "out"}, 2, "error opening file OUT.BBS\nIs a directory\n"},
        // refused before the conversion, not found out at the rename
        {{"a", std::string(252, 'n')}, 2, "error opening file " + std::string(252, 'N') + ".BBS\nFile name too long\n"},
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
              "\x1b[4mA\r\n\x13"
              "A\x15\xB3\r\n\x1b[1,5m\r\n");
    const RunResult r = Tintcode({"w"}, dir);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Out, Dos(Banner + "invalid parameter in ESC sequence: 4\n"
                                  "invalid ^S code encountered: 41\n"
                                  "invalid ^U code encountered: FFB3\n"
                                  "invalid ESC sequence: ,\n"
                                  "this screen sets colours in ways only tintcode --render follows\n"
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
    EXPECT_EQ(r.Out, Dos(Banner + "error reading file BAD.SCR\nInput/output error\n"));
    EXPECT_EQ(ReadFile(dir / "BAD.BBS"), "previous\r\n");

    // a destination that cannot take the text
    WriteFile(dir / "GOOD.SCR", "text\r\n");
    fs::create_symlink("/dev/full", dir / "FULL.BBS");
    r = Tintcode({"good", "full"}, dir);
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(r.Out, Dos(Banner + "error writing file FULL.BBS\nNo space left on device\n"));

    EXPECT_EQ(Listing(dir.Path), (std::vector<std::string>{"BAD.BBS", "BAD.SCR", "FULL.BBS", "GOOD.SCR"}));
}

// A display file that would come out the same is left as it is: its inode,
// time and links stay, no temporary file is left, and the run says it
// converted. One that differs anywhere, or is longer or shorter, is
// replaced.
TEST(TintcodeCli, AnUnchangedDisplayFileIsLeftAsItIs) {
    std::string big;  // past one block, so the comparison goes on across writes
    for (int i = 0; i < 40000; ++i) big += "@1F@row " + std::to_string(i) + "\r\n";
    const std::string bigScreen = [&] {
        std::string s;
        for (int i = 0; i < 40000; ++i) s += "\x1b[1;44;37mrow " + std::to_string(i) + "\r\n";
        return s;
    }();
    const struct {
        std::string what, screen, old;
        std::vector<std::string> args;
        bool kept;
    } cases[] = {
        {"the same", "same\r\n", "same\r\n", {"a"}, true},
        {"the same, in --each", "same\r\n", "same\r\n", {"-e", "a.scr"}, true},
        {"the same, past a block", bigScreen, big, {"a"}, true},
        {"a byte differs", "same\r\n", "Same\r\n", {"a"}, false},
        {"a byte differs past a block", bigScreen, big.substr(0, big.size() - 3) + "X\r\n", {"a"}, false},
        {"the old one longer", "same\r\n", "same\r\nmore\r\n", {"a"}, false},
        {"the old one shorter", "same\r\n", "sam", {"a"}, false},
        {"the old one empty", "same\r\n", "", {"a"}, false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        WriteFile(dir / "A.SCR", c.screen);
        WriteFile(dir / "A.BBS", c.old);
        fs::create_hard_link(dir / "A.BBS", dir / "LINK.BBS");
        const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (dir / "A.BBS").c_str(), past, 0), 0);
        struct stat before, after;
        ASSERT_EQ(stat((dir / "A.BBS").c_str(), &before), 0);
        const RunResult r = Tintcode(c.args, dir);
        EXPECT_EQ(r.Status, 0) << c.what;
        EXPECT_NE(r.Out.find("A.SCR successfully converted to A.BBS"), std::string::npos) << c.what;
        ASSERT_EQ(stat((dir / "A.BBS").c_str(), &after), 0);
        EXPECT_EQ(after.st_ino == before.st_ino, c.kept) << c.what;
        EXPECT_EQ(after.st_mtim.tv_sec == before.st_mtim.tv_sec, c.kept) << c.what;
        EXPECT_EQ(after.st_nlink, c.kept ? 2U : 1U) << c.what;
        EXPECT_EQ(ReadFile(dir / "A.BBS"), c.screen == bigScreen ? big : "same\r\n") << c.what;
        EXPECT_EQ(Listing(dir.Path), (std::vector<std::string>{"A.BBS", "A.SCR", "LINK.BBS"})) << c.what;
    }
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

// An access ACL in the form its extended attribute holds: a version, then
// entries of tag, permissions and id, sorted by tag and id.
struct AclEntry {
    std::uint16_t Tag, Perm;
    std::uint32_t Id;
};
constexpr std::uint16_t UserObj = 0x01, User = 0x02, GroupObj = 0x04, Mask = 0x10, Other = 0x20;
constexpr std::uint32_t NoId = 0xFFFFFFFF;

static std::string AclBytes(const std::vector<AclEntry>& entries) {
    const std::uint32_t version = 2;
    std::string s(reinterpret_cast<const char*>(&version), sizeof version);
    for (const AclEntry& e : entries) {
        s.append(reinterpret_cast<const char*>(&e.Tag), sizeof e.Tag);
        s.append(reinterpret_cast<const char*>(&e.Perm), sizeof e.Perm);
        s.append(reinterpret_cast<const char*>(&e.Id), sizeof e.Id);
    }
    return s;
}

static constexpr char AclAccess[] = "system.posix_acl_access";
static constexpr char AclDefault[] = "system.posix_acl_default";

// The file's ACL attribute of that name; empty when it has none.
static std::string GetAcl(const fs::path& path, const char* name) {
    char buf[1024];
    const ssize_t n = getxattr(path.c_str(), name, buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

TEST(TintcodeCli, ReplacingKeepsTheAccessAcl) {
    // carl may read and write through the ACL; his entry and the mask are
    // the file's, not the folder's default ACL
    const std::string carl =
        AclBytes({{UserObj, 6, NoId}, {User, 6, 4321}, {GroupObj, 4, NoId}, {Mask, 6, NoId}, {Other, 0, NoId}});
    const std::string folderDefault =
        AclBytes({{UserObj, 7, NoId}, {User, 7, 9999}, {GroupObj, 5, NoId}, {Mask, 7, NoId}, {Other, 5, NoId}});
    const struct {
        std::string what;
        mode_t mode;  // of the display file, before its ACL is set
        bool acl;     // the display file has carl's ACL
        bool folderAcl;
    } cases[] = {
        {"its ACL", 0660, true, false},
        {"its ACL and the set-group-ID bit", 02660, true, false},
        {"its ACL, not the folder's default", 0660, true, true},
        {"no ACL, not the folder's default", 0640, false, true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        WriteFile(dir / "A.SCR", "new\r\n");
        WriteFile(dir / "A.BBS", "old\r\n");
        ASSERT_EQ(chmod((dir / "A.BBS").c_str(), c.mode), 0);
        if (c.acl && setxattr((dir / "A.BBS").c_str(), AclAccess, carl.data(), carl.size(), 0) != 0) {
            ASSERT_TRUE(errno == ENOTSUP) << std::strerror(errno);
            GTEST_SKIP() << "the test folder's file system keeps no ACLs; skipped";
        }
        if (c.folderAcl) {
            ASSERT_EQ(setxattr(dir.Path.c_str(), AclDefault, folderDefault.data(), folderDefault.size(), 0), 0);
        }
        const std::string before = GetAcl(dir / "A.BBS", AclAccess);
        ASSERT_EQ(before.empty(), !c.acl) << c.what;
        struct stat old;
        ASSERT_EQ(stat((dir / "A.BBS").c_str(), &old), 0);

        EXPECT_EQ(Tintcode({"a"}, dir).Status, 0) << c.what;
        EXPECT_EQ(ReadFile(dir / "A.BBS"), "new\r\n") << c.what;
        EXPECT_EQ(GetAcl(dir / "A.BBS", AclAccess), before) << c.what;
        struct stat st;
        ASSERT_EQ(stat((dir / "A.BBS").c_str(), &st), 0);
        EXPECT_NE(st.st_ino, old.st_ino) << c.what;  // a new file it is
        EXPECT_EQ(st.st_mode & 07777, old.st_mode & 07777) << c.what;
        EXPECT_EQ(Listing(dir.Path), (std::vector<std::string>{"A.BBS", "A.SCR"})) << c.what;
    }
}

TEST(TintcodeCli, ANewFileIsMadeAsTheShellMakesOne) {
    // the folder's default ACL, or else the umask, decides: the new display
    // file gets what a shell's > gives a file beside it
    const std::string folderDefault =
        AclBytes({{UserObj, 7, NoId}, {User, 7, 9999}, {GroupObj, 5, NoId}, {Mask, 7, NoId}, {Other, 5, NoId}});
    const struct {
        std::string umask;
        bool folderAcl;
    } cases[] = {{"022", true}, {"077", true}, {"022", false}, {"077", false}};
    for (const auto& c : cases) {
        TempDir dir;
        WriteFile(dir / "A.SCR", "new\r\n");
        if (c.folderAcl && setxattr(dir.Path.c_str(), AclDefault, folderDefault.data(), folderDefault.size(), 0) != 0) {
            ASSERT_TRUE(errno == ENOTSUP) << std::strerror(errno);
            GTEST_SKIP() << "the test folder's file system keeps no ACLs; skipped";
        }
        const RunResult r = RunProgram(
            "/bin/sh", {"-c", "umask " + c.umask + " && \"$0\" a && echo > SHELL.TXT", TINTCODE_PATH}, dir.Path);
        ASSERT_EQ(r.Status, 0) << c.umask;
        EXPECT_EQ(ReadFile(dir / "A.BBS"), "new\r\n");
        EXPECT_EQ(GetAcl(dir / "A.BBS", AclAccess), GetAcl(dir / "SHELL.TXT", AclAccess)) << c.umask << c.folderAcl;
        EXPECT_EQ(GetAcl(dir / "A.BBS", AclAccess).empty(), !c.folderAcl);
        struct stat made, shell;
        ASSERT_EQ(stat((dir / "A.BBS").c_str(), &made), 0);
        ASSERT_EQ(stat((dir / "SHELL.TXT").c_str(), &shell), 0);
        EXPECT_EQ(made.st_mode & 07777, shell.st_mode & 07777) << c.umask << c.folderAcl;
    }
}

static const std::string Usage =
    "Usage: TINTCODE SrcFile[.src] [DstFile[.dst]]\n"
    "Where: SrcFile = name of input file (default extension is SCR)\n"
    "       DstFile = name of output file (default extension is BBS)\n";

// Runs a shell command line with $0 as tintcode, for redirections.
static RunResult TintcodeShell(const std::string& script, const TempDir& dir) {
    return RunProgram("/bin/sh", {"-c", script, TINTCODE_PATH}, dir.Path);
}

TEST(TintcodeCli, HelpAndVersion) {
    TempDir dir;
    WriteFile(dir / "A.SCR", "x");
    const std::string version = "tintcode " TINT_VERSION "\n";
    const struct {
        std::vector<std::string> args;
        bool help;
    } cases[] = {
        {{"--help"}, true},     {{"-h"}, true},       {{"-h", "a"}, true},   {{"-u", "--help", "-x"}, true},
        {{"--version"}, false}, {{"-V", "a"}, false}, {{"-r", "-V"}, false},
    };
    for (const auto& c : cases) {
        const RunResult r = Tintcode(c.args, dir);
        EXPECT_EQ(r.Status, 0) << c.args[0];
        EXPECT_EQ(r.Err, "");
        if (!c.help) {
            EXPECT_EQ(r.Out, version);
            continue;
        }
        // the usage, then a line for each option, in LF lines
        EXPECT_EQ(r.Out.substr(0, Usage.size()), Usage);
        EXPECT_EQ(r.Out.find('\r'), std::string::npos);
        for (const char* form :
             {"\nForms: tintcode [OPTION]... SRC [DST]\n", "\n       tintcode --each [OPTION]... NAME...\n"})
            EXPECT_NE(r.Out.find(form), std::string::npos) << form;
        for (const char* option : {"-u, --utf8 ", "-r, --render ", "-g, --glyphs ", "--columns N ", "--rows N ",
                                   "--ice ", "--late-wrap ", "-e, --each ", "-t, --to DIR ", "-q, --quiet ",
                                   "-w, --whole-names ", "--raw ", "-h, --help ", "-V, --version ", "-- "})
            EXPECT_NE(r.Out.find(std::string(" ") + option), std::string::npos) << option;
    }
    EXPECT_EQ(Listing(dir.Path), std::vector<std::string>{"A.SCR"});
}

// The text of --help and --version is standard output's, as a display file
// written to - is: a write that fails is said on standard error, and a
// reader that goes away ends the run.
TEST(TintcodeCli, HelpAndVersionThatCannotBeWritten) {
    TempDir dir;
    const struct {
        std::string script;
        std::string err;
    } cases[] = {
        {"exec \"$0\" --help > /dev/full", "error writing file -\nNo space left on device\n"},
        {"exec \"$0\" -V > /dev/full", "error writing file -\nNo space left on device\n"},
        {"exec \"$0\" --version >&-", "error writing file -\nBad file descriptor\n"},
    };
    for (const auto& c : cases) {
        const RunResult r = TintcodeShell(c.script, dir);
        EXPECT_EQ(r.Status, 2) << c.script;
        EXPECT_EQ(r.Err, Dos(c.err)) << c.script;
    }
    int pipeFds[2];
    ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
    close(pipeFds[0]);
    const RunResult r = RunProgram(TINTCODE_PATH, {"--help"}, dir.Path, {.Stdout = pipeFds[1]});
    close(pipeFds[1]);
    EXPECT_EQ(r.Status, 128 + SIGPIPE);
    EXPECT_EQ(r.Err, "");
}

TEST(TintcodeCli, UsageErrors) {
    TempDir dir;
    WriteFile(dir / "A.SCR", "x");
    const std::string needsRender = "options --columns, --rows, --ice and --late-wrap need --render";
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"-x", "a"}, "unknown option -x"},
        {{"a", "-x"}, "unknown option -x"},  // an option after a name is an option
        {{"a", "b", "-x"}, "unknown option -x"},
        {{"-e", "a", "--bogus", "b"}, "unknown option --bogus"},
        {{"a", "--columns", "80"}, needsRender},
        {{"--utf", "a"}, "unknown option --utf"},  // no abbreviations
        {{"-ur", "a"}, "unknown option -ur"},      // no bundling
        {{"--help=1"}, "unknown option --help=1"},
        {{"--columnsx", "a"}, "unknown option --columnsx"},
        {{"-u",
          "-x\x1b]0;OWNED\a\xC2\x9B"
          "2J"},
         "unknown option -x?]0;OWNED??2J"},
        {{"--columns", "80", "a"}, needsRender},
        {{"--rows", "50", "a"}, needsRender},
        {{"--ice", "a"}, needsRender},
        {{"--late-wrap", "a"}, needsRender},
        {{"-r", "--columns", "0", "a"}, "option --columns needs a number from 1 to 255"},
        {{"-r", "--columns", "256", "a"}, "option --columns needs a number from 1 to 255"},
        {{"-r", "--columns=", "a"}, "option --columns needs a number from 1 to 255"},
        {{"-r", "--columns", "8x", "a"}, "option --columns needs a number from 1 to 255"},
        {{"-r", "--columns"}, "option --columns needs a number from 1 to 255"},
        {{"-r", "--rows", "10001", "a"}, "option --rows needs a number from 1 to 10000"},
        {{"-r", "--rows", "-5", "a"}, "option --rows needs a number from 1 to 10000"},
    };
    for (const auto& c : cases) {
        const RunResult r = Tintcode(c.args, dir);
        EXPECT_EQ(r.Status, 1) << c.message;
        EXPECT_EQ(r.Out, Dos(Banner + c.message + "\n\n" + Usage));
        EXPECT_EQ(r.Err, "");
    }
    // an option after the first name is a name; -- and - alone end the options
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"--"}, {"-u", "--"}, {"a", "b", "--", "-x"}, {"-", "a", "b"}}) {
        const RunResult r = Tintcode(args, dir);
        EXPECT_EQ(r.Status, 1);
        EXPECT_EQ(r.Out, Dos(Banner + "\n" + Usage));
    }
    EXPECT_EQ(Listing(dir.Path), std::vector<std::string>{"A.SCR"});
}

TEST(TintcodeCli, OptionsThatConvert) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"-u", "a"},
             {"--utf8", "a"},
             {"-r", "a"},
             {"--render", "--columns", "255", "--rows", "10000", "--ice", "a"},
             {"-r", "--columns=1", "--rows=1", "a"},
             {"-g", "a"},
             {"--glyphs", "-r", "a"},
             {"--", "a"},
             {"a", "-u"},  // options after the name
             {"a", "--render", "--columns", "80", "-g"},
             {"-r", "a", "--rows=30"},
         }) {
        TempDir dir;
        WriteFile(dir / "A.SCR", "text\r\n");
        const RunResult r = Tintcode(args, dir);
        EXPECT_EQ(r.Status, 0) << args[0];
        EXPECT_EQ(r.Out, Success("A.SCR", "A.BBS")) << args[0];
        EXPECT_EQ(Listing(dir.Path), (std::vector<std::string>{"A.BBS", "A.SCR"}));
    }
}

// Each way of converting, as the display file and the messages show it: a
// screen that fills row 3 and then goes back up to row 1.
TEST(TintcodeCli, EachOptionConvertsItsWay) {
    const std::string upAgain = "\x1b[3;1HABC\x1b[1;2HUP";
    const std::string Pictures = "this screen may draw control bytes as pictures: tintcode --glyphs keeps them\n";
    const struct {
        std::vector<std::string> args;
        std::string screen, display, notes;
    } cases[] = {
        {{"a"}, upAgain, "\r\n\r\nABCUP", "this screen moves the cursor in ways only tintcode --render follows\n"},
        {{"--render", "a"}, upAgain, " UP\r\n\r\nABC", "the cursor's last place (row 1, column 4) cannot be carried\n"},
        {{"-r", "--columns", "10", "a"}, "ABCDEFGHIJKL", "ABCDEFGHIJ\r\nKL", ""},
        {{"-r", "--ice", "a"}, "\x1b[104mX", "@97@X", ""},
        {{"-r", "a"}, "\x1b[104mX", "@17@X", ""},
        {{"--utf8", "a"}, "\xE2\x95\x90x", "\xCDx", ""},
        // control bytes drawn as pictures: kept with --glyphs, in both ways
        {{"a"}, "\xDB\x03\xDB", "\xDB@NOPAUSE@\xDB", Pictures},
        {{"-g", "a"}, "\xDB\x03\xDB", "\xDB\x03\xDB", ""},
        {{"-r", "a"}, "\xDB\x03\xDB", "\xDB@NOPAUSE@\xDB", Pictures},
        {{"--render", "--glyphs", "a"}, "\xDB\x03\xDB\x15", "\xDB\x03\xDB\x15", ""},
        {{"a"},
         "\x1b[44;97mA\x1b[24;47;90mB",
         "@1F@AB",
         "invalid parameter in ESC sequence: 2\nthis screen sets colours in ways only tintcode --render follows\n"},
        {{"-r", "a"}, "\x1b[44;97mA\x1b[24;47;90mB", "@1F@A@78@B", "invalid parameter in ESC sequence: 2\n"},
        {{"a"},
         "\xE2\x95\x90x",
         "\xE2\x95\x90x",
         "the screen looks like UTF-8; tintcode --utf8 converts it to CP437\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        WriteFile(dir / "A.SCR", c.screen);
        const RunResult r = Tintcode(c.args, dir);
        EXPECT_EQ(r.Status, 0) << c.args[0];
        EXPECT_EQ(r.Out, Dos(Banner + c.notes + "\nA.SCR successfully converted to A.BBS\n")) << c.args[0];
        EXPECT_EQ(ReadFile(dir / "A.BBS"), c.display) << c.args[0];
    }
}

TEST(TintcodeCli, NamesThatBeginWithADash) {
    const struct {
        std::vector<std::string> args;
        std::string src, dst, written;
    } cases[] = {
        {{"--", "-x"}, "-X.SCR", "-X.BBS", "-X.BBS"},
        {{"./-x"}, "./-X.SCR", "./-X.BBS", "-X.BBS"},
        {{"-u", "--", "-x", "-y"}, "-X.SCR", "-Y.BBS", "-Y.BBS"},
        {{"a", "--", "-x"}, "A.SCR", "-X.BBS", "-X.BBS"},  // -- ends the options after a name too
        {{"a", "--"}, "A.SCR", "A.BBS", "A.BBS"},
        {{"a", "--", "--"}, "A.SCR", "--.BBS", "--.BBS"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        WriteFile(dir / "-x.scr", "text\r\n");
        WriteFile(dir / "A.SCR", "text\r\n");
        const RunResult r = Tintcode(c.args, dir);
        EXPECT_EQ(r.Status, 0) << c.dst;
        EXPECT_EQ(r.Out, Success(c.src, c.dst));
        EXPECT_EQ(ReadFile(dir / c.written), "text\r\n") << c.dst;
    }
}

TEST(TintcodeCli, StandardInputAndOutput) {
    // warnings and all: every message leaves standard output to the display
    // text when that is where it goes
    const std::string screen = "\x1b[4mA\r\nB\r\n";
    const std::string warning = "invalid parameter in ESC sequence: 4\n";
    const std::string display = "A\r\nB\r\n";
    const struct {
        std::string script;
        std::string out, err;  // without the CR LF of messages
        std::string written;   // a file that gets the display text
    } cases[] = {
        {"exec \"$0\" - out < S.SCR", Banner + warning + "\n- successfully converted to OUT.BBS\n", "", "OUT.BBS"},
        {"exec \"$0\" - out.txt < S.SCR", Banner + warning + "\n- successfully converted to OUT.TXT\n", "", "OUT.TXT"},
        {"exec \"$0\" s - > GOT", "", Banner + warning + "\nS.SCR successfully converted to -\n", "GOT"},
        {"exec \"$0\" - - < S.SCR > GOT", "", Banner + warning + "\n- successfully converted to -\n", "GOT"},
        {"exec \"$0\" - < S.SCR > GOT", "", Banner + warning + "\n- successfully converted to -\n", "GOT"},
        {"exec \"$0\" -u -- - < S.SCR > GOT", "", Banner + warning + "\n- successfully converted to -\n", "GOT"},
        {"cat S.SCR | \"$0\" - - | cat > GOT", "", Banner + warning + "\n- successfully converted to -\n", "GOT"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        WriteFile(dir / "S.SCR", screen);
        const RunResult r = TintcodeShell(c.script, dir);
        EXPECT_EQ(r.Status, 0) << c.script;
        EXPECT_EQ(r.Out, Dos(c.out)) << c.script;
        EXPECT_EQ(r.Err, Dos(c.err)) << c.script;
        EXPECT_EQ(ReadFile(dir / c.written), display) << c.script;
        // - gets no extension and names no file
        EXPECT_EQ(Listing(dir.Path), (std::vector<std::string>{c.written, "S.SCR"})) << c.script;
    }
}

TEST(TintcodeCli, StandardStreamsThatAreTheOtherFile) {
    const struct {
        std::string script;
        bool toStdout;  // the messages go to standard error
    } cases[] = {
        {"exec \"$0\" a - >> A.SCR", true},     {"exec \"$0\" a - 1<> A.SCR", true},
        {"exec \"$0\" a - >> SAME.SCR", true},  {"exec \"$0\" - - < A.SCR >> A.SCR", true},
        {"exec \"$0\" - a.scr < A.SCR", false}, {"exec \"$0\" - same < A.SCR", false},
        {"exec \"$0\" - link < A.SCR", false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        WriteFile(dir / "A.SCR", "keep\r\n");
        fs::create_hard_link(dir / "A.SCR", dir / "SAME.SCR");
        fs::create_hard_link(dir / "A.SCR", dir / "SAME.BBS");
        fs::create_symlink("A.SCR", dir / "LINK.BBS");
        const RunResult r = TintcodeShell(c.script, dir);
        const std::string refused = Dos(Banner + "Error: Destination filename equal to Source filename\n");
        EXPECT_EQ(r.Status, 2) << c.script;
        EXPECT_EQ(c.toStdout ? r.Err : r.Out, refused) << c.script;
        EXPECT_EQ(c.toStdout ? r.Out : r.Err, "") << c.script;
        EXPECT_EQ(ReadFile(dir / "A.SCR"), "keep\r\n") << c.script;
        EXPECT_EQ(Listing(dir.Path), (std::vector<std::string>{"A.SCR", "LINK.BBS", "SAME.BBS", "SAME.SCR"}));
    }
    // a terminal or a pipe on both is no file to protect
    TempDir dir;
    const RunResult r = TintcodeShell("echo hi | exec \"$0\" - - 1<&0", dir);
    EXPECT_EQ(r.Status, 2);  // the pipe's reading end cannot be written
    EXPECT_EQ(r.Err, Dos(Banner + "error writing file -\nBad file descriptor\n"));
}

TEST(TintcodeCli, AReaderThatGoesAwayEndsTheRunQuietly) {
    TempDir dir;
    WriteFile(dir / "BIG.SCR", std::string(1 << 20, 'x'));
    int pipeFds[2];
    ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
    close(pipeFds[0]);
    const RunResult r = RunProgram(TINTCODE_PATH, {"big", "-"}, dir.Path, {.Stdout = pipeFds[1]});
    close(pipeFds[1]);
    EXPECT_EQ(r.Status, 128 + SIGPIPE);
    EXPECT_EQ(r.Err, Dos(Banner));
    EXPECT_EQ(Listing(dir.Path), std::vector<std::string>{"BIG.SCR"});

    // Ignored at the start (nohup, trap ''), SIGPIPE stays ignored: the
    // write fails and is said, as cat says it.
    ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
    close(pipeFds[0]);
    const RunResult ignored =
        RunProgram(TINTCODE_PATH, {"big", "-"}, dir.Path, {.Stdout = pipeFds[1], .IgnoreSigpipe = true});
    close(pipeFds[1]);
    EXPECT_EQ(ignored.Status, 2);
    EXPECT_EQ(ignored.Err, Dos(Banner + "error writing file -\nBroken pipe\n"));
    EXPECT_EQ(Listing(dir.Path), std::vector<std::string>{"BIG.SCR"});
}

TEST(TintcodeCli, NamesInMessagesCannotCommandTheTerminal) {
    TempDir dir;
    const struct {
        std::string name, shown;
    } cases[] = {
        {"x\x1b]0;OWNED\a\x1b[2J", "X?]0;OWNED??[2J.SCR"},
        {"a\xC2\x9B"
         "2J\x7F",
         "A?2J?.SCR"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9T\xC3\xA9.SCR"},  // other UTF-8 stays
    };
    for (const auto& c : cases) {
        const RunResult r = Tintcode({c.name}, dir);
        EXPECT_EQ(r.Status, 1);
        EXPECT_EQ(r.Out, Dos(Banner + "error opening file " + c.shown + "\nNo such file or directory\n")) << c.shown;
    }
}

// The display text on a terminal is for a person to read: the screen may
// not command the terminal through it, whatever the locale. A file, a pipe
// and --raw get it as it is.
TEST(TintcodeCli, TheDisplayTextOnATerminalIsGuarded) {
    TempDir dir;
    // a title in an 8-bit OSC, a question, a reset, ENQ and SO, C1 letters
    // of CP437, a colour, a character-set switch, an ESC at the very end
    const std::string screen =
        "\x9d"
        "0;T\a\x9b"
        "6n\x1b"
        "c\x05\x0e\x80\xcd\x1b[1;31mred\x1b(0x\r\nend\x1b";
    const std::string display =
        "\x9d"
        "0;T@BELL@\x9b"
        "6n\x1b"
        "c\x05\x0e\x80\xcd@0C@red\x1b(0x\r\nend\x1b";
    const std::string guarded = "?0;T@BELL@?6n^[c^E^N?\xcd@0C@red^[(0x\r\nend^[";
    WriteFile(dir / "C.ANS", screen);
    // long enough to pass the guard in several pieces
    std::string big, bigGuarded;
    for (int i = 0; big.size() < 1000000; ++i) {
        big += std::string(static_cast<std::size_t>(i % 53), 'x') +
               "\x9b"
               "c\x1b"
               "7";
        bigGuarded += std::string(static_cast<std::size_t>(i % 53), 'x') + "?c^[7";
    }
    WriteFile(dir / "BIG.ANS", big);
    const struct {
        std::vector<std::string> args;
        std::string locale, out;
    } cases[] = {
        {{"c.ans", "-"}, "LC_ALL=C", guarded},
        {{"c.ans", "-"}, "LC_ALL=C.UTF-8", guarded},
        {{"--", "c.ans", "-"}, "LC_ALL=C", guarded},
        {{"big.ans", "-"}, "LC_ALL=C", bigGuarded},
        // drawn: the sequences that draw nothing are gone, the bytes stay
        {{"-r", "c.ans", "-"}, "LC_ALL=C", "?0;T@BELL@?6n^E^N?\xcd@0C@redx\r\nend"},
        {{"--raw", "c.ans", "-"}, "LC_ALL=C", display},
        {{"--raw", "-r", "c.ans", "-"},
         "LC_ALL=C",
         "\x9d"
         "0;T@BELL@\x9b"
         "6n\x05\x0e\x80\xcd@0C@redx\r\nend"},
    };
    for (const auto& c : cases) {
        const RunResult r = RunOnTerminal(TINTCODE_PATH, c.args, dir.Path, {c.locale});
        EXPECT_EQ(r.Status, 0) << c.args[0] << " " << c.locale;
        EXPECT_TRUE(r.Out == c.out) << c.args[0] << " " << c.locale << ": " << r.Out.substr(0, 80);
    }
    // into a file or a pipe, from a terminal's run
    RunResult r = RunOnTerminal(TINTCODE_PATH, {"c.ans"}, dir.Path, {"LC_ALL=C"});
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(ReadFile(dir / "C.BBS"), display);
    r = RunProgram(TINTCODE_PATH, {"c.ans", "-"}, dir.Path);
    EXPECT_EQ(r.Out, display);
}

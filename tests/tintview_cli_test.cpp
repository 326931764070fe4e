// tintview as a sysop runs it: names, messages, exit statuses, output.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "run.h"

namespace fs = std::filesystem;

static RunResult Tintview(const std::vector<std::string>& args, const fs::path& dir) {
    return RunProgram(TINTVIEW_PATH, args, dir);
}

static const std::string Closing = "\nTINTVIEW v1.0\n";

TEST(TintviewCli, NoArgumentShowsUsage) {
    TempDir dir;
    const RunResult r = Tintview({}, dir.Path);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Out, Dos("\nTINTVIEW v1.0\n\nUsage: TINTVIEW SrcFile[.src]\n"
                         "Where: SrcFile = name of input file (default extension is BBS)\n"));
}

TEST(TintviewCli, NamesAndDefaultExtension) {
    TempDir dir;
    const fs::path run = dir / "run";
    for (const char* f : {"run/SCREEN.BBS", "run/SCREEN.TXT", "run/SCREEN.", "run/lower.bbs", "run/both.bbs",
                          "run/BOTH.BBS", "run/art.d/screen.bbs", "art/screen.bbs", "run/..\\ART\\SCREEN.BBS",
                          "run/.hidden.bbs", "run/ART", "run/Art/screen.bbs"}) {
        fs::create_directories((dir / f).parent_path());
        WriteFile(dir / f, f);
    }
    const struct {
        std::vector<std::string> args;
        std::string text;
    } cases[] = {
        {{"screen"}, "run/SCREEN.BBS"},
        {{"screen.txt"}, "run/SCREEN.TXT"},
        {{"screen."}, "run/SCREEN."},
        {{"LOWER"}, "run/lower.bbs"},
        {{"screen", "more", "args"}, "run/SCREEN.BBS"},
        // the spelling typed, then the upper-cased one
        {{"both"}, "run/BOTH.BBS"},
        {{"both.bbs"}, "run/both.bbs"},
        // only the last part of a path has an extension
        {{"art.d/screen"}, "run/art.d/screen.bbs"},
        {{"./screen"}, "run/SCREEN.BBS"},
        {{"../art/screen"}, "art/screen.bbs"},
        // backslashes end folder parts, unless the whole name is a file's
        {{"..\\art\\screen"}, "art/screen.bbs"},
        {{"..\\ART\\SCREEN"}, "run/..\\ART\\SCREEN.BBS"},
        {{".hidden"}, "run/.hidden.bbs"},
        // a folder part names only folders
        {{"art/screen"}, "run/Art/screen.bbs"},
    };
    for (const auto& c : cases) {
        const RunResult r = Tintview(c.args, run);
        EXPECT_EQ(r.Status, 0) << c.args[0];
        EXPECT_EQ(r.Out, Dos(c.text + Closing)) << c.args[0];
    }
}

TEST(TintviewCli, Failures) {
    TempDir dir;
    fs::create_symlink("/proc/self/mem", dir / "BAD.BBS");
    fs::create_directory(dir / "FOLDER.BBS");
    const struct {
        std::string arg;
        int status;
        std::string out;
    } cases[] = {
        {"nofile", 2, "error opening file NOFILE.BBS\n"},
        {"art.d/nofile", 2, "error opening file ART.D/NOFILE.BBS\n"},
        {"folder", 2, "error opening file FOLDER.BBS\n"},
        {"bad", 2, "error reading file BAD.BBS\n"},
    };
    for (const auto& c : cases) {
        const RunResult r = Tintview({c.arg}, dir.Path);
        EXPECT_EQ(r.Status, c.status) << c.arg;
        EXPECT_EQ(r.Out, Dos(c.out)) << c.arg;
    }
}

TEST(TintviewCli, ExpandsAndClosesWithItsNameLine) {
    const struct {
        std::string file, out;
    } cases[] = {
        {"", Closing},
        {"\x1A"
         "@07@hidden",
         Closing},
        {"@1F@Hi@CLS@\r\n", "\x1b[0;44;1;37mHi@CLS@\n" + Closing},
        {"no line feed", "no line feed" + Closing},
        {"100% %s %d%%\r\n", "100% %s %d%%\n" + Closing},
        {std::string("a\0@07@b\r\n", 9), std::string("a\0\x1b[0;40;37mb\n", 14) + Closing},
        {"a\rb@0\r7@\r\n", "ab\x1b[0;40;37m\n" + Closing},
        {std::string(100000, '@') + "07@\n", std::string(99999, '@') + "\x1b[0;40;37m\n" + Closing},
    };
    for (const auto& c : cases) {
        TempDir dir;
        WriteFile(dir / "X.BBS", c.file);
        const RunResult r = Tintview({"x"}, dir.Path);
        EXPECT_EQ(r.Status, 0);
        EXPECT_EQ(r.Out, Dos(c.out)) << c.file.substr(0, 30);
    }
}

TEST(TintviewCli, WriteFailureAndClosedPipe) {
    TempDir dir;
    WriteFile(dir / "X.BBS", std::string(1 << 20, 'x'));
    RunResult r = RunProgram("/bin/sh", {"-c", "exec \"$0\" x > /dev/full", TINTVIEW_PATH}, dir.Path);
    EXPECT_EQ(r.Status, 3);
    EXPECT_EQ(r.Err, "error writing standard output\n");

    // A closed pipe is a failed write too, but one that ends quietly. With
    // SIGPIPE ignored the program sees it as a write error, and must not
    // say so.
    int pipeFds[2];
    ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
    close(pipeFds[0]);
    r = RunProgram(TINTVIEW_PATH, {"x"}, dir.Path, {.Stdout = pipeFds[1], .IgnoreSigpipe = true});
    close(pipeFds[1]);
    EXPECT_EQ(r.Status, 3);
    EXPECT_EQ(r.Err, "");

    r = RunProgram("/bin/sh", {"-c", "\"$0\" x | head -c 10", TINTVIEW_PATH}, dir.Path);
    EXPECT_EQ(r.Out, "xxxxxxxxxx");
    EXPECT_EQ(r.Err, "");
}

TEST(TintviewCli, RefusesToWriteIntoItsOwnInput) {
    TempDir dir;
    WriteFile(dir / "G.BBS", "@1F@grow\r\n");
    fs::create_hard_link(dir / "G.BBS", dir / "SAME.BBS");
    for (const char* redirect : {">> G.BBS", "1<> G.BBS", ">> SAME.BBS"}) {
        const RunResult r =
            RunProgram("/bin/sh", {"-c", std::string("exec \"$0\" g ") + redirect, TINTVIEW_PATH}, dir.Path);
        EXPECT_EQ(r.Status, 2) << redirect;
        EXPECT_EQ(r.Err, "input file G.BBS is standard output\n") << redirect;
        EXPECT_EQ(ReadFile(dir / "G.BBS"), "@1F@grow\r\n") << redirect;
    }
    // appending to another file is what it is for
    WriteFile(dir / "OTHER.BBS", "other\r\n");
    const RunResult r = RunProgram("/bin/sh", {"-c", "exec \"$0\" g >> OTHER.BBS", TINTVIEW_PATH}, dir.Path);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(ReadFile(dir / "OTHER.BBS"), "other\r\n" + Dos("\x1b[0;44;1;37mgrow\n" + Closing));
}

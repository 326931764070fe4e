// tintview as a sysop runs it: names, messages, exit statuses, output.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include "run.h"
#include "terminal.h"
#include "tint_version.h"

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
        {"nofile", 2, "error opening file NOFILE.BBS\nNo such file or directory\n"},
        {"art.d/nofile", 2, "error opening file ART.D/NOFILE.BBS\nNo such file or directory\n"},
        {"folder", 2, "error opening file FOLDER.BBS\nIs a directory\n"},
        {"bad", 2, "error reading file BAD.BBS\nInput/output error\n"},
        {"x\x1b]0;OWNED\a\x9b", 2, "error opening file X?]0;OWNED??.BBS\nNo such file or directory\n"},
        {"a\u202egpj.bbs", 2, "error opening file A?GPJ.BBS\nNo such file or directory\n"},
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
    EXPECT_EQ(r.Err, "error writing standard output\nNo space left on device\n");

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

static const std::string Usage =
    "Usage: TINTVIEW SrcFile[.src]\n"
    "Where: SrcFile = name of input file (default extension is BBS)\n";

static RunResult TintviewShell(const std::string& script, const fs::path& dir) {
    return RunProgram("/bin/sh", {"-c", script, TINTVIEW_PATH}, dir);
}

TEST(TintviewCli, HelpAndVersion) {
    TempDir dir;
    WriteFile(dir / "X.BBS", "x");
    for (const auto& args : std::vector<std::vector<std::string>>{{"--help"}, {"-h", "x"}, {"--raw", "-h", "-q"}}) {
        const RunResult r = Tintview(args, dir.Path);
        EXPECT_EQ(r.Status, 0);
        EXPECT_EQ(r.Err, "");
        EXPECT_EQ(r.Out.substr(0, Usage.size()), Usage);
        EXPECT_EQ(r.Out.find('\r'), std::string::npos);
        for (const char* form :
             {"\nForms: tintview [OPTION]... SRC\n", "\n       tintview --html [OPTION]... FILE...\n",
              "\n       tintview --caller [OPTION]... SRC\n"})
            EXPECT_NE(r.Out.find(form), std::string::npos) << form;
        for (const char* option : {"-u, --utf8 ", "--cp437 ", "--raw ", "-s, --screen ", "--ice ", "--html ",
                                   "--title TEXT ", "--columns N ", "-c, --caller ", "--no-wait ", "--set NAME=VALUE ",
                                   "--values FILE ", "--baud N ", "-h, --help ", "-V, --version ", "-- "})
            EXPECT_NE(r.Out.find(std::string(" ") + option), std::string::npos) << option;
    }
    for (const auto& args : std::vector<std::vector<std::string>>{{"--version"}, {"-V", "x"}, {"-u", "-V"}}) {
        const RunResult r = Tintview(args, dir.Path);
        EXPECT_EQ(r.Status, 0);
        EXPECT_EQ(r.Out, "tintview " TINT_VERSION "\n");
        EXPECT_EQ(r.Err, "");
    }
}

TEST(TintviewCli, UnknownOptionsAndNoName) {
    TempDir dir;
    WriteFile(dir / "X.BBS", "x");
    const struct {
        std::vector<std::string> args;
        std::string message;  // before the usage
    } cases[] = {
        {{"-x", "x"}, "unknown option -x\n"},
        {{"x", "--bogus"}, "unknown option --bogus\n"},  // an option after a name is an option
        {{"--utf", "x"}, "unknown option --utf\n"},
        {{"-uV", "x"}, "unknown option -uV\n"},
        {{"--raw=1", "x"}, "unknown option --raw=1\n"},
        {{"--cp437", "-\x1b]0;T\a\xC2\x85", "x"}, "unknown option -?]0;T??\n"},
        {{"--"}, ""},
        {{"-u", "--raw", "--cp437"}, ""},
    };
    for (const auto& c : cases) {
        const RunResult r = Tintview(c.args, dir.Path);
        EXPECT_EQ(r.Status, 1) << c.message;
        EXPECT_EQ(r.Out, Dos(c.message + Closing + "\n" + Usage)) << c.message;
        EXPECT_EQ(r.Err, "");
    }
}

TEST(TintviewCli, NamesThatBeginWithADashAndStandardInput) {
    TempDir dir;
    WriteFile(dir / "-X.BBS", "dash file\r\n");
    WriteFile(dir / "-.BBS", "not standard input\r\n");
    WriteFile(dir / "IN.BBS", "@1F@standard input\r\n");
    const std::string fromStdin = Dos("\x1b[0;44;1;37mstandard input\n" + Closing);
    const struct {
        std::string script, out;
    } cases[] = {
        {"exec \"$0\" -- -x", Dos("dash file\n" + Closing)},
        {"exec \"$0\" ./-x", Dos("dash file\n" + Closing)},
        {"exec \"$0\" --raw -- -x more", Dos("dash file\n" + Closing)},
        {"exec \"$0\" ./-x --raw --cp437", Dos("dash file\n" + Closing)},  // options after the name
        {"exec \"$0\" - --cp437 < IN.BBS", fromStdin},
        {"exec \"$0\" - < IN.BBS", fromStdin},
        {"exec \"$0\" -u --raw --cp437 -- - < IN.BBS", fromStdin},
        {"cat IN.BBS | \"$0\" -", fromStdin},
        {"exec \"$0\" - < /dev/null", Dos(Closing)},
    };
    for (const auto& c : cases) {
        const RunResult r = TintviewShell(c.script, dir.Path);
        EXPECT_EQ(r.Status, 0) << c.script;
        EXPECT_EQ(r.Out, c.out) << c.script;
        EXPECT_EQ(r.Err, "") << c.script;
    }
    // its own input, through standard input
    const RunResult r = TintviewShell("exec \"$0\" - < IN.BBS >> IN.BBS", dir.Path);
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(r.Err, "input file - is standard output\n");
    EXPECT_EQ(ReadFile(dir / "IN.BBS"), "@1F@standard input\r\n");
}

// A display file with box lines, glyphs of control bytes, a colour code, a
// title string, a clear and a question to the terminal.
static const std::string Tricky = "\xC9\xCD\x01\x05@1F@A\x1b]0;OWNED\a\x1b[2J\x1b[6n\r\n";
static const std::string TrickyRaw = Dos("\xC9\xCD\x01\x05\x1b[0;44;1;37mA\x1b]0;OWNED\a\x1b[2J\x1b[6n\n" + Closing);
static const std::string TrickyUtf8 = Dos("╔═☺♣\x1b[0;44;1;37mA\x1b]0;OWNED•\x1b[2J\x1b[6n\n" + Closing);

// --screen writes what the view writes, byte for byte, up to its closing
// line, and nothing of that line: in a pipe, on a terminal (guarded, the
// colours reset) and with the other options.
TEST(TintviewCli, ScreenAloneHasNoClosingLine) {
    TempDir dir;
    WriteFile(dir / "T.BBS", Tricky);
    WriteFile(dir / "E.BBS", "");
    WriteFile(dir / "N.BBS", "@1F@no line feed");
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"-s", "t"}, TrickyRaw.substr(0, TrickyRaw.size() - Dos(Closing).size())},
        {{"--screen", "t"}, TrickyRaw.substr(0, TrickyRaw.size() - Dos(Closing).size())},
        {{"--utf8", "-s", "t"}, TrickyUtf8.substr(0, TrickyUtf8.size() - Dos(Closing).size())},
        {{"-s", "--ice", "n"}, "\x1b[0;44;1;37mno line feed"},
        {{"-s", "e"}, ""},
    };
    for (const auto& c : cases) {
        const RunResult r = Tintview(c.args, dir.Path);
        EXPECT_EQ(r.Status, 0) << c.args[0];
        EXPECT_EQ(r.Out, c.out) << c.args[0];
        EXPECT_EQ(r.Err, "");
    }
    const RunResult term = RunOnTerminal(TINTVIEW_PATH, {"-s", "t"}, dir.Path, {"LC_ALL=C"});
    EXPECT_EQ(term.Out, Dos("\xC9\xCD\x01^E\x1b[0;44;1;37mA\x1b[2J^[[6n\n\x1b[0m"));
    // a page has no screen alone
    const RunResult page = Tintview({"--html", "-s", "t"}, dir.Path);
    EXPECT_EQ(page.Status, 1);
    EXPECT_EQ(page.Out, "");
    EXPECT_TRUE(page.Err.starts_with("--html writes a page: it goes with no --utf8, --cp437, --raw or --screen\n"));
}

TEST(TintviewCli, IntoAPipeBytesGoAsTheyAre) {
    TempDir dir;
    WriteFile(dir / "T.BBS", Tricky);
    const struct {
        std::string options, out;
    } cases[] = {
        {"", TrickyRaw},           {"--raw", TrickyRaw},         {"--cp437", TrickyRaw},
        {"-u --cp437", TrickyRaw},  // the last one counts
        {"-u", TrickyUtf8},        {"--utf8 --raw", TrickyUtf8}, {"--cp437 --utf8", TrickyUtf8},
    };
    for (const auto& c : cases) {
        // a UTF-8 locale makes no difference off a terminal
        const RunResult r = TintviewShell("LC_ALL=C.UTF-8 exec \"$0\" " + c.options + " t | cat", dir.Path);
        EXPECT_EQ(r.Status, 0) << c.options;
        EXPECT_EQ(r.Out, c.out) << c.options;
    }
}

TEST(TintviewCli, OnATerminal) {
    TempDir dir;
    WriteFile(dir / "T.BBS", Tricky);
    // the title is dropped, the question shown, ENQ shown or drawn, and the
    // colours reset before the closing line
    const std::string guardedUtf8 = Dos("╔═☺♣\x1b[0;44;1;37mA\x1b[2J^[[6n\n\x1b[0m" + Closing);
    const std::string guardedCp437 = Dos("\xC9\xCD\x01^E\x1b[0;44;1;37mA\x1b[2J^[[6n\n\x1b[0m" + Closing);
    const struct {
        std::string locale;
        std::vector<std::string> options;
        std::string out;
    } cases[] = {
        {"LC_ALL=C.UTF-8", {}, guardedUtf8},
        {"LANG=C.UTF-8", {}, guardedUtf8},
        {"LC_CTYPE=C.UTF-8", {}, guardedUtf8},
        {"LC_ALL=C", {}, guardedCp437},
        {"LC_ALL=POSIX", {}, guardedCp437},
        {"LC_ALL=C", {"-u"}, guardedUtf8},
        {"LC_ALL=C.UTF-8", {"--cp437"}, guardedCp437},
        {"LC_ALL=C.UTF-8", {"--raw"}, TrickyUtf8},
        {"LC_ALL=C", {"--raw"}, TrickyRaw},
        {"LC_ALL=C.UTF-8", {"--cp437", "--raw"}, TrickyRaw},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.options;
        args.emplace_back("t");
        const RunResult r = RunOnTerminal(TINTVIEW_PATH, args, dir.Path, {c.locale});
        EXPECT_EQ(r.Status, 0) << c.locale << " " << args[0];
        EXPECT_EQ(r.Out, c.out) << c.locale << " " << args[0];
        EXPECT_EQ(r.Err, "");
    }
}

TEST(TintviewCli, ALargeFileOnATerminalArrivesWhole) {
    // sequences and strings cut by the reader's blocks, at every offset
    std::string file, want;
    for (int i = 0; file.size() < 600000; ++i) {
        file +=
            std::string(static_cast<std::size_t>(i % 37), 'x') + "\x1b[" + std::to_string(i % 100) + "m\x1b]0;t\a\xCD";
        // the font changes 10-19 are shown
        want += std::string(static_cast<std::size_t>(i % 37), 'x') + (i % 100 / 10 == 1 ? "^[[" : "\x1b[") +
                std::to_string(i % 100) + "m═";
    }
    TempDir dir;
    WriteFile(dir / "BIG.BBS", file);
    const RunResult r = RunOnTerminal(TINTVIEW_PATH, {"big"}, dir.Path, {"LC_ALL=C.UTF-8"});
    EXPECT_EQ(r.Status, 0);
    EXPECT_TRUE(r.Out == want + "\x1b[0m" + Dos(Closing)) << "not the filtered text";
}

// Bytes 0x80-0x9F, which a terminal of 8-bit controls obeys: a title, a
// question, a control string, a hidden cursor.
TEST(TintviewCli, EightBitControlsOnATerminal) {
    TempDir dir;
    WriteFile(dir / "C.BBS",
              "\x9d"
              "0;PWNED\a\x9b"
              "6n\x9b"
              "c\x90$q\"p\x9c\x9b?25l\x80\x81\x9c\xa0\r\n");
    const std::string raw =
        "\x9d"
        "0;PWNED\a\x9b"
        "6n\x9b"
        "c\x90$q\"p\x9c\x9b?25l\x80\x81\x9c\xa0\n";
    const struct {
        std::string locale;
        std::vector<std::string> options;
        std::string out;
    } cases[] = {
        // a locale that is not UTF-8 says nothing of the terminal: all are held back
        {"LC_ALL=C", {}, Dos("?0;PWNED\a?6n?c?$q\"p???25l???\xa0\n\x1b[0m" + Closing)},
        // a CP437 terminal shows 0x80, 0x81 and 0x9C as letters
        {"LC_ALL=C", {"--cp437"}, Dos("?0;PWNED\a?6n?c?$q\"p\x9c??25l\x80\x81\x9c\xa0\n\x1b[0m" + Closing)},
        {"LC_ALL=C.UTF-8", {"-u", "--cp437"}, Dos("?0;PWNED\a?6n?c?$q\"p\x9c??25l\x80\x81\x9c\xa0\n\x1b[0m" + Closing)},
        {"LC_ALL=C", {"--raw"}, Dos(raw + Closing)},
        {"LC_ALL=C", {"--cp437", "--raw"}, Dos(raw + Closing)},
        {"LC_ALL=C.UTF-8", {}, Dos("¥0;PWNED•¢6n¢cÉ$q\"p£¢?25lÇü£á\n\x1b[0m" + Closing)},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.options;
        args.emplace_back("c");
        const RunResult r = RunOnTerminal(TINTVIEW_PATH, args, dir.Path, {c.locale});
        EXPECT_EQ(r.Status, 0) << c.locale << " " << args[0];
        EXPECT_EQ(r.Out, c.out) << c.locale << " " << args[0];
    }
}

// A file that ends in conceal or black on black leaves the terminal in its
// own colours, however the view ends; a pipe gets no reset.
TEST(TintviewCli, TheTerminalKeepsItsColours) {
    TempDir dir;
    WriteFile(dir / "DARK.BBS", "@00@\x1b[8mhidden");
    fs::create_symlink("/proc/self/mem", dir / "BAD.BBS");
    RunResult r = RunOnTerminal(TINTVIEW_PATH, {"dark"}, dir.Path, {"LC_ALL=C"});
    EXPECT_EQ(r.Out, Dos("\x1b[0;40;30m\x1b[8mhidden\x1b[0m" + Closing));
    r = RunOnTerminal(TINTVIEW_PATH, {"--raw", "dark"}, dir.Path, {"LC_ALL=C"});
    EXPECT_EQ(r.Out, Dos("\x1b[0;40;30m\x1b[8mhidden" + Closing));
    r = Tintview({"dark"}, dir.Path);
    EXPECT_EQ(r.Out, Dos("\x1b[0;40;30m\x1b[8mhidden" + Closing));
    r = RunOnTerminal(TINTVIEW_PATH, {"bad"}, dir.Path, {"LC_ALL=C"});
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(r.Out, Dos("\x1b[0merror reading file BAD.BBS\nInput/output error\n"));

    // Stopped by a signal while it waits for more of a FIFO: some of the
    // text is out, the rest lost, and the reset follows it. (A shell's
    // background job starts with SIGINT ignored, so these are others.)
    const struct {
        const char* sig;
        const char* status;  // as the shell sees it: 128 and the signal's number
    } signals[] = {{"TERM", "143\n"}, {"HUP", "129\n"}, {"USR1", "138\n"}};
    for (const auto& [sig, status] : signals) {
        // The writer is done once tintview has read all but what the FIFO
        // holds: more than a block of it.
        const std::string script = std::string("mkfifo p; \"$0\" - < p & v=$!; exec 3> p; printf @1F@ >&3; ") +
                                   "head -c 200000 /dev/zero | tr '\\0' x >&3; sleep 0.2; kill -" + sig +
                                   " $v; wait $v 2> /dev/null; echo $? >&2; rm p";
        r = RunOnTerminal("/bin/sh", {"-c", script, TINTVIEW_PATH}, dir.Path, {"LC_ALL=C"});
        EXPECT_EQ(r.Out.substr(0, 14), "\x1b[0;44;1;37mxx") << sig;
        EXPECT_TRUE(r.Out.ends_with("xx\x1b[0m"))
            << sig << ": " << r.Out.substr(r.Out.size() - std::min<std::size_t>(r.Out.size(), 20));
        EXPECT_GT(r.Out.size(), std::size_t{1} << 16) << sig;  // a block was written
        EXPECT_EQ(r.Err, status) << sig;                       // it died of the signal
    }
}

// --ice on every way out: the blink bit is the bright background.
TEST(TintviewCli, IceColours) {
    TempDir dir;
    WriteFile(dir / "ICE.BBS", "@9F@x\r\n");
    const std::string ice = "\x1b[0;104;1;37mx\n";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--ice", "ice"}, {"--ice", "--raw", "--utf8", "ice"}, {"--cp437", "--ice", "ice"}}) {
        const RunResult r = Tintview(args, dir.Path);
        EXPECT_EQ(r.Status, 0);
        EXPECT_EQ(r.Out, Dos(ice + Closing)) << args[1];
    }
    EXPECT_EQ(Tintview({"ice"}, dir.Path).Out, Dos("\x1b[0;5;44;1;37mx\n" + Closing));
}

// --html: one page of every file named, messages on standard error only.
TEST(TintviewCli, HtmlPage) {
    TempDir dir;
    WriteFile(dir / "ONE.BBS", "@1F@one\r\n");
    WriteFile(dir / "TWO.BBS",
              "two\x1a"
              "after the end");
    WriteFile(dir / "IN.BBS", "@4E@piped");
    // the files in order, the missing one left out and said
    RunResult r = TintviewShell("exec \"$0\" --html one nofile two - < IN.BBS", dir.Path);
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(r.Err, "error opening file NOFILE.BBS\nNo such file or directory\n");
    EXPECT_TRUE(r.Out.starts_with("<!DOCTYPE html>\n")) << r.Out;
    EXPECT_TRUE(r.Out.ends_with("</html>\n"));
    // the options after the names: the same page
    const RunResult after = TintviewShell("exec \"$0\" one nofile two - --html < IN.BBS", dir.Path);
    EXPECT_EQ(after.Status, r.Status);
    EXPECT_EQ(after.Out, r.Out);
    EXPECT_NE(r.Out.find("<title>ONE.BBS</title>"), std::string::npos);
    const std::size_t one =
        r.Out.find("<section id=\"ONE.BBS\">\n<h2>ONE.BBS</h2>\n<pre>\n<span class=\"fF b1\">one</span>\n</pre>");
    const std::size_t two = r.Out.find("<section id=\"TWO.BBS\">\n<h2>TWO.BBS</h2>\n<pre>\ntwo</pre>");
    const std::size_t in = r.Out.find("<h2>standard input</h2>\n<pre>\n<span class=\"fE b4\">piped</span></pre>");
    EXPECT_TRUE(one != std::string::npos && two > one && in > two && in != std::string::npos) << r.Out;
    EXPECT_EQ(r.Out.find("NOFILE"), std::string::npos);
    EXPECT_EQ(r.Out.find("TINTVIEW v1.0"), std::string::npos);
    EXPECT_EQ(r.Out.find('\r'), std::string::npos);

    // the title, escaped; two files of one name get ids of their own; --ice
    r = Tintview({"--html", "--ice", "--title", "My <board>", "one", "ONE.BBS"}, dir.Path);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Err, "");
    EXPECT_NE(r.Out.find("<title>My &lt;board&gt;</title>"), std::string::npos);
    EXPECT_NE(r.Out.find("<section id=\"ONE.BBS-2\">"), std::string::npos);
    EXPECT_NE(r.Out.find(".bF{background:#FFF}"), std::string::npos);

    // each id is the first of ID, ID-2, ID-3... that no file before took,
    // a file's own name among them
    WriteFile(dir / "ONE.BBS-2", "x\r\n");
    WriteFile(dir / "!one.bbs", "x\r\n");
    r = Tintview({"--html", "one", "ONE.BBS-2", "one", "!one.bbs", "ONE.BBS-2", "one"}, dir.Path);
    EXPECT_EQ(r.Err, "");
    std::vector<std::string> ids;
    for (std::size_t at = 0; (at = r.Out.find("<section id=\"", at)) != std::string::npos;) {
        at += 13;
        ids.push_back(r.Out.substr(at, r.Out.find('"', at) - at));
    }
    EXPECT_EQ(ids,
              (std::vector<std::string>{"ONE.BBS", "ONE.BBS-2", "ONE.BBS-3", "ONE.BBS-4", "ONE.BBS-2-2", "ONE.BBS-5"}));

    // usage errors, on standard error
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--html", "--utf8", "one"},
                                                 {"--html", "--cp437", "one"},
                                                 {"--raw", "--html", "one"},
                                                 {"--html"},
                                                 {"--html", "--bogus", "one"}}) {
        r = Tintview(args, dir.Path);
        EXPECT_EQ(r.Status, 1) << args.back();
        EXPECT_EQ(r.Out, "") << args.back();
        EXPECT_NE(r.Err.find("Usage: TINTVIEW"), std::string::npos) << args.back();
    }
    // an option that wants a text says so
    r = Tintview({"--html", "--title"}, dir.Path);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err.substr(0, r.Err.find('\n') + 1), "option --title needs a text after it\n");
}

// The page's screens are 80 columns wide, or --columns N: a row longer
// wraps there. --columns wants a number from 1 to 255, and --html.
TEST(TintviewCli, HtmlPageColumns) {
    TempDir dir;
    WriteFile(dir / "WIDE.BBS", std::string(100, 'x') + "\r\n");
    const struct {
        std::vector<std::string> args;
        std::string screen;
    } cases[] = {
        {{"--html", "wide"}, std::string(80, 'x') + "\n" + std::string(20, 'x') + "\n"},
        {{"--html", "--columns", "100", "wide"}, std::string(100, 'x') + "\n\n"},
        {{"--columns=132", "wide", "--html"}, std::string(100, 'x') + "\n"},
        {{"--html", "--columns", "040", "wide"},
         std::string(40, 'x') + "\n" + std::string(40, 'x') + "\n" + std::string(20, 'x') + "\n"},
    };
    for (const auto& c : cases) {
        const RunResult r = Tintview(c.args, dir.Path);
        EXPECT_EQ(r.Status, 0) << c.args[1];
        EXPECT_NE(r.Out.find("<pre>\n" + c.screen + "</pre>"), std::string::npos) << c.args[1] << "\n" << r.Out;
    }
    for (const char* bad : {"0", "256", "80x", "", "-1", "99999999999"}) {
        const RunResult r = Tintview({"--html", "--columns", bad, "wide"}, dir.Path);
        EXPECT_EQ(r.Status, 1) << bad;
        EXPECT_EQ(r.Out, "") << bad;
        EXPECT_TRUE(r.Err.starts_with("option --columns needs a number from 1 to 255\nUsage: TINTVIEW")) << r.Err;
    }
    const RunResult r = Tintview({"--columns", "80", "wide"}, dir.Path);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Out, Dos("--columns goes with --html\n" + Closing + "\n" + Usage));
}

// --caller: the board's tokens act, values fill tokens, no closing line.
static const std::string Prompt =
    "\x1b"
    "7\x1b[0;40;37m-- press a key --";
static const std::string Erase =
    "\x1b"
    "8\x1b[0;40;37m                 \x1b"
    "8";

TEST(TintviewCli, CallerIntoAPipe) {
    TempDir dir;
    WriteFile(dir / "W.BBS", "@CLS@@1F@Hi @USER@ of @BBS@@BELL@\r\n@PAUSE@@TIME@\r\n");
    WriteFile(dir / "VALUES.TXT",
              "# the board\r\nBBS=The \x8e"
              "ther\r\nUSER=not this one\r\n");
    WriteFile(dir / "UTF8.TXT", "BBS=The \xc3\x84ther\n");
    const std::string blue = "\x1b[0;44;1;37m";
    const struct {
        std::string options, out;
    } cases[] = {
        {"--caller --set USER='Joe @07@\x1b[2J'",
         "\x1b[2J\x1b[H" + blue + "Hi Joe @07@?[2J of @BBS@\a\r\n" + Prompt + Erase + "@TIME@\r\n"},
        {"-c --no-wait --values VALUES.TXT --set USER=Joe", "\x1b[2J\x1b[H" + blue +
                                                                "Hi Joe of The \x8e"
                                                                "ther\a\r\n" +
                                                                Prompt + Erase + "@TIME@\r\n"},
        {"-c -u --set USER=Joe --values UTF8.TXT",
         "\x1b[2J\x1b[H" + blue + "Hi Joe of The Äther\a\r\n" + Prompt + Erase + "@TIME@\r\n"},
        // a value's characters that draw nothing or turn the text around
        {"-c -u --set USER=\"$(printf 'a\\342\\200\\256b\\342\\200\\215c')\"",
         "\x1b[2J\x1b[H" + blue + "Hi a?b?c of @BBS@\a\r\n" + Prompt + Erase + "@TIME@\r\n"},
        // without --caller the tokens are text and the closing line follows;
        // paced, the plain view is the same bytes
        {"--baud 115200", "@CLS@" + blue + "Hi @USER@ of @BBS@@BELL@\r\n@PAUSE@@TIME@\r\n" + Dos(Closing)},
        {"--set USER=Joe --baud 0", "@CLS@" + blue + "Hi Joe of @BBS@@BELL@\r\n@PAUSE@@TIME@\r\n" + Dos(Closing)},
    };
    for (const auto& c : cases) {
        const RunResult r = TintviewShell("exec \"$0\" " + c.options + " w < /dev/null | cat", dir.Path);
        EXPECT_EQ(r.Status, 0) << c.options;
        EXPECT_EQ(r.Out, c.out) << c.options;
        EXPECT_EQ(r.Err, "") << c.options;
    }
    // --set with --html: the value in the page
    RunResult r = Tintview({"--html", "--set", "USER=<Joe>", "--values", "UTF8.TXT", "w"}, dir.Path);
    EXPECT_EQ(r.Status, 0);
    EXPECT_NE(r.Out.find("Hi &lt;Joe&gt; of The Äther"), std::string::npos) << r.Out;
    // --values -: the values from standard input, for the view and the page
    r = TintviewShell("printf 'USER=Joe\\n' | exec \"$0\" -c --values - w | cat", dir.Path);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Out, "\x1b[2J\x1b[H" + blue + "Hi Joe of @BBS@\a\r\n" + Prompt + Erase + "@TIME@\r\n");
    r = TintviewShell("printf 'USER=<Joe>\\n' | exec \"$0\" --html --values - w", dir.Path);
    EXPECT_EQ(r.Status, 0);
    EXPECT_NE(r.Out.find("Hi &lt;Joe&gt; of </span>"), std::string::npos) << r.Out;
}

TEST(TintviewCli, CallerUsageErrors) {
    TempDir dir;
    WriteFile(dir / "X.BBS", "x");
    WriteFile(dir / "BAD.TXT", "# fine\nUSER=Joe\n\nuser=joe\n");
    WriteFile(dir / "ACTS.TXT", "CLS=x\n");
    WriteFile(dir / "SPACED.TXT", "USER = Joe\n");
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--set", "usr=x", "x"}, "--set: a token's name is three to seven capital letters, not usr\n"},
        {{"--set", "TOOLONGX=x", "x"}, "--set: a token's name is three to seven capital letters, not TOOLONGX\n"},
        {{"--set", "USER", "x"}, "--set: a value is set as NAME=VALUE, not USER\n"},
        {{"--caller", "--set", "BELL=x", "x"}, "--set: @BELL@ is acted on by --caller: it takes no value\n"},
        {{"--values", "BAD.TXT", "x"}, "BAD.TXT:4: a token's name is three to seven capital letters, not user\n"},
        {{"--values", "ACTS.TXT", "x"}, "ACTS.TXT:1: @CLS@ is acted on by --caller: it takes no value\n"},
        {{"--set", "=x", "x"},
         "--set: a token's name is three to seven capital letters, and the name before the = is empty\n"},
        {{"--values", "SPACED.TXT", "x"},
         "SPACED.TXT:1: a token's name is three to seven capital letters, not \"USER \" (no spaces around the =)\n"},
        {{"--set", "MY NAME=x", "x"}, "--set: a token's name is three to seven capital letters, not \"MY NAME\"\n"},
        {{"--values", "-", "-"}, "--values - and the display file cannot both be standard input\n"},
        {{"--baud", "299", "x"}, "--baud takes 0 or a rate of 300 to 115200, not 299\n"},
        {{"--baud", "115201", "x"}, "--baud takes 0 or a rate of 300 to 115200, not 115201\n"},
        {{"--baud", "2400x", "x"}, "--baud takes 0 or a rate of 300 to 115200, not 2400x\n"},
        {{"--baud", "", "x"}, "--baud takes 0 or a rate of 300 to 115200, not an empty value\n"},
    };
    for (const auto& c : cases) {
        const RunResult r = Tintview(c.args, dir.Path);
        EXPECT_EQ(r.Status, 1) << c.message;
        EXPECT_EQ(r.Out, Dos(c.message + Closing + "\n" + Usage)) << c.message;
    }
    // a values file that is not there is a file error
    RunResult r = Tintview({"--values", "NONE.TXT", "x"}, dir.Path);
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(r.Out, Dos("error opening file NONE.TXT\nNo such file or directory\n"));
    // with --html, on standard error
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--html", "--caller", "x"},
                                                 {"--baud", "2400", "--html", "x"},
                                                 {"--html", "--baud", "0", "x"},
                                                 {"--html", "--no-wait", "x"}}) {
        r = Tintview(args, dir.Path);
        EXPECT_EQ(r.Status, 1) << args[1];
        EXPECT_EQ(r.Out, "") << args[1];
        EXPECT_TRUE(
            r.Err.starts_with("--caller, --baud and --no-wait show a screen: they go with no --html\nUsage: TINTVIEW"))
            << r.Err;
    }
    r = Tintview({"--html", "--values", "BAD.TXT", "x"}, dir.Path);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Out, "");
    EXPECT_TRUE(r.Err.starts_with("BAD.TXT:4: ")) << r.Err;
}

// The terminal's mode as the tests compare it.
static bool SameMode(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] &&
           a.c_cc[VTIME] == b.c_cc[VTIME];
}

// @PAUSE@ waits for a key read from the terminal itself, in a mode of one
// key at a time, unseen, with Ctrl-C still an interrupt; however the run
// ends, the terminal is left in its own mode.
TEST(TintviewCli, PauseWaitsForAKeyOnTheTerminal) {
    TempDir dir;
    WriteFile(dir / "P.BBS", "@1F@before@PAUSE@after\r\n");
    enum class End { Key, CtrlC, Term, ContThenKey };
    const struct {
        End how;
        int status;
        std::string tail;  // what follows the prompt
    } cases[] = {
        {End::Key, 0, Erase + "after\r\n\x1b[0m"},
        {End::CtrlC, 128 + SIGINT, "\x1b[0m"},
        {End::Term, 128 + SIGTERM, "\x1b[0m"},
        {End::ContThenKey, 0, Erase + "after\r\n\x1b[0m"},
    };
    for (const auto& c : cases) {
        const int row = static_cast<int>(c.how);
        TerminalRun run = StartOnTerminal(TINTVIEW_PATH, {"--caller", "p"}, dir.Path, {"LC_ALL=C"});
        ASSERT_GE(run.Pid, 0);
        const termios before = run.Mode;
        ASSERT_TRUE(ReadUntil(run, Prompt)) << row << ": " << run.Out;
        // waiting: one key at a time, unseen, signals kept
        termios waiting{};
        ASSERT_EQ(tcgetattr(run.Master, &waiting), 0);
        EXPECT_EQ(waiting.c_lflag & (ICANON | ECHO | ISIG), tcflag_t{ISIG}) << row;
        // A view that did not wait would go on to the rest without sleeping.
        ASSERT_TRUE(ReadUntilAsleep(run)) << row << ": " << run.Out;
        EXPECT_EQ(run.Out.find("after"), std::string::npos) << row << ": it did not wait";
        switch (c.how) {
        case End::Key: EXPECT_EQ(write(run.Master, "k", 1), 1); break;
        case End::CtrlC: EXPECT_EQ(write(run.Master, "\x03", 1), 1); break;
        case End::Term: kill(run.Pid, SIGTERM); break;
        case End::ContThenKey: {
            // the mode is set again when the view goes on
            ASSERT_EQ(tcsetattr(run.Master, TCSANOW, &before), 0);
            kill(run.Pid, SIGCONT);
            termios again{};
            EXPECT_TRUE(WaitForMode(run, ICANON | ECHO, 0, again)) << "not set again on SIGCONT";
            EXPECT_EQ(write(run.Master, "\n", 1), 1);  // a key, and a whole line if it were not
            break;
        }
        }
        termios after{};
        const RunResult r = FinishOnTerminal(run, nullptr, &after);
        EXPECT_EQ(r.Status, c.status) << row;
        EXPECT_EQ(r.Out, "\x1b[0;44;1;37mbefore" + Prompt + c.tail) << row;
        EXPECT_TRUE(SameMode(after, before)) << row << ": the mode is not restored";
    }
}

// --baud on a terminal: everything arrives, no faster than the line, with
// the program asleep between bursts. The CPU time is compared with the
// wall time, never a wall time with a limit: the machine may be busy.
TEST(TintviewCli, PacedOnATerminal) {
    TempDir dir;
    std::string file, want;
    for (int i = 0; file.size() < 20000; ++i) {
        file += "@1F@" + std::to_string(i) + " \xdb\xdb\xdb\r\n";
        want += "\x1b[0;44;1;37m" + std::to_string(i) + " ███\r\n";
    }
    WriteFile(dir / "FAST.BBS", file);
    const auto start = std::chrono::steady_clock::now();
    TerminalRun run =
        StartOnTerminal(TINTVIEW_PATH, {"--caller", "--baud", "115200", "fast"}, dir.Path, {"LC_ALL=C.UTF-8"});
    ASSERT_GE(run.Pid, 0);
    const termios before = run.Mode;
    termios after{};
    double cpu = 0;
    const RunResult r = FinishOnTerminal(run, &cpu, &after);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.Status, 0);
    EXPECT_TRUE(r.Out == want + "\x1b[0m") << r.Out.substr(0, 200);
    EXPECT_TRUE(SameMode(after, before));
    // each character of the file counts as one byte, as the board sends it
    std::size_t sent = 0;
    for (const char c : want) sent += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    EXPECT_GE(wall, 0.9 * static_cast<double>(sent) / 11520) << "faster than the line";
    EXPECT_LT(cpu, wall / 4) << "cpu " << cpu << " s of " << wall << " s";
}

// A key shows the rest of the screen at once, up to the pause; Ctrl-C
// ends a paced view, with the colours reset and the mode put back.
TEST(TintviewCli, AKeyOrCtrlCWhilePaced) {
    TempDir dir;
    const std::string screen(3000, 'x');  // 100 seconds at 300 baud
    WriteFile(dir / "SLOW.BBS", "@1F@" + screen + "@PAUSE@end");
    for (const bool ctrlC : {false, true}) {
        TerminalRun run = StartOnTerminal(TINTVIEW_PATH, {"-c", "--baud", "300", "slow"}, dir.Path, {"LC_ALL=C"});
        ASSERT_GE(run.Pid, 0);
        const termios before = run.Mode;
        termios after{};
        EXPECT_TRUE(ReadUntil(run, "\x1b[0;44;1;37mxx"));
        EXPECT_EQ(write(run.Master, ctrlC ? "\x03" : " ", 1), 1);
        if (!ctrlC) {
            const bool shown = ReadUntil(run, Prompt, 20);
            EXPECT_TRUE(shown) << "the key did not show the rest of the screen";
            if (!shown) kill(run.Pid, SIGKILL);
            EXPECT_EQ(write(run.Master, " ", 1), 1);
        }
        const RunResult r = FinishOnTerminal(run, nullptr, &after);
        EXPECT_EQ(r.Status, ctrlC ? 128 + SIGINT : 0);
        EXPECT_TRUE(SameMode(after, before)) << ctrlC;
        if (ctrlC) {
            EXPECT_TRUE(r.Out.ends_with("x\x1b[0m")) << r.Out.substr(0, 100);
            EXPECT_LT(r.Out.size(), 1000u);
        } else {
            EXPECT_EQ(r.Out, "\x1b[0;44;1;37m" + screen + Prompt + Erase + "end\x1b[0m");
        }
    }
}

// Ctrl-Z: while the view is stopped the terminal is in its own mode. A
// shell with job control runs it, as at a prompt; once the shell has read
// a line and ended, the stopped view is hung up.
TEST(TintviewCli, CtrlZPutsTheModeBackWhileStopped) {
    TempDir dir;
    WriteFile(dir / "P.BBS", "@1F@before@PAUSE@after\r\n");
    // The shell's job control takes the terminal on its standard error.
    TerminalRun run = StartOnTerminal(
        "/bin/sh", {"-c", "exec bash -m -c '\"$0\" --caller p; echo stopped $?; read x' \"$0\" 2>&0", TINTVIEW_PATH},
        dir.Path, {"LC_ALL=C"});
    ASSERT_GE(run.Pid, 0);
    const termios before = run.Mode;
    termios stopped{};
    ASSERT_TRUE(ReadUntil(run, Prompt)) << run.Out;
    termios waiting{};
    ASSERT_EQ(tcgetattr(run.Master, &waiting), 0);
    EXPECT_EQ(waiting.c_lflag & ICANON, tcflag_t{0});
    EXPECT_EQ(write(run.Master, "\x1a", 1), 1);
    const std::string stop = "stopped " + std::to_string(128 + SIGTSTP);
    const bool seen = ReadUntil(run, stop);
    ASSERT_EQ(tcgetattr(run.Master, &stopped), 0);
    // the shell waits for a line, so that the view is still stopped
    EXPECT_EQ(write(run.Master, seen ? "\n" : "k", 1), 1);
    EXPECT_TRUE(seen) << run.Out;
    EXPECT_TRUE(SameMode(stopped, before)) << "the mode is not put back on Ctrl-Z";
    FinishOnTerminal(run);
}

// The caller's view on a terminal, with the character sets, iCE colours
// and the guard: the file's sequences are guarded as ever, the view's own
// and the values are not the file's to command.
TEST(TintviewCli, CallerOnATerminal) {
    TempDir dir;
    WriteFile(dir / "T.BBS", "@9F@\x1b]0;T\a@BELL@\x07\x1b[@USER@m\xcd@CLS@@PAUSE@x");
    const std::string clear = "\x1b[2J\x1b[H";
    const struct {
        std::string locale;
        std::vector<std::string> options;
        std::string out;
    } cases[] = {
        {"LC_ALL=C.UTF-8", {}, "\x1b[0;5;44;1;37m\a•^[[Jos\xc3\xa9 ?m═" + clear + Prompt + Erase + "x\x1b[0m"},
        {"LC_ALL=C.UTF-8", {"--ice"}, "\x1b[0;104;1;37m\a•^[[Jos\xc3\xa9 ?m═" + clear + Prompt + Erase + "x\x1b[0m"},
        {"LC_ALL=C", {}, "\x1b[0;5;44;1;37m\a\a^[[Jos? ?m\xcd" + clear + Prompt + Erase + "x\x1b[0m"},
        {"LC_ALL=C", {"--cp437"}, "\x1b[0;5;44;1;37m\a\a^[[Jos\x82 ?m\xcd" + clear + Prompt + Erase + "x\x1b[0m"},
        // --raw: the file's own sequences go out, the values are still text
        {"LC_ALL=C",
         {"--raw", "--cp437"},
         "\x1b[0;5;44;1;37m\x1b]0;T\a\a\a\x1b[Jos\x82 ?m\xcd" + clear + Prompt + Erase + "x"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.options;
        for (const char* a : {"--caller", "--no-wait", "--set", "USER=Jos\xc3\xa9 \xc2\x9b", "t"}) args.emplace_back(a);
        const RunResult r = RunOnTerminal(TINTVIEW_PATH, args, dir.Path, {c.locale});
        EXPECT_EQ(r.Status, 0) << c.locale << " " << args[0];
        EXPECT_EQ(r.Out, c.out) << c.locale << " " << args[0];
    }
}

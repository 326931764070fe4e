// Both programs on a multi-user Unix host: links planted by other users,
// special files, pipes that close, limits, closed descriptors, and what a
// replaced file keeps. Tests that need another user's files run as root
// only.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "filename.h"
#include "render.h"
#include "run.h"

namespace fs = std::filesystem;

namespace {

const std::string Banner = "\nTINTCODE v1.2\n";

std::string Success(const std::string& src, const std::string& dst) {
    return Dos(Banner + "\n" + src + " successfully converted to " + dst + "\n");
}

// Other users of the host, for the tests that run as root.
constexpr uid_t Owner = 1234;  // owns the file being replaced
constexpr uid_t Other = 4321;  // plants links, or converts as a member of Group
constexpr gid_t Group = 5678;

#define NEEDS_ROOT(why) \
    if (geteuid() != 0) GTEST_SKIP() << "needs root (" why "); skipped"

std::string Lines(int n, const std::string& line) {
    std::string s;
    for (int i = 0; i < n; ++i) s += line;
    return s;
}

// Reads the pipe at path until wanted bytes have come (0: until its writer
// closes it), waiting at most a minute; opened without blocking, so a run
// that never opens the pipe fails the test instead of hanging it.
std::string ReadFifo(const fs::path& path, std::size_t wanted) {
    std::string got;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return got;
    bool writerSeen = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline && (wanted == 0 || got.size() < wanted)) {
        pollfd p = {fd, POLLIN, 0};
        poll(&p, 1, 100);
        char buf[65536];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            got.append(buf, static_cast<std::size_t>(n));
            writerSeen = true;
        } else if (n == 0 && writerSeen) {
            break;
        }
    }
    close(fd);
    return got;
}

}  // namespace

TEST(SharedHost, LinksOthersPlantInSharedFoldersAreRefused) {
    NEEDS_ROOT("the links must belong to another user");
    const struct {
        mode_t mode;               // of the folder shared/
        uid_t folderOwner;         // of shared/
        std::vector<uid_t> links;  // owners of shared/EVIL.BBS [-> shared/HOP] -> ../VICTIM
        bool refused;
    } cases[] = {
        {01777, 0, {Other}, true},       // as in /tmp: another user's link
        {01777, 0, {0, Other}, true},    // anywhere in the chain
        {01777, Other, {Other}, false},  // the folder owner's own link
        {01777, Other, {0}, false},      // the user's own link
        {00777, 0, {Other}, true},       // not sticky, but others may write
        {02775, 0, {Other}, true},       // a group's folder
        {00755, 0, {Other}, false},      // only its owner may write
    };
    for (const auto& c : cases) {
        TempDir dir;
        const fs::path shared = dir / "shared";
        WriteFile(dir / "A.SCR", "new\r\n");
        WriteFile(dir / "VICTIM", "precious\r\n");
        fs::create_directory(shared);
        ASSERT_EQ(chown(shared.c_str(), c.folderOwner, 0), 0);
        ASSERT_EQ(chmod(shared.c_str(), c.mode), 0);
        std::vector<std::string> names = {"EVIL.BBS"};
        if (c.links.size() == 2) names.push_back("HOP");
        for (std::size_t i = 0; i < names.size(); ++i) {
            const fs::path link = shared / names[i];
            fs::create_symlink(i + 1 < names.size() ? names[i + 1] : "../VICTIM", link);
            ASSERT_EQ(lchown(link.c_str(), c.links[i], 0), 0);
        }
        std::sort(names.begin(), names.end());
        const std::string what = std::to_string(c.mode) + " " + std::to_string(c.links.back());

        // spelt as it is, so that no rule of case decides
        const RunResult r = RunProgram(TINTCODE_PATH, {"A.SCR", "shared/EVIL.BBS"}, dir.Path);
        if (c.refused) {
            EXPECT_EQ(r.Status, 2) << what;
            EXPECT_EQ(r.Out,
                      Dos(Banner + "error opening file SHARED/EVIL.BBS\nit is a link that belongs to another user\n"))
                << what;
            EXPECT_EQ(ReadFile(dir / "VICTIM"), "precious\r\n") << what;
        } else {
            EXPECT_EQ(r.Status, 0) << what;
            EXPECT_EQ(ReadFile(dir / "VICTIM"), "new\r\n") << what;
        }
        EXPECT_EQ(Listing(shared), names) << what;
        EXPECT_TRUE(fs::is_symlink(shared / "EVIL.BBS")) << what;
        EXPECT_EQ(Listing(dir.Path), (std::vector<std::string>{"A.SCR", "VICTIM", "shared"})) << what;
    }
}

TEST(SharedHost, LinkLoopsAndOverlongChainsAreRefused) {
    // L.BBS -> C1 -> C2 ... -> end: n links in all
    auto chain = [](int n, const std::string& end) {
        std::vector<std::pair<std::string, std::string>> links;
        std::string from = "L.BBS";
        for (int i = 1; i < n; ++i) {
            links.emplace_back(from, "C" + std::to_string(i));
            from = "C" + std::to_string(i);
        }
        links.emplace_back(from, end);
        return links;
    };
    const struct {
        std::string what;
        std::vector<std::pair<std::string, std::string>> links;  // link, what it points to
        bool refused;
    } cases[] = {
        {"a link to itself", {{"L.BBS", "L.BBS"}}, true},
        {"two links to each other", {{"L.BBS", "M"}, {"M", "L.BBS"}}, true},
        {"45 links to a file", chain(45, "REAL"), true},
        {"45 links to nothing", chain(45, "NEW"), true},
        {"10 links to a file", chain(10, "REAL"), false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        WriteFile(dir / "A.SCR", "new\r\n");
        WriteFile(dir / "REAL", "old\r\n");
        for (const auto& [link, to] : c.links) fs::create_symlink(to, dir / link);
        const auto before = Listing(dir.Path);
        const RunResult r = RunProgram(TINTCODE_PATH, {"a", "l"}, dir.Path);
        if (c.refused) {
            EXPECT_EQ(r.Status, 2) << c.what;
            EXPECT_EQ(r.Out, Dos(Banner + "error opening file L.BBS\nToo many levels of symbolic links\n")) << c.what;
            EXPECT_EQ(ReadFile(dir / "REAL"), "old\r\n") << c.what;
        } else {
            EXPECT_EQ(r.Status, 0) << c.what;
            EXPECT_EQ(ReadFile(dir / "REAL"), "new\r\n") << c.what;
        }
        EXPECT_EQ(Listing(dir.Path), before) << c.what;
        for (const auto& [link, to] : c.links) EXPECT_TRUE(fs::is_symlink(dir / link)) << c.what << ": " << link;
    }
}

TEST(SharedHost, SpecialFilesBehindLinksAreWrittenInPlace) {
    TempDir dir;
    WriteFile(dir / "A.SCR", "new\r\n");

    // standard output, a pipe here, reached through the kernel's own links
    fs::create_symlink("/dev/stdout", dir / "OUT.BBS");
    RunResult r = RunProgram(TINTCODE_PATH, {"a", "out"}, dir.Path);
    EXPECT_EQ(r.Status, 0);
    // the banner is written before the display text
    EXPECT_EQ(r.Out, Dos(Banner + "new\n\nA.SCR successfully converted to OUT.BBS\n"));

    // the README's way to the display text alone on a pipe
    fs::create_symlink("/dev/fd/3", dir / "FD3.BBS");
    r = RunProgram("/bin/sh", {"-c", "\"$0\" a fd3 3>&1 >/dev/null", TINTCODE_PATH}, dir.Path);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Out, "new\r\n");

    // a named pipe behind a link
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink("fifo", dir / "PIPE.BBS");
    std::string piped;
    std::thread reader([&] { piped = ReadFifo(dir / "fifo", 0); });
    r = RunProgram(TINTCODE_PATH, {"a", "pipe"}, dir.Path);
    reader.join();
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Out, Success("A.SCR", "PIPE.BBS"));
    EXPECT_EQ(piped, "new\r\n");

    // a terminal behind a link
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    fs::create_symlink(ptsname(master), dir / "TTY.BBS");
    r = RunProgram(TINTCODE_PATH, {"a", "tty"}, dir.Path);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Out, Success("A.SCR", "TTY.BBS"));
    pollfd p = {master, POLLIN, 0};
    char buf[256] = {};
    ASSERT_EQ(poll(&p, 1, 10000), 1);
    const ssize_t n = read(master, buf, sizeof buf);
    close(master);
    EXPECT_NE(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0).find("new"), std::string::npos);

    EXPECT_EQ(Listing(dir.Path),
              (std::vector<std::string>{"A.SCR", "FD3.BBS", "OUT.BBS", "PIPE.BBS", "TTY.BBS", "fifo"}));
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
}

TEST(SharedHost, APipeWhoseReaderHasGoneIsAWriteError) {
    TempDir dir;
    WriteFile(dir / "S.SCR", Lines(100000, "a line of text\r\n"));
    ASSERT_EQ(mkfifo((dir / "P.BBS").c_str(), 0600), 0);
    std::thread reader([&] { ReadFifo(dir / "P.BBS", 1); });  // takes a little, then goes
    const RunResult r = RunProgram(TINTCODE_PATH, {"s", "p"}, dir.Path);
    reader.join();
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(r.Out, Dos(Banner + "error writing file P.BBS\nBroken pipe\n"));
    EXPECT_TRUE(fs::is_fifo(dir / "P.BBS"));
    EXPECT_EQ(Listing(dir.Path), (std::vector<std::string>{"P.BBS", "S.SCR"}));
}

TEST(SharedHost, MessagesIntoAClosedPipeAreLostQuietly) {
    TempDir dir;
    // far more warnings than a pipe holds
    WriteFile(dir / "W.SCR", Lines(20000, "\x1b[7mA\r\n"));
    const RunResult r = RunProgram("/bin/sh", {"-c", "(\"$0\" w; echo $? >&2) | head -c 20", TINTCODE_PATH}, dir.Path);
    EXPECT_EQ(r.Out, Dos(Banner + "invalid parameter in ESC sequence: 7\n").substr(0, 20));
    EXPECT_EQ(r.Err, "0\n");  // tintcode's own status
    EXPECT_EQ(ReadFile(dir / "W.BBS"), Lines(20000, "A\r\n"));
    EXPECT_EQ(Listing(dir.Path), (std::vector<std::string>{"W.BBS", "W.SCR"}));
}

TEST(SharedHost, AFileSizeLimitIsAWriteError) {
    TempDir dir;
    WriteFile(dir / "BIG.SCR", Lines(10000, "a line of text\r\n"));
    WriteFile(dir / "BIG.BBS", "previous\r\n");
    const RunResult r = RunProgram("/bin/sh", {"-c", "ulimit -f 8; exec \"$0\" big", TINTCODE_PATH}, dir.Path);
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(r.Out, Dos(Banner + "error writing file BIG.BBS\nFile too large\n"));
    EXPECT_EQ(ReadFile(dir / "BIG.BBS"), "previous\r\n");
    EXPECT_EQ(Listing(dir.Path), (std::vector<std::string>{"BIG.BBS", "BIG.SCR"}));
}

TEST(SharedHost, ClosedStandardDescriptorsGetDevNull) {
    // Closed, they would be taken by the programs' own files: tintcode's
    // banner and warnings would go into its display file, and tintview's
    // text to the file it reads, opened for reading only.
    for (const char* closed : {"<&- >&-", "<&- >&- 2>&-", ">&-"}) {
        TempDir dir;
        // warnings enough to be written out before the run ends
        WriteFile(dir / "A.SCR", Lines(1000, "\x1b[7mA\r\n"));
        RunResult r = RunProgram("/bin/sh", {"-c", std::string("exec \"$0\" a b ") + closed, TINTCODE_PATH}, dir.Path);
        EXPECT_EQ(r.Status, 0) << closed;
        EXPECT_EQ(ReadFile(dir / "B.BBS"), Lines(1000, "A\r\n")) << closed;
        EXPECT_EQ(Listing(dir.Path), (std::vector<std::string>{"A.SCR", "B.BBS"})) << closed;

        r = RunProgram("/bin/sh", {"-c", std::string("exec \"$0\" b ") + closed, TINTVIEW_PATH}, dir.Path);
        EXPECT_EQ(r.Status, 0) << closed;
        EXPECT_EQ(r.Err, "") << closed;
        EXPECT_EQ(ReadFile(dir / "B.BBS"), Lines(1000, "A\r\n")) << closed;
    }
}

// - names a standard stream; one that was closed is no file, and the run
// fails rather than read nothing or write into nothing and call it done.
// A standard stream closed at the start has the null device put on it:
// neither - nor a link to that descriptor (/dev/stdin, /dev/stderr) may
// read it as an empty screen or write the display text into it.
TEST(SharedHost, AClosedStandardDescriptorIsRefusedByAnyName) {
    const struct {
        const char* program;
        std::string command;
        int status;
        std::string name;  // as the refusal names it
    } cases[] = {
        {TINTCODE_PATH, "exec \"$0\" - keep.bbs <&-", 1, "-"},
        {TINTCODE_PATH, "exec \"$0\" - <&-", 1, "-"},
        {TINTCODE_PATH, "exec \"$0\" a - >&-", 2, "-"},
        {TINTVIEW_PATH, "exec \"$0\" - <&-", 2, "-"},
        {TINTCODE_PATH, "exec \"$0\" in.ans keep.bbs <&-", 1, "IN.ANS"},
        {TINTCODE_PATH, "exec \"$0\" a err 2>&-", 2, "ERR.BBS"},
        {TINTVIEW_PATH, "exec \"$0\" in.ans <&-", 2, "IN.ANS"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        WriteFile(dir / "A.SCR", "text\r\n");
        WriteFile(dir / "KEEP.BBS", "precious\r\n");
        fs::create_symlink("/dev/stdin", dir / "in.ans");
        fs::create_symlink("/dev/stderr", dir / "ERR.BBS");
        const RunResult r = RunProgram("/bin/sh", {"-c", c.command, c.program}, dir.Path);
        EXPECT_EQ(r.Status, c.status) << c.command;
        EXPECT_NE((r.Out + r.Err).find("error opening file " + c.name + "\r\nBad file descriptor\r\n"),
                  std::string::npos)
            << c.command;
        EXPECT_EQ(ReadFile(dir / "KEEP.BBS"), "precious\r\n") << c.command;
        EXPECT_EQ(Listing(dir.Path), (std::vector<std::string>{"A.SCR", "ERR.BBS", "KEEP.BBS", "in.ans"})) << c.command;
    }
}

// A folder whose name is longer than a path may be (25 parts of 200
// bytes) is still a folder: a destination and an --each name alike, as
// the lookup takes such names a part at a time.
TEST(SharedHost, AFolderNamedPastThePathLimitIsAFolder) {
    TempDir dir;
    const std::string part(200, 'd');
    std::string deep = ".";
    int at = open(dir.Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(at, 0);
    for (int i = 0; i < 25; ++i) {
        ASSERT_EQ(mkdirat(at, part.c_str(), 0755), 0);
        const int next = openat(at, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(at);
        ASSERT_GE(next, 0);
        at = next;
        deep += "/" + part;
    }
    const int screen = openat(at, "menu.ans", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(screen, 0);
    ASSERT_EQ(write(screen, "art\r\n", 5), 5);
    close(screen);
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"-q", deep + "/menu.ans", deep}, ""},
        {{"-q", "--each", deep}, Dos("1 screen: 1 converted, 0 with warnings, 0 with hints; 0 not converted\n")},
    };
    for (const auto& c : cases) {
        unlinkat(at, "MENU.BBS", 0);
        const RunResult r = RunProgram(TINTCODE_PATH, c.args, dir.Path);
        EXPECT_EQ(r.Status, 0) << c.args[1];
        EXPECT_EQ(r.Out, c.out) << c.args[1];
        struct stat st;
        EXPECT_EQ(fstatat(at, "MENU.BBS", &st, 0), 0) << c.args[1];
        EXPECT_EQ(Listing(dir.Path), std::vector<std::string>{part}) << c.args[1];
    }
    close(at);
    EXPECT_EQ(RunProgram("/bin/rm", {"-rf", part}, dir.Path).Status, 0);
}

// A long value in many tokens of one block goes out a piece at a time, in
// the caller's view and on the page: 20,000 copies of 16 KiB (in a block of
// 120,000 bytes) under a limit of 64 MiB.
TEST(SharedHost, LongValuesShowInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer owns malloc and cannot start under an address-space limit; skipped";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "AddressSanitizer owns malloc and cannot start under an address-space limit; skipped";
#endif
#endif
    TempDir dir;
    WriteFile(dir / "V.TXT", "USER=" + std::string(16 << 10, 'v') + "\n");
    std::string many;
    for (int i = 0; i < 20000; ++i) many += "@USER@";
    WriteFile(dir / "MANY.BBS", many);
    for (const std::string mode : {"--cp437", "--html"}) {
        const RunResult r = RunProgram(
            "/bin/sh", {"-c", "ulimit -v 65536; \"$0\" \"$1\" --values V.TXT many | wc -c", TINTVIEW_PATH, mode},
            dir.Path);
        EXPECT_EQ(r.Status, 0) << mode;
        EXPECT_GE(std::stoull(r.Out), 20000ull * (16 << 10)) << mode << ": " << r.Out;
    }
}

TEST(SharedHost, OutOfMemoryIsReported) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer owns malloc and cannot start under an address-space limit; skipped";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "AddressSanitizer owns malloc and cannot start under an address-space limit; skipped";
#endif
#endif
    TempDir dir;
    const std::string line = std::string(32 << 20, 'x') + "\r\n";
    WriteFile(dir / "BIG.SCR", line);
    WriteFile(dir / "BIG.BBS", "previous\r\n");

    // One line of 32 MiB under a limit of 16 MiB: a program that holds a
    // line whole runs out; one that streams converts it. Both are right.
    const std::string limit = "ulimit -v 16384; exec \"$0\" big";
    RunResult r = RunProgram("/bin/sh", {"-c", limit, TINTCODE_PATH}, dir.Path);
    if (r.Status == 1) {
        EXPECT_EQ(r.Out, Dos(Banner + "not enough memory to convert BIG.SCR\n"));
        EXPECT_EQ(ReadFile(dir / "BIG.BBS"), "previous\r\n");
    } else {
        EXPECT_EQ(r.Status, 0);
        EXPECT_EQ(r.Out, Success("BIG.SCR", "BIG.BBS"));
        EXPECT_TRUE(ReadFile(dir / "BIG.BBS") == line) << "not the converted line";
    }
    EXPECT_EQ(Listing(dir.Path), (std::vector<std::string>{"BIG.BBS", "BIG.SCR"}));

    const std::string previous = ReadFile(dir / "BIG.BBS");
    r = RunProgram("/bin/sh", {"-c", limit, TINTVIEW_PATH}, dir.Path);
    if (r.Status == 2) {
        EXPECT_EQ(r.Out, Dos("not enough memory to show BIG.BBS\n"));
    } else {
        EXPECT_EQ(r.Status, 0);
        EXPECT_TRUE(r.Out == previous + Dos("\nTINTVIEW v1.0\n")) << "not the shown file";
    }
    EXPECT_EQ(r.Err, "");

    // With every large allocation refused, both run out for certain: the
    // first buffer fails once the temporary display file exists.
    WriteFile(dir / "BIG.BBS", "previous\r\n");
    const std::string refused = "LD_PRELOAD=\"$1\" exec \"$0\" big";
    r = RunProgram("/bin/sh", {"-c", refused, TINTCODE_PATH, FAILMALLOC_PATH}, dir.Path);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Out, Dos(Banner + "not enough memory to convert BIG.SCR\n"));
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(ReadFile(dir / "BIG.BBS"), "previous\r\n");
    EXPECT_EQ(Listing(dir.Path), (std::vector<std::string>{"BIG.BBS", "BIG.SCR"}));

    r = RunProgram("/bin/sh", {"-c", refused, TINTVIEW_PATH, FAILMALLOC_PATH}, dir.Path);
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(r.Out, Dos("not enough memory to show BIG.BBS\n"));
    EXPECT_EQ(r.Err, "");
}

// --render's tables are made once, on the heap: when that one allocation
// fails, it says so as for any other, and the default conversion, which
// needs none of them, still converts.
TEST(SharedHost, RenderTablesRefusedAreOutOfMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer owns malloc: no other can be preloaded; skipped";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "AddressSanitizer owns malloc: no other can be preloaded; skipped";
#endif
#endif
    TempDir dir;
    WriteFile(dir / "A.SCR", "\x1b[31mred\r\n");
    const std::string only =
        "FAILMALLOC_ONLY=" + std::to_string(sizeof(tint::RenderTables)) + " LD_PRELOAD=\"$1\" exec \"$0\" \"$2\" a";
    RunResult r = RunProgram("/bin/sh", {"-c", only, TINTCODE_PATH, FAILMALLOC_PATH, "--render"}, dir.Path);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Out, Dos(Banner + "not enough memory to convert A.SCR\n"));
    EXPECT_EQ(Listing(dir.Path), (std::vector<std::string>{"A.SCR"}));

    r = RunProgram("/bin/sh", {"-c", only, TINTCODE_PATH, FAILMALLOC_PATH, "--utf8"}, dir.Path);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Out, Success("A.SCR", "A.BBS"));
    EXPECT_EQ(ReadFile(dir / "A.BBS"), "@04@red\r\n");

    // With --each, a screen that runs out takes only itself with it: the
    // next one is still tried, and the sum is said.
    std::filesystem::remove(dir / "A.BBS");
    WriteFile(dir / "B.SCR", "\x1b[32mgreen\r\n");
    const std::string each = "FAILMALLOC_ONLY=" + std::to_string(sizeof(tint::RenderTables)) +
                             " LD_PRELOAD=\"$1\" exec \"$0\" --render --each a b";
    r = RunProgram("/bin/sh", {"-c", each, TINTCODE_PATH, FAILMALLOC_PATH}, dir.Path);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Out,
              Dos(Banner + "A.SCR: not enough memory to convert A.SCR\nB.SCR: not enough memory to convert B.SCR\n"
                           "2 screens: 0 converted, 0 with warnings, 0 with hints; 2 not converted\n"));
    EXPECT_EQ(Listing(dir.Path), (std::vector<std::string>{"A.SCR", "B.SCR"}));
}

TEST(SharedHost, ReplacingKeepsGroupAndSetIdBits) {
    NEEDS_ROOT("the files must belong to other users");
    const struct {
        mode_t mode;  // of the display file, owned by owner:Group
        uid_t owner;
        bool asMember;  // converted by Other, a member of Group, instead of root
        uid_t wantOwner;
    } cases[] = {
        {0660, Owner, true, Other},  // a file shared in a group stays shared
        {02660, Owner, true, Other},
        {04755, Owner, false, Owner},
        {02755, Owner, false, Owner},
        {06750, Owner, false, Owner},
        // the kernel clears the set-id bits when a user writes: the mode
        // must come after the text
        {04755, Other, true, Other},
        {06770, Other, true, Other},
    };
    for (const auto& c : cases) {
        TempDir dir;
        ASSERT_EQ(chmod(dir.Path.c_str(), 0777), 0);
        // Other may be unable to reach the build folder: run a copy.
        fs::copy_file(TINTCODE_PATH, dir / "tintcode");
        WriteFile(dir / "A.SCR", "new\r\n");
        WriteFile(dir / "A.BBS", "old\r\n");
        ASSERT_EQ(chown((dir / "A.BBS").c_str(), c.owner, Group), 0);
        ASSERT_EQ(chmod((dir / "A.BBS").c_str(), c.mode), 0);
        // another user's file in a folder others may write to is named as
        // it is spelt: the extension tintcode would add is not typed
        std::vector<std::string> args = {"A.SCR", "A.BBS"};
        std::string program = (dir / "tintcode").string();
        if (c.asMember) {
            const std::string id = std::to_string(Other);
            args = {"--reuid=" + id, "--regid=" + id, "--groups=" + std::to_string(Group), program, "A.SCR", "A.BBS"};
            program = "/usr/bin/setpriv";
            if (!fs::exists(program)) GTEST_SKIP() << "needs setpriv (util-linux); skipped";
        }
        const RunResult r = RunProgram(program, args, dir.Path);
        EXPECT_EQ(r.Status, 0) << std::oct << c.mode << r.Err;
        EXPECT_EQ(ReadFile(dir / "A.BBS"), "new\r\n");
        struct stat st;
        ASSERT_EQ(stat((dir / "A.BBS").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, c.wantOwner) << std::oct << c.mode;
        EXPECT_EQ(st.st_gid, Group) << std::oct << c.mode;
        EXPECT_EQ(st.st_mode & 07777, c.mode) << std::oct << c.mode;
    }
}

TEST(SharedHost, LinksIntoDescriptorsAreWrittenInPlace) {
    // Standard output on a regular file: written there at its offset, after
    // the banner, not renamed over, and the messages that follow go on in
    // the same file.
    {
        TempDir dir;
        WriteFile(dir / "A.SCR", "new\r\n");
        fs::create_symlink("/dev/stdout", dir / "OUT.BBS");
        WriteFile(dir / "log.txt", "");
        struct stat before, after;
        ASSERT_EQ(stat((dir / "log.txt").c_str(), &before), 0);
        const RunResult r = RunProgram("/bin/sh", {"-c", "\"$0\" a out >> log.txt", TINTCODE_PATH}, dir.Path);
        EXPECT_EQ(r.Status, 0);
        EXPECT_EQ(ReadFile(dir / "log.txt"), Dos(Banner + "new\n\nA.SCR successfully converted to OUT.BBS\n"));
        ASSERT_EQ(stat((dir / "log.txt").c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(Listing(dir.Path), (std::vector<std::string>{"A.SCR", "OUT.BBS", "log.txt"}));
    }
    // ... on a file already removed: the link's text ("gone.txt (deleted)")
    // is no name to make a file of.
    {
        TempDir dir;
        WriteFile(dir / "A.SCR", "new\r\n");
        fs::create_symlink("/proc/self/fd/1", dir / "OUT.BBS");
        const RunResult r = RunProgram(
            "/bin/sh", {"-c", "exec 3>gone.txt >gone.txt; rm gone.txt; \"$0\" a out; cat /dev/fd/3 >&2", TINTCODE_PATH},
            dir.Path);
        EXPECT_EQ(r.Status, 0);
        EXPECT_EQ(r.Err, Dos(Banner + "new\n\nA.SCR successfully converted to OUT.BBS\n"));
        EXPECT_EQ(Listing(dir.Path), (std::vector<std::string>{"A.SCR", "OUT.BBS"}));
    }
    // Another process's descriptors (this test's) are refused: opened anew,
    // a file behind one would be written from its start, over what is there.
    {
        TempDir dir;
        WriteFile(dir / "A.SCR", "new\r\n");
        int pipeFds[2];
        ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK), 0);
        const int held = open((dir / "held").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(held, 0);
        ASSERT_EQ(unlink((dir / "held").c_str()), 0);
        const std::string fds = "/proc/" + std::to_string(getpid()) + "/fd/";
        fs::create_symlink(fds + std::to_string(pipeFds[1]), dir / "PIPE.BBS");
        fs::create_symlink(fds + std::to_string(held), dir / "HELD.BBS");
        ASSERT_EQ(write(held, "old text\n", 9), 9);
        for (const char* name : {"pipe", "held"}) {
            const RunResult r = RunProgram(TINTCODE_PATH, {"a", name}, dir.Path);
            EXPECT_EQ(r.Status, 2) << name;
            EXPECT_EQ(r.Out, Dos(Banner + "error opening file " + tint::UpperName(name) +
                                 ".BBS\nit is another process's descriptor\n"))
                << name;
        }
        char buf[64] = {};
        EXPECT_EQ(read(pipeFds[0], buf, sizeof buf), -1);
        EXPECT_EQ(pread(held, buf, sizeof buf, 0), 9);
        EXPECT_EQ(std::string(buf, 9), "old text\n");
        close(pipeFds[0]), close(pipeFds[1]), close(held);
        EXPECT_EQ(Listing(dir.Path), (std::vector<std::string>{"A.SCR", "HELD.BBS", "PIPE.BBS"}));
    }
}

TEST(SharedHost, LinksIntoOwnDescriptorsThatCannotBeWrittenAreRefused) {
    // Descriptor 7 as each case has it, and no other above the standard
    // three that this test's own runner may have inherited.
    const std::string closeAll = " 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-";
    const struct {
        std::string what, link, redirections, reason;
    } cases[] = {
        {"closed", "/dev/fd/7", "", "No such file or directory"},
        {"open for reading only", "/dev/fd/7", "7<A.SCR", "Bad file descriptor"},
        {"the source itself", "/proc/thread-self/fd/7", "7<>A.SCR", ""},  // said as of any other name of it
    };
    for (const auto& c : cases) {
        TempDir dir;
        WriteFile(dir / "A.SCR", "keep\r\n");
        fs::create_symlink(c.link, dir / "OUT.BBS");
        const RunResult r = RunProgram(
            "/bin/sh", {"-c", "exec \"$0\" a out" + closeAll + " " + c.redirections, TINTCODE_PATH}, dir.Path);
        EXPECT_EQ(r.Status, 2) << c.what;
        EXPECT_EQ(r.Out, Dos(Banner + (c.reason.empty() ? "Error: Destination filename equal to Source filename\n"
                                                        : "error opening file OUT.BBS\n" + c.reason + "\n")))
            << c.what;
        EXPECT_EQ(ReadFile(dir / "A.SCR"), "keep\r\n") << c.what;
        EXPECT_EQ(Listing(dir.Path), (std::vector<std::string>{"A.SCR", "OUT.BBS"})) << c.what;
    }
}

TEST(SharedHost, TheDisplayFilesFolderIsOpenedOnce) {
    // A name of 4,091 bytes: the temporary file's, beside it, would be
    // longer than a path may be.
    {
        TempDir dir;
        WriteFile(dir / "A.SCR", "new\r\n");
        std::string folder = dir.Path.string();
        while (folder.size() < 4085) {
            const std::size_t left = 4085 - folder.size() - 1;
            folder += "/" + std::string(left < 202 ? left : 200, 'd');
        }
        fs::create_directories(folder);
        const std::string name = folder + "/A.BBS";
        ASSERT_EQ(name.size(), 4091u);
        const RunResult r = RunProgram(TINTCODE_PATH, {"a", name}, dir.Path);
        EXPECT_EQ(r.Status, 0);
        EXPECT_EQ(ReadFile(name), "new\r\n");
        EXPECT_EQ(Listing(folder), (std::vector<std::string>{"A.BBS"}));
    }
    // The folder renamed in the middle of the run, and another put in its
    // place: the display file is still made in the folder first opened.
    {
        TempDir dir;
        fs::create_directory(dir / "sub");
        ASSERT_EQ(mkfifo((dir / "P.SCR").c_str(), 0600), 0);
        RunResult r;
        std::thread run([&] { r = RunProgram(TINTCODE_PATH, {"p", "sub/out"}, dir.Path); });
        const int fifo = open((dir / "P.SCR").c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fifo, 0);
        // Once the temporary file is there, the folder is open.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (Listing(dir / "sub").empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        fs::rename(dir / "sub", dir / "moved");
        fs::create_directory(dir / "sub");
        EXPECT_EQ(write(fifo, "new\r\n", 5), 5);
        close(fifo);
        run.join();
        EXPECT_EQ(r.Status, 0);
        EXPECT_EQ(ReadFile(dir / "moved/OUT.BBS"), "new\r\n");
        EXPECT_EQ(Listing(dir / "moved"), (std::vector<std::string>{"OUT.BBS"}));
        EXPECT_EQ(Listing(dir / "sub"), (std::vector<std::string>{}));
    }
}

TEST(SharedHost, BackslashesEndFolderParts) {
    TempDir dir;
    const fs::path run = dir / "run";
    fs::create_directories(run / "art");
    WriteFile(run / "art/menu.scr", "folder\r\n");
    WriteFile(run / "a\\b.scr", "whole\r\n");
    std::string absolute = run.string();
    std::replace(absolute.begin(), absolute.end(), '/', '\\');
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string written;  // under run/, holding the text
    } cases[] = {
        {{"art\\menu"}, 0, Success("ART\\MENU.SCR", "ART\\MENU.BBS"), "art/MENU.BBS"},
        // the whole name as typed comes first
        {{"a\\b.scr", "out"}, 0, Success("A\\B.SCR", "OUT.BBS"), "OUT.BBS"},
        // a leading one too: from the root
        {{absolute + "\\art\\menu", "out"},
         0,
         Success(tint::UpperName(absolute) + "\\ART\\MENU.SCR", "OUT.BBS"),
         "OUT.BBS"},
        {{"nowhere\\menu"}, 1, Dos(Banner + "error opening file NOWHERE\\MENU.SCR\nNo such file or directory\n"), ""},
        // a name made never holds one: the display file of a\b.scr would be
        // B.BBS in the folder a/, which is missing
        {{"a\\b.scr"}, 2, Dos(Banner + "error opening file A\\B.BBS\nNo such file or directory\n"), ""},
    };
    for (const auto& c : cases) {
        const RunResult r = RunProgram(TINTCODE_PATH, c.args, run);
        EXPECT_EQ(r.Status, c.status) << c.args[0];
        EXPECT_EQ(r.Out, c.out) << c.args[0];
        if (!c.written.empty()) {
            EXPECT_EQ(ReadFile(run / c.written),
                      ReadFile(run / (c.args[0] == "a\\b.scr" ? "a\\b.scr" : "art/menu.scr")))
                << c.args[0];
            fs::remove(run / c.written);
        }
        EXPECT_EQ(Listing(run), (std::vector<std::string>{"a\\b.scr", "art"})) << c.args[0];
        EXPECT_EQ(Listing(run / "art"), (std::vector<std::string>{"menu.scr"})) << c.args[0];
    }
}

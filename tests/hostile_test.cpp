// Whatever bytes a sysop downloads, both programs end with status 0 and
// give exactly what their translators give; files survive concurrent and
// killed runs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstring>
#include <random>
#include <set>
#include <thread>

#include "convert.h"
#include "expand.h"
#include "run.h"
#include "textfile.h"

namespace fs = std::filesystem;

namespace {

// A build with AddressSanitizer, which must be the first library a program
// loads: no other may be preloaded into it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool AddressSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool AddressSanitized = true;
#else
constexpr bool AddressSanitized = false;
#endif
#else
constexpr bool AddressSanitized = false;
#endif

std::string Expected(const std::string& screen) { return tint::ConvertText(Cleaned(screen)).Display; }

std::string Viewed(const std::string& display) {
    tint::ByteBuf out;
    tint::ExpandText(Cleaned(display), out);
    return std::string(tint::View(out)) + Dos("\nTINTVIEW v1.0\n");
}

std::string Repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

std::string RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

// Screen lines, each different, for the runs that race or get killed.
std::string Lines(int n, char tag) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "\x1b[1;3" + std::to_string(i % 8) + "m" + tag + std::to_string(i) + "\x1b[5C.\r\n";
    return s;
}

}  // namespace

TEST(Hostile, AnyBytesConvertAndView) {
    std::string noZ = RandomBytes(1 << 20, 7);
    for (char& c : noZ)
        if (c == '\x1A') c = 'z';  // keep going past the first Ctrl-Z
    const std::string inputs[] = {
        RandomBytes(1 << 20, 1),
        noZ,
        Repeat("\x1b[", 100000),
        Repeat("@", 100000),
        Repeat("\x13", 100000),
        Repeat("\x15", 99999),
        Repeat("\x1b[99C", 20000) + "\x1b[99D",
        Repeat("@1", 50000) + "@",
    };
    for (const auto& screen : inputs) {
        TempDir dir;
        WriteFile(dir / "H.SCR", screen);
        const RunResult code = RunProgram(TINTCODE_PATH, {"h"}, dir.Path);
        EXPECT_EQ(code.Status, 0);
        const std::string display = ReadFile(dir / "H.BBS");
        EXPECT_EQ(display, Expected(screen));
        const RunResult view = RunProgram(TINTVIEW_PATH, {"h"}, dir.Path);
        EXPECT_EQ(view.Status, 0);
        EXPECT_EQ(view.Out, Viewed(display));
    }
}

TEST(Hostile, FifoAsSource) {
    TempDir dir;
    const std::string screen = Lines(20000, 'f');
    for (const char* name : {"P.SCR", "P.BBS"}) ASSERT_EQ(mkfifo((dir / name).c_str(), 0600), 0);
    std::thread writer([&] { WriteFile(dir / "P.SCR", screen); });
    const RunResult code = RunProgram(TINTCODE_PATH, {"p", "out"}, dir.Path);
    writer.join();
    EXPECT_EQ(code.Status, 0);
    const std::string display = ReadFile(dir / "OUT.BBS");
    EXPECT_EQ(display, Expected(screen));

    std::thread writer2([&] { WriteFile(dir / "P.BBS", display); });
    const RunResult view = RunProgram(TINTVIEW_PATH, {"p"}, dir.Path);
    writer2.join();
    EXPECT_EQ(view.Status, 0);
    EXPECT_EQ(view.Out, Viewed(display));
}

TEST(Hostile, SourceGrowingWhileRead) {
    TempDir dir;
    const std::string block = Lines(2000, 'g');
    WriteFile(dir / "G.SCR", block);
    std::thread grower([&] {
        const int fd = open((dir / "G.SCR").c_str(), O_WRONLY | O_APPEND);
        for (int i = 0; i < 200; ++i)
            EXPECT_EQ(write(fd, block.data(), block.size()), static_cast<ssize_t>(block.size()));
        close(fd);
    });
    const RunResult code = RunProgram(TINTCODE_PATH, {"g"}, dir.Path);
    grower.join();
    EXPECT_EQ(code.Status, 0);
    // The display file is the conversion of what was there when the reading
    // caught up with the writing: of some prefix of the final file, whose
    // last line may be cut short.
    const std::string display = ReadFile(dir / "G.BBS");
    const std::string final = ReadFile(dir / "G.SCR");
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = display.find('\n', at)) != std::string::npos; ++at) ++lines;
    std::size_t base = 0;
    for (std::size_t n = 0; n < lines; ++n) base = final.find('\n', base) + 1;
    const std::size_t next = final.find('\n', base);
    const std::size_t last = next == std::string::npos ? final.size() : next + 1;
    bool found = false;
    for (std::size_t p = base; !found && p <= last; ++p) found = Expected(final.substr(0, p)) == display;
    EXPECT_TRUE(found) << "not the conversion of a prefix; lines " << lines;
}

TEST(Hostile, ConcurrentRunsLeaveOneWholeResult) {
    TempDir dir;
    // count runs at once, each converting PREFIX<i> into SAME.BBS; then how
    // many files the folder holds: no temporary file may stay behind.
    auto runAtOnce = [&dir](const std::string& prefix, int count) {
        std::vector<std::thread> runs;
        for (int i = 0; i < count; ++i)
            runs.emplace_back([&, i] {
                EXPECT_EQ(RunProgram(TINTCODE_PATH, {prefix + std::to_string(i), "same"}, dir.Path).Status, 0);
            });
        for (auto& t : runs) t.join();
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.Path)) ++files;
        return files;
    };
    std::set<std::string> results;
    for (int i = 0; i < 8; ++i) {
        const std::string screen = Lines(30000, static_cast<char>('a' + i));
        WriteFile(dir / (std::string("S") + std::to_string(i) + ".SCR"), screen);
        results.insert(Expected(screen));
    }
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(runAtOnce("s", 8), 9u);  // the sources and the one display file
        EXPECT_EQ(results.count(ReadFile(dir / "SAME.BBS")), 1u);
    }
    // Small screens, so that one run's rename often falls between another's
    // lookup and its open: that one looks again rather than fail.
    for (int i = 0; i < 16; ++i) WriteFile(dir / (std::string("T") + std::to_string(i) + ".SCR"), "line\r\n");
    for (int round = 0; round < 40; ++round) EXPECT_EQ(runAtOnce("t", 16), 8u + 16u + 1u);
    EXPECT_EQ(ReadFile(dir / "SAME.BBS"), "line\r\n");
}

namespace {

// Starts tintcode on the screen K.SCR in dir, a named pipe, and feeds it a
// few megabytes, leaving the pipe open so that it is mid-conversion. The
// signal ignored is ignored in the program from its start.
pid_t StartFed(const TempDir& dir, int& fifo, int ignored = 0) {
    WriteFile(dir / "K.BBS", "previous\r\n");
    if (mkfifo((dir / "K.SCR").c_str(), 0600) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        const rlimit noCore = {0, 0};  // SIGQUIT and the crash signals would leave a core file
        setrlimit(RLIMIT_CORE, &noCore);
        if (ignored != 0) signal(ignored, SIG_IGN);
        if (chdir(dir.Path.c_str()) != 0) _exit(126);
        execl(TINTCODE_PATH, TINTCODE_PATH, "k", static_cast<char*>(nullptr));
        _exit(127);
    }
    fifo = open((dir / "K.SCR").c_str(), O_WRONLY);
    const std::string part = Lines(100000, 'k');
    EXPECT_EQ(write(fifo, part.data(), part.size()), static_cast<ssize_t>(part.size()));
    return pid;
}

}  // namespace

TEST(Hostile, KilledRunLeavesThePreviousDisplayFile) {
    // Every signal that ends a run removes the temporary file first, and
    // the run still dies of it; only SIGKILL can leave the file behind.
    std::vector<int> signals = {SIGKILL, SIGHUP,    SIGINT,    SIGQUIT,  SIGTERM,      SIGALRM,
                                SIGUSR1, SIGUSR2,   SIGVTALRM, SIGPROF,  SIGXCPU,      SIGPOLL,
                                SIGPWR,  SIGSTKFLT, SIGSYS,    SIGRTMIN, SIGRTMIN + 7, SIGRTMAX};
#ifdef TINT_EMULATED
    // qemu-user maps a program's real-time signals two above the host's,
    // which keeps the lowest for itself: the last two cannot be sent.
    signals.back() = SIGRTMAX - 2;
#endif
    // Sanitizers keep the crash signals for their own reports.
    bool sanitized = false;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
    sanitized = true;
#endif
#endif
    if (!sanitized) signals.insert(signals.end(), {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT});
    for (const int sig : signals) {
        TempDir dir;
        int fifo = -1;
        const pid_t pid = StartFed(dir, fifo);
        ASSERT_GT(pid, 0);
        kill(pid, sig);
        int status;
        waitpid(pid, &status, 0);
        close(fifo);
        ASSERT_TRUE(WIFSIGNALED(status)) << strsignal(sig);
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_EQ(ReadFile(dir / "K.BBS"), "previous\r\n") << strsignal(sig);
        std::vector<std::string> names = Listing(dir.Path);
        if (sig == SIGKILL && names.size() == 3 && names[0].rfind(".tintcode-", 0) == 0) names.erase(names.begin());
        EXPECT_EQ(names, (std::vector<std::string>{"K.BBS", "K.SCR"})) << strsignal(sig);
    }
}

TEST(Hostile, AKilledEachRunKeepsEveryFinishedFile) {
    // --each stops at the signal: the files converted before it are whole,
    // the one being converted keeps its old text, the rest are not begun.
    // The third screen is large, and the signal comes once its temporary
    // file is there: the run is inside it. (A pipe would not do: --each
    // converts files only.)
    TempDir dir;
    WriteFile(dir / "A.SCR", Lines(1000, 'a'));
    WriteFile(dir / "B.SCR", Lines(1000, 'b'));
    WriteFile(dir / "Z.SCR", Lines(1000, 'z'));
    WriteFile(dir / "K.BBS", "previous\r\n");
    const std::string k = Lines(10000, 'k');
    {
        const int big = open((dir / "K.SCR").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(big, 0);
        for (int i = 0; i < 200; ++i) ASSERT_EQ(write(big, k.data(), k.size()), static_cast<ssize_t>(k.size()));
        close(big);
    }
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        if (chdir(dir.Path.c_str()) != 0) _exit(126);
        execl(TINTCODE_PATH, TINTCODE_PATH, "--each", "a", "b", "k", "z", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    // Inside K: B's display file is in place, and a temporary file is there.
    const auto inside = [&] {
        bool b = false, tmp = false;
        for (const std::string& name : Listing(dir.Path)) {
            b = b || name == "B.BBS";
            tmp = tmp || name.starts_with(".tintcode-");
        }
        return b && tmp;
    };
    int status = 0;
    bool ended = false;
    while (!inside() && !ended) ended = waitpid(pid, &status, WNOHANG) == pid;
    ASSERT_FALSE(ended) << "the run ended before it was stopped";
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(ReadFile(dir / "A.BBS"), Expected(Lines(1000, 'a')));
    EXPECT_EQ(ReadFile(dir / "B.BBS"), Expected(Lines(1000, 'b')));
    EXPECT_EQ(ReadFile(dir / "K.BBS"), "previous\r\n");
    EXPECT_EQ(Listing(dir.Path),
              (std::vector<std::string>{"A.BBS", "A.SCR", "B.BBS", "B.SCR", "K.BBS", "K.SCR", "Z.SCR"}));
}

TEST(Hostile, ACrashRemovesTheTemporaryFile) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer keeps the crash signals for its own reports; skipped";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "AddressSanitizer keeps the crash signals for its own reports; skipped";
#endif
#endif
    // A crash that used up the stack: the handler has a stack of its own.
    TempDir dir;
    WriteFile(dir / "K.SCR", Lines(1000, 'c'));
    WriteFile(dir / "K.BBS", "previous\r\n");
    const RunResult r = RunProgram(
        "/bin/sh", {"-c", "ulimit -c 0; LD_PRELOAD=\"$1\" exec \"$0\" k", TINTCODE_PATH, CRASHWRITE_PATH}, dir.Path);
    EXPECT_EQ(r.Status, 128 + SIGSEGV);
    EXPECT_EQ(ReadFile(dir / "K.BBS"), "previous\r\n");
    EXPECT_EQ(Listing(dir.Path), (std::vector<std::string>{"K.BBS", "K.SCR"}));
}

// The display file is put in place in one step: when that step fails (the
// rename refused, here by a preloaded library), the old one is still there,
// whole, and the temporary file is gone.
TEST(Hostile, AFailedCommitLeavesThePreviousDisplayFile) {
    if (AddressSanitized) GTEST_SKIP() << "AddressSanitizer must be the first library loaded; skipped";
    TempDir dir;
    WriteFile(dir / "K.SCR", Lines(1000, 'c'));
    WriteFile(dir / "K.BBS", "previous\r\n");
    const RunResult r =
        RunProgram("/bin/sh", {"-c", "LD_PRELOAD=\"$1\" exec \"$0\" k", TINTCODE_PATH, FAILRENAME_PATH}, dir.Path);
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(r.Out, Dos("\nTINTCODE v1.2\nerror writing file K.BBS\nInput/output error\n"));
    EXPECT_EQ(ReadFile(dir / "K.BBS"), "previous\r\n");
    EXPECT_EQ(Listing(dir.Path), (std::vector<std::string>{"K.BBS", "K.SCR"}));
}

// A screen of a folder's listing that is gone by the time --each checks
// it (here the folder is renamed away just as the next folder named is
// opened, by a preloaded library) is reported by its listed name, the
// extension it was listed with included.
TEST(Hostile, AListedScreenGoneBeforeTheCheckKeepsItsName) {
    if (AddressSanitized) GTEST_SKIP() << "AddressSanitizer must be the first library loaded; skipped";
    TempDir dir;
    fs::create_directory(dir / "art");
    fs::create_directory(dir / "sub");
    WriteFile(dir / "art/f.ans", "hi\r\n");
    const RunResult r = RunProgram("/bin/sh",
                                   {"-c",
                                    "SWAPOPEN_READ=1 SWAPOPEN_NAME=sub SWAPOPEN_FROM=art LD_PRELOAD=\"$1\" exec \"$0\" "
                                    "-q --each art sub",
                                    TINTCODE_PATH, SWAPOPEN_PATH},
                                   dir.Path);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Out, Dos("ART/F.ANS: error opening file ART/F.ANS\nART/F.ANS: No such file or directory\n"
                         "SUB: error opening file SUB\nSUB: Stale file handle\n"
                         "2 screens: 0 converted, 0 with warnings, 0 with hints; 2 not converted\n"));
}

TEST(Hostile, SignalsIgnoredAtStartStayIgnored) {
    for (const int sig : {SIGHUP, SIGUSR1, SIGRTMIN}) {
        TempDir dir;
        int fifo = -1;
        const pid_t pid = StartFed(dir, fifo, sig);
        ASSERT_GT(pid, 0);
        kill(pid, sig);
        close(fifo);
        int status;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << strsignal(sig);
        EXPECT_EQ(WEXITSTATUS(status), 0) << strsignal(sig);
        EXPECT_EQ(ReadFile(dir / "K.BBS"), Expected(Lines(100000, 'k'))) << strsignal(sig);
        EXPECT_EQ(Listing(dir.Path), (std::vector<std::string>{"K.BBS", "K.SCR"})) << strsignal(sig);
    }
}

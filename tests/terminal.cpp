#include "terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

extern char** environ;

// The program's words and its environment, with the locale left to what the
// test gives: made before fork, as in RunProgram.
struct Exec {
    std::vector<char*> Argv;
    std::vector<char*> Envp;
};

static Exec MakeExec(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& env) {
    Exec x;
    x.Argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) x.Argv.push_back(const_cast<char*>(a.c_str()));
    x.Argv.push_back(nullptr);
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view var = *e;
        if (var.starts_with("LANG=") || var.starts_with("LC_ALL=") || var.starts_with("LC_CTYPE=")) continue;
        x.Envp.push_back(*e);
    }
    for (const auto& e : env) x.Envp.push_back(const_cast<char*>(e.c_str()));
    x.Envp.push_back(nullptr);
    return x;
}

RunResult RunOnTerminal(const std::string& program, const std::vector<std::string>& args,
                        const std::filesystem::path& cwd, const std::vector<std::string>& env) {
    const Exec x = MakeExec(program, args, env);
    const std::string dir = cwd.string();

    termios raw{};
    cfmakeraw(&raw);
    int master = -1, slave = -1, err[2];
    if (openpty(&master, &slave, nullptr, &raw, nullptr) != 0) return {};
    if (pipe2(err, O_CLOEXEC) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(slave, STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        close(master), close(slave);
        if (chdir(dir.c_str()) != 0) _exit(126);
        execve(x.Argv[0], x.Argv.data(), x.Envp.data());
        _exit(127);
    }
    close(slave), close(err[1]);
    // The terminal's side reads EIO once the program has closed its end.
    return Collect(Started{pid, master, err[0]});
}

TerminalRun StartOnTerminal(const std::string& program, const std::vector<std::string>& args,
                            const std::filesystem::path& cwd, const std::vector<std::string>& env) {
    const Exec x = MakeExec(program, args, env);
    const std::string dir = cwd.string();

    TerminalRun run;
    int slave = -1, err[2];
    if (openpty(&run.Master, &slave, nullptr, nullptr, nullptr) != 0) return run;
    termios mode;
    tcgetattr(slave, &mode);
    mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    // Ctrl-C would otherwise drop what is on its way to the master, which
    // may by then hold what the program writes as it ends.
    mode.c_lflag |= NOFLSH;
    tcsetattr(slave, TCSANOW, &mode);
    // Read back here: once it runs, the program may set its own mode before
    // the test looks.
    tcgetattr(slave, &run.Mode);
    if (pipe2(err, O_CLOEXEC) != 0) return run;
    fcntl(run.Master, F_SETFD, FD_CLOEXEC);
    run.Pid = fork();
    if (run.Pid == 0) {
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        close(slave);
        if (chdir(dir.c_str()) != 0) _exit(126);
        execve(x.Argv[0], x.Argv.data(), x.Envp.data());
        _exit(127);
    }
    close(slave), close(err[1]);
    run.Err = err[0];
    return run;
}

using Clock = std::chrono::steady_clock;

// The milliseconds left until deadline, for poll: at least 0.
static int MsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left) + 1;
}

// Reads what the master holds, waiting up to ms for it to hold something:
// how many bytes were read (0: none came), -1 once the program's side is
// closed.
static int ReadSome(TerminalRun& run, int ms) {
    pollfd p{run.Master, POLLIN, 0};
    const int n = poll(&p, 1, ms);
    if (n < 0 && errno != EINTR) return -1;
    if (n <= 0) return 0;
    char buf[65536];
    const ssize_t got = read(run.Master, buf, sizeof buf);
    if (got < 0 && errno == EINTR) return 0;
    if (got <= 0) return -1;
    run.Out.append(buf, static_cast<std::size_t>(got));
    return static_cast<int>(got);
}

bool ReadUntil(TerminalRun& run, std::string_view text, int seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    for (std::size_t from = 0; run.Out.find(text, from) == std::string::npos;) {
        if (Clock::now() >= deadline) return false;
        from = run.Out.size() < text.size() ? 0 : run.Out.size() - text.size() + 1;
        if (ReadSome(run, MsLeft(deadline)) < 0) return false;
    }
    return true;
}

bool WaitForMode(TerminalRun& run, tcflag_t mask, tcflag_t want, termios& mode, int seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        if (tcgetattr(run.Master, &mode) != 0) return false;
        if ((mode.c_lflag & mask) == want) return true;
        if (Clock::now() >= deadline) return false;
        usleep(1000);
    }
}

// The state of a process as /proc tells it: R running, S asleep, Z ended
// and not yet waited for; 0 when it is not there.
static char ProcessState(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char buf[1024];
    const ssize_t n = read(fd, buf, sizeof buf);
    close(fd);
    // "pid (name) S ...": the name may hold any byte but ends at the last ')'
    const std::string_view stat(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
    const std::size_t end = stat.rfind(')');
    return end == std::string_view::npos || end + 2 >= stat.size() ? 0 : stat[end + 2];
}

bool ReadUntilAsleep(TerminalRun& run, int seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        const char state = ProcessState(run.Pid);
        if (state == 'S') {
            while (ReadSome(run, 0) > 0) {
            }
            return true;
        }
        if (state == 'Z' || state == 0) {  // ended: all it wrote is read up to the end
            int got = 0;
            while ((got = ReadSome(run, MsLeft(deadline))) >= 0 && Clock::now() < deadline) {
            }
            return got < 0;
        }
        if (Clock::now() >= deadline) return false;
        if (ReadSome(run, 1) < 0) return true;
    }
}

RunResult FinishOnTerminal(TerminalRun& run, double* cpu, termios* left) {
    RunResult r;
    ReadToEnd(run.Master, run.Err, run.Out, r.Err, CloseOut::No);
    int status = 0;
    rusage use{};
    wait4(run.Pid, &status, 0, &use);
    if (left != nullptr) tcgetattr(run.Master, left);
    close(run.Master);
    r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.Out = run.Out;
    if (cpu != nullptr) {
        *cpu = static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
               static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
    }
    return r;
}

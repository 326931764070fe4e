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
#include <cstring>

extern char** environ;

RunResult RunOnTerminal(const std::string& program, const std::vector<std::string>& args,
                        const std::filesystem::path& cwd, const std::vector<std::string>& env) {
    // All made before fork, as in RunProgram.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view var = *e;
        if (var.starts_with("LANG=") || var.starts_with("LC_ALL=") || var.starts_with("LC_CTYPE=")) continue;
        envp.push_back(*e);
    }
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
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
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(slave), close(err[1]);
    // The terminal's side reads EIO once the program has closed its end.
    return Collect(pid, master, err[0]);
}

TerminalRun StartOnTerminal(const std::string& program, const std::vector<std::string>& args,
                            const std::filesystem::path& cwd, const std::vector<std::string>& env) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view var = *e;
        if (var.starts_with("LANG=") || var.starts_with("LC_ALL=") || var.starts_with("LC_CTYPE=")) continue;
        envp.push_back(*e);
    }
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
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
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(slave), close(err[1]);
    run.Err = err[0];
    return run;
}

bool ReadUntil(TerminalRun& run, std::string_view text, int seconds) {
    for (int waited = 0; run.Out.find(text) == std::string::npos;) {
        pollfd p{run.Master, POLLIN, 0};
        const int n = poll(&p, 1, 100);
        if (n == 0 && ++waited > seconds * 10) return false;
        if (n <= 0) continue;
        char buf[65536];
        const ssize_t got = read(run.Master, buf, sizeof buf);
        if (got <= 0) return false;
        run.Out.append(buf, static_cast<std::size_t>(got));
    }
    return true;
}

RunResult FinishOnTerminal(TerminalRun& run, double* cpu, termios* left) {
    RunResult r;
    pollfd fds[2] = {{run.Master, POLLIN, 0}, {run.Err, POLLIN, 0}};
    std::string* into[2] = {&run.Out, &r.Err};
    int open = 2;
    while (open > 0 && poll(fds, 2, -1) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buf[65536];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (i == 1) close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                into[i]->append(buf, static_cast<std::size_t>(n));
            }
        }
    }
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

// Programs started and collected, and a fresh folder made, on a POSIX
// system: fork and exec, pipes read with poll, waitpid.
#include "../run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>

void ReadToEnd(int out, int err, std::string& outText, std::string& errText, CloseOut closeOut) {
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    std::string* into[2] = {&outText, &errText};
    int open = 2;
    while (open > 0 && poll(fds, 2, -1) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buf[65536];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {  // the end, or EIO from a terminal whose program has closed its side
                if (i == 1 || closeOut == CloseOut::Yes) close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                into[i]->append(buf, static_cast<std::size_t>(n));
            }
        }
    }
}

RunResult Collect(const Started& s) {
    RunResult r;
    ReadToEnd(s.Out, s.Err, r.Out, r.Err, CloseOut::Yes);
    int status = 0;
    waitpid(static_cast<pid_t>(s.Process), &status, 0);
    r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

Started StartProgram(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& cwd,
                     const RunOptions& options) {
    // Everything the child needs is made before fork: with other threads
    // running (a test's FIFO writer, say), the child may only call
    // async-signal-safe functions, and malloc is not one of them.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string dir = cwd.string();
    // Close-on-exec, so that no other child started meanwhile holds our
    // pipes open; dup2 clears the flag on the child's own copies.
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(options.Stdout >= 0 ? options.Stdout : out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        if (options.IgnoreSigpipe) signal(SIGPIPE, SIG_IGN);
        if (chdir(dir.c_str()) != 0) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]), close(err[1]);
    return Started{pid, out[0], err[0]};
}

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tint-test-XXXXXX").string();
    Path = mkdtemp(tmpl.data());
}

/*
 * Forks a child whose output goes to a raw pseudo-terminal and whose errors go to a pipe, then
 * lets Collect turn both reading ends into the result.
 */
#include "terminal.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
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
        // The equals sign ends each prefix, so LANGUAGE=en is kept.
        if (var.starts_with("LANG=") || var.starts_with("LC_ALL=") || var.starts_with("LC_CTYPE=")) continue;
        envp.push_back(*e);
    }
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const std::string dir = cwd.string();

    termios raw{};
    // Clears OPOST among others, so a written LF does not arrive as CR LF.
    cfmakeraw(&raw);
    int master = -1, slave = -1, err[2];
    if (openpty(&master, &slave, nullptr, &raw, nullptr) != 0) return {};
    // Both ends close at execve; the copy dup2 makes lacks the flag and stays open.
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
    // While the parent held these writing ends, its reads would never see the end.
    close(slave), close(err[1]);
    // The terminal's side reads EIO once the program has closed its end.
    return Collect(pid, master, err[0]);
}

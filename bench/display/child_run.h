// SPDX-License-Identifier: GPL-3.0-or-later
// child_run.h: running a program from a benchmark and taking its CPU and wall time.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

struct Timed {
    double cpuSeconds = 0;
    double wallSeconds = 0;
    long maxRssKilobytes = 0;  // the program's peak resident memory
    int status = -1;
};

// Starts argv[0] with exactly `environment`, its standard streams on /dev/null; -1 when it
// cannot be started.
inline pid_t spawnQuiet(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

// Runs argv[0] with the environment changed as given (an empty value unsets), its output
// thrown away, and waits for it.
inline Timed runTimed(const std::vector<std::string>& argv, const std::map<std::string, std::string>& change = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (!change.contains(entry.substr(0, entry.find('=')))) env.push_back(entry);
    }
    for (const auto& [name, value] : change)
        if (!value.empty()) env.push_back(name + "=" + value);
    Timed timed;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = spawnQuiet(argv, env);
    if (pid < 0) return timed;
    rusage usage{};
    wait4(pid, &timed.status, 0, &usage);
    timed.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    timed.maxRssKilobytes = usage.ru_maxrss;
    timed.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return timed;
}

}  // namespace bench

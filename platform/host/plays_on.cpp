// SPDX-License-Identifier: GPL-3.0-or-later
// plays_on.cpp: at the end of a run, whether the music trkplay started plays on. It does,
// as a drive would; a user who did not know it would hear music with no program to stop it.
#include "platform/host/plays_on.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <system_error>

#include "common/unique_fd.h"

namespace host {

namespace {

// What `trkplay index` says, from the trkplay beside cadenzo (the player it ships with; a
// program of the same name earlier on PATH is not asked), within a short time.
std::string indexOfOwnTrkplay(const std::vector<std::string>& environment) {
    std::error_code error;
    const std::filesystem::path trkplay =
        std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / "trkplay";
    if (error || ::access(trkplay.c_str(), X_OK) != 0) return {};
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    common::UniqueFd readEnd(fds[0]), writeEnd(fds[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = trkplay.string(), command = "index";
    char* argv[] = {program.data(), command.data(), nullptr};
    std::vector<std::string> copy = environment;
    std::vector<char*> envp;
    for (std::string& entry : copy) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t child = 0;
    const int failed = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    writeEnd.reset();
    if (failed != 0) return {};
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{readEnd.get(), POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) == 0) {
            ::kill(child, SIGKILL);
            out.clear();
            break;
        }
        char buffer[4096];
        const ssize_t got = ::read(readEnd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        out.append(buffer, static_cast<std::size_t>(got));
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : std::string();
}

}  // namespace

std::string playsOnNote(const std::vector<std::string>& environment) {
    const std::string index = indexOfOwnTrkplay(environment);
    constexpr std::string_view NOW = "\nNow playing: track ";
    const std::size_t at = index.find(NOW);
    if (at == std::string::npos) return {};
    const std::size_t number = at + NOW.size(), end = index.find(',', number);
    if (end == std::string::npos) return {};
    return "trkplay plays on (track " + index.substr(number, end - number) +
           "), as a CD drive would; 'trkplay stop' ends it";
}

}  // namespace host

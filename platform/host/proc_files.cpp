// SPDX-License-Identifier: GPL-3.0-or-later
// proc_files.cpp: reading the few files of /proc the menu watches a program through.
#include "platform/host/proc_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "common/unique_fd.h"

namespace host::proc {

namespace {

// Reads /proc as text and turns it into numbers and small structs for watching a started program.
// File contents come through readSmallFile and folder listings through numberedEntries; the
// parsers work on text alone, so they need no live process. Nothing is kept between calls. A
// process may end between two reads, so a failed read gives an empty result or -1.
std::string taskFolder(pid_t pid) { return "/proc/" + std::to_string(pid) + "/task"; }

// The entries of a folder of /proc that are numbers.
std::vector<pid_t> numberedEntries(const std::string& folder) {
    std::vector<pid_t> found;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return found;
    while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long n = std::strtol(entry->d_name, &end, 10);
        // The whole name must be a positive number: "123" passes, while "self", "." and ".." do
        // not.
        if (n > 0 && *end == 0) found.push_back(static_cast<pid_t>(n));
    }
    ::closedir(dir);
    return found;
}

}  // namespace

std::optional<std::string> readSmallFile(const std::string& path, int* error) {
    const common::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        if (error) *error = errno;
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd.get(), buffer, sizeof buffer)) != 0;) {
        if (got < 0) {
            if (errno == EINTR) continue;
            if (error) *error = errno;
            // What was read before the failure is dropped, so a caller does not mistake a part for
            // the file.
            return std::nullopt;
        }
        text.append(buffer, static_cast<std::size_t>(got));
        // Bounds the memory used: the check follows the append, so the text can pass 65536 by up
        // to one buffer and is then cut there.
        if (text.size() > 65536) break;
    }
    return text;
}

std::optional<Stat> parseStat(std::string_view text) {
    // The last parenthesis ends the name, which may itself hold some: "7 (a) b) S 1 7 7" leaves "
    // S 1 7 7", so state S, parent 1, group 7, session 7.
    const auto close = text.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    const std::string rest(text.substr(close + 1));
    Stat stat;
    int parent = 0, group = 0, session = 0;
    if (std::sscanf(rest.c_str(), " %c %d %d %d", &stat.state, &parent, &group, &session) != 4) return std::nullopt;
    stat.parent = parent;
    stat.group = group;
    stat.session = session;
    return stat;
}

std::optional<Stat> statOf(pid_t pid) {
    const auto text = readSmallFile("/proc/" + std::to_string(pid) + "/stat");
    return text ? parseStat(*text) : std::nullopt;
}

std::optional<SystemCall> parseSystemCall(std::string_view text) {
    if (text.starts_with("running")) return SystemCall{true, -1, 0};
    const std::string line(text.substr(0, text.find('\n')));
    SystemCall call;
    if (std::sscanf(line.c_str(), "%ld %lx", &call.number, &call.first) != 2) return std::nullopt;
    return call;
}

std::vector<pid_t> numbersIn(std::string_view text) {
    std::vector<pid_t> numbers;
    const std::string copy(text);
    const char* at = copy.c_str();
    char* end = nullptr;
    // Ends where strtol takes no digits, at the end or at the first thing that is not a number;
    // "12 345 " gives 12 and 345.
    for (long n; (n = std::strtol(at, &end, 10)), end != at; at = end) numbers.push_back(static_cast<pid_t>(n));
    return numbers;
}

std::vector<pid_t> processTree(pid_t leader, std::size_t most) {
    std::vector<pid_t> found = {leader};
    bool listed = false;
    // Breadth first: `found` is both result and queue, and grows during the loop, hence the index
    // instead of an iterator.
    for (std::size_t i = 0; i < found.size() && found.size() < most; ++i) {
        const std::string tasks = taskFolder(found[i]);
        for (const pid_t tid : numberedEntries(tasks)) {
            const auto children = readSmallFile(tasks + "/" + std::to_string(tid) + "/children");
            if (!children) continue;
            // Set for an empty list too, which tells a process without children from lists that
            // cannot be read.
            listed = true;
            for (const pid_t child : numbersIn(*children))
                if (found.size() < most) found.push_back(child);
        }
    }
    if (listed) return found;
    for (const pid_t pid : numberedEntries("/proc"))
        if (pid != leader && found.size() < most) found.push_back(pid);
    return found;
}

std::vector<pid_t> threadsOf(pid_t pid) { return numberedEntries(taskFolder(pid)); }

long voluntarySwitches(pid_t pid, pid_t tid) {
    const auto status = readSmallFile(taskFolder(pid) + "/" + std::to_string(tid) + "/status");
    if (!status) return -1;
    const auto at = status->find("voluntary_ctxt_switches:");
    // 24 is the length of the label. "nonvoluntary_ctxt_switches:" contains it too, but the kernel
    // writes that line later, so the first match is the right one.
    return at == std::string::npos ? -1 : std::atol(status->c_str() + at + 24);
}

std::optional<dev_t> characterDevice(pid_t pid, long fd, int* error) {
    struct stat info {};
    const std::string path = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    // stat follows the link to the open file itself, so st_rdev is that device's number.
    if (::stat(path.c_str(), &info) != 0) {
        if (error) *error = errno;
        return std::nullopt;
    }
    if (!S_ISCHR(info.st_mode)) {
        if (error) *error = 0;
        return std::nullopt;
    }
    return info.st_rdev;
}

}  // namespace host::proc

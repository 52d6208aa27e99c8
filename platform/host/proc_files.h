// SPDX-License-Identifier: GPL-3.0-or-later
// proc_files.h: what /proc tells of the processes of a started program: their state and
// groups, their children, the system call a thread waits in, what a descriptor is.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host::proc {

// A file of /proc, whole (they are a few KB at most); nullopt and `error` (errno) when it
// cannot be read.
std::optional<std::string> readSmallFile(const std::string& path, int* error = nullptr);

// The fields of /proc/PID/stat after the name in parentheses (which may hold anything).
struct Stat {
    char state = 0;  // R, S, D, T (stopped), t (traced), Z...
    pid_t parent = 0, group = 0, session = 0;
};
std::optional<Stat> parseStat(std::string_view text);
std::optional<Stat> statOf(pid_t pid);

// What /proc/PID/task/TID/syscall says: the thread runs, or waits in `number` with the
// first argument `first`.
struct SystemCall {
    bool running = false;
    long number = -1;
    unsigned long first = 0;
};
std::optional<SystemCall> parseSystemCall(std::string_view text);

// The decimal numbers in a list such as /proc/PID/task/TID/children ("12 345 ").
std::vector<pid_t> numbersIn(std::string_view text);

// The process and its descendants, through each thread's list of children; else (no such
// lists in this kernel) every process there is. At most `most` of them.
std::vector<pid_t> processTree(pid_t leader, std::size_t most = 512);

// The threads of a process (empty when it is gone).
std::vector<pid_t> threadsOf(pid_t pid);

// How often the thread has given up the processor; -1 when unknown.
long voluntarySwitches(pid_t pid, pid_t tid);

// The device a descriptor of the process is, when it is a character device; nullopt and
// `error` otherwise (0: not a device).
std::optional<dev_t> characterDevice(pid_t pid, long fd, int* error = nullptr);

}  // namespace host::proc

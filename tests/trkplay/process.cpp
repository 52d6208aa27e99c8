// SPDX-License-Identifier: GPL-3.0-or-later
// process.cpp: trkplay started by the tests' shared runner.
#include "tests/trkplay/process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trkplay::test {

// Turns a test's map of variables into options for the shared runner, runs trkplay with them and
// copies the outcome into a RunResult; a private state folder lets playerRunning look for that
// test's player alone.
support::RunOptions runOptions(const std::map<std::string, std::string>& env, std::chrono::milliseconds deadline) {
    support::RunOptions options;
    options.timeout = deadline;
    for (const auto& [k, v] : env) {
        if (v == "<unset>") options.unset.push_back(k);
        else options.environment[k] = v;
    }
    return options;
}

RunResult resultOf(const support::Result& r) { return {r.exitStatus, r.out, r.err, r.timedOut}; }

RunResult runTrkplay(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                     std::chrono::milliseconds deadline) {
    return resultOf(support::run(TRKPLAY_BIN, args, runOptions(env, deadline)));
}

void usePrivateState(const std::string& dir, std::map<std::string, std::string>& env) {
    ::mkdir((dir + "/state").c_str(), 0700);
    env["TRKPLAY_STATE_DIR"] = dir + "/state";
}

bool playerRunning(const std::string& dir) {
    int fd = ::open((dir + "/state/player.lock").c_str(), O_RDONLY | O_CLOEXEC);
    // No lock file counts as no player.
    if (fd < 0) return false;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    // Asks without taking the lock: a write lock conflicts with any other, and F_UNLCK comes back
    // when none is held. The call needs l_pid to be zero, hence the empty braces above.
    bool held = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

}  // namespace trkplay::test

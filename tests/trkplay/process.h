// SPDX-License-Identifier: GPL-3.0-or-later
// process.h: running trkplay in tests through the shared runner, with the environment as a map.
#pragma once
#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace trkplay::test {

struct RunResult {
    int status = -1;  // exit status, or -1 if it did not end
    std::string out, err;
    bool hung = false;  // killed at the deadline (the test has failed then)
};

// Runs trkplay with extra environment ("<unset>" removes a variable).
RunResult runTrkplay(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                     std::chrono::milliseconds deadline = std::chrono::seconds(20));

// Points trkplay's state folder into dir (made here, private), away from the user's player.
void usePrivateState(const std::string& dir, std::map<std::string, std::string>& env);

// True while a player started with usePrivateState(dir) holds its lock.
bool playerRunning(const std::string& dir);

}  // namespace trkplay::test

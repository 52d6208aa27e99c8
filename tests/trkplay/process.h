// Running trkplay in tests through the shared runner, with the environment as a map.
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

}  // namespace trkplay::test

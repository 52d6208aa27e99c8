// Running trkplay as a separate program in tests, its output captured, killed if it hangs.
#pragma once
#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace trkplay::test {

struct RunResult {
    int status = -1;  // exit status, or -1 if it did not end
    std::string out, err;
    bool hung = false;  // its output pipes were still open at the deadline
};

// Runs trkplay with extra environment ("<unset>" removes a variable); reads both pipes to EOF.
RunResult runTrkplay(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                     std::chrono::milliseconds deadline = std::chrono::seconds(20));

}  // namespace trkplay::test

// process.cpp: trkplay started by the tests' shared runner.
#include "tests/trkplay/process.h"

#include "tests/support/program.h"

namespace trkplay::test {

RunResult runTrkplay(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                     std::chrono::milliseconds deadline) {
    support::RunOptions options;
    options.timeout = deadline;
    for (const auto& [k, v] : env) {
        if (v == "<unset>") options.unset.push_back(k);
        else options.environment[k] = v;
    }
    support::Result r = support::run(TRKPLAY_BIN, args, options);
    return {r.exitStatus, r.out, r.err, r.timedOut};
}

}  // namespace trkplay::test

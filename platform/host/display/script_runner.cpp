// SPDX-License-Identifier: GPL-3.0-or-later
// script_runner.cpp: key scripts for the displays a person looks at.
#include "platform/host/display/script_runner.h"

#include <cerrno>
#include <cstring>

#include "console/console.h"
#include "platform/host/machine.h"  // failHost
#include "platform/host/png.h"

namespace host {

namespace {

// The script of this run's display; the window module's display makes its runner here too.
const ScriptRunner* runningScript = nullptr;

}  // namespace

ScriptRunner::ScriptRunner(const DisplayContext& pc, std::vector<ScriptStep> steps, ShotWriter shot)
    : pc_(pc), steps_(std::move(steps)), shot_(std::move(shot)) {
    runningScript = this;
}

ScriptRunner::~ScriptRunner() {
    if (runningScript == this) runningScript = nullptr;
}

std::string ScriptRunner::unusedTokens() const {
    // The keys still in the buffer are the last ones typed, so the steps they came from are
    // the last taken: count back from the next step.
    std::size_t first = next_;
    for (int unread = pc_.keyboard.size(); unread > 0 && first > 0;) {
        const ScriptStep& s = steps_[--first];
        if (s.kind == ScriptStep::Kind::Keys) unread -= static_cast<int>(s.keys.size());
    }
    std::string tokens;
    for (std::size_t i = first; i < steps_.size(); ++i) tokens += steps_[i].token;
    return tokens;
}

std::string unusedScriptTokens() { return runningScript ? runningScript->unusedTokens() : std::string(); }

void ScriptRunner::step() {
    if (!active_ || !pc_.keyboard.empty()) return;
    if (waiting_ > 0) {
        --waiting_;
        return;
    }
    while (next_ < steps_.size()) {
        const ScriptStep& s = steps_[next_++];
        switch (s.kind) {
        case ScriptStep::Kind::Shot:
            errno = 0;
            if (!shot_(s.path)) failHost("cannot write the screenshot " + s.path + ": " + std::strerror(errno));
            continue;
        case ScriptStep::Kind::Text: {
            errno = 0;
            if (!writeWholeFile(s.path, pageText(pc_.adapter, pc_.adapter.shownPage())))
                failHost("cannot write the screen's text to " + s.path + ": " + std::strerror(errno));
            continue;
        }
        case ScriptStep::Kind::Wait:
            if (s.count == 0) continue;
            waiting_ = s.count - 1;
            return;
        case ScriptStep::Kind::Keys:
            for (const KeyWord key : s.keys) typeCharacterKey(pc_, key);
            return;
        }
    }
    active_ = false;
    pc_.trace("script used up");
    console::endRun();
}

std::unique_ptr<ScriptRunner> makeScriptRunner(const DisplayContext& pc, ScriptRunner::ShotWriter shot) {
    if (!pc.options.keys) return nullptr;
    return std::make_unique<ScriptRunner>(pc, *pc.options.keys, std::move(shot));
}

}  // namespace host

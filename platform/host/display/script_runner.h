// SPDX-License-Identifier: GPL-3.0-or-later
// script_runner.h: what the terminal and the window share with the headless display: the
// --keys script (keys, waits, screenshots).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/display/display.h"
#include "platform/pc/keyscript.h"

namespace host {

class ScriptRunner {
public:
    using ShotWriter = std::function<bool(const std::string& path)>;

    ScriptRunner(const DisplayContext& pc, std::vector<ScriptStep> steps, ShotWriter shot)
        : pc_(pc), steps_(std::move(steps)), shot_(std::move(shot)) {}

    // One look for a key: takes the next token when none is waiting, as the headless
    // display does. Ends the run when the script is used up.
    void step();
    bool active() const { return active_; }

private:
    DisplayContext pc_;
    std::vector<ScriptStep> steps_;
    ShotWriter shot_;
    std::size_t next_ = 0;
    int waiting_ = 0;
    bool active_ = true;
};

// The script of --keys, or none when the option is absent.
std::unique_ptr<ScriptRunner> makeScriptRunner(const DisplayContext& pc, ScriptRunner::ShotWriter shot);

}  // namespace host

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

    ScriptRunner(const DisplayContext& pc, std::vector<ScriptStep> steps, ShotWriter shot);
    ~ScriptRunner();
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    // One look for a key: takes the next token when none is waiting, as the headless
    // display does. Ends the run when the script is used up.
    void step();
    bool active() const { return active_; }
    // The tokens the program never read: those not taken yet, and those whose keys still
    // wait in the keyboard buffer. Empty when the script was used up.
    std::string unusedTokens() const;

private:
    DisplayContext pc_;
    std::vector<ScriptStep> steps_;
    ShotWriter shot_;
    std::size_t next_ = 0;
    int waiting_ = 0;
    bool active_ = true;
};

// The running display's key script's unusedTokens(); empty when there is none.
std::string unusedScriptTokens();

// The script of --keys, or none when the option is absent.
std::unique_ptr<ScriptRunner> makeScriptRunner(const DisplayContext& pc, ScriptRunner::ShotWriter shot);

}  // namespace host

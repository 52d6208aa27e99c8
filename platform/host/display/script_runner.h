// SPDX-License-Identifier: GPL-3.0-or-later
// script_runner.h: what the terminal and the window share with the headless display: the
// --keys script (keys, waits, screenshots) and typing a host key into the emulated keyboard.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/host/machine.h"
#include "platform/pc/keyscript.h"

namespace host {

// Types a key word the display decoded, noting it in the trace ("key 1C0D"); Insert
// also toggles the insert bit of the flags byte, as the BIOS does.
void typeKey(Machine& machine, KeyWord word);

class ScriptRunner {
public:
    using ShotWriter = std::function<bool(const std::string& path)>;

    ScriptRunner(Machine& machine, std::vector<ScriptStep> steps, ShotWriter shot);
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
    Machine& machine_;
    std::vector<ScriptStep> steps_;
    ShotWriter shot_;
    std::size_t next_ = 0;
    int waiting_ = 0;
    bool active_ = true;
};

// The running display's key script's unusedTokens(); empty when there is none.
std::string unusedScriptTokens();

// The script of --keys, or none when the option is absent.
std::unique_ptr<ScriptRunner> makeScriptRunner(Machine& machine, ScriptRunner::ShotWriter shot);

}  // namespace host

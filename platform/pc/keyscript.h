// SPDX-License-Identifier: GPL-3.0-or-later
// keyscript.h: a script of keys for the headless PC: keys, waits, screenshots.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/keyboard.h"

namespace host {

struct ScriptStep {
    enum class Kind { Keys, Wait, Shot, Text };
    Kind kind;
    std::vector<KeyWord> keys;  // Keys: typed together
    int count = 0;              // Wait: polls that find no key
    std::string path;           // Shot, Text
    std::string token;          // the step as the script wrote it ("[ab]", "{shot x.png}")
};

struct ParsedScript {
    std::vector<ScriptStep> steps;
    std::string error;  // empty when the script is good
};

ParsedScript parseKeyScript(std::string_view script);

// The key word for a script's key name such as "Esc", "C-Left", "F5", "A-x", "C-c"; nullopt
// if unknown.
std::optional<KeyWord> keyWordForName(std::string_view name);

}  // namespace host

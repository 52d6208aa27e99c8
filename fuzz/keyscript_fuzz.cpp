// SPDX-License-Identifier: GPL-3.0-or-later
// Random key scripts read as --keys reads them: never a crash, and a script that reads
// without an error holds only steps the headless PC can carry out.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pc/keyscript.h"

namespace {

void require(bool condition) {
    if (!condition) __builtin_trap();
}

// Ctrl+Break's key word is 0; nothing but {C-Break} may give it.
std::size_t breaksWritten(std::string_view script) {
    std::size_t count = 0;
    for (auto at = script.find("{C-Break}"); at != std::string_view::npos; at = script.find("{C-Break}", at + 1))
        ++count;
    return count;
}

void checkSteps(const host::ParsedScript& parsed, std::string_view script) {
    std::size_t breaks = 0;
    for (const host::ScriptStep& step : parsed.steps) {
        switch (step.kind) {
        case host::ScriptStep::Kind::Keys:
            // "[]" types nothing, and that is allowed.
            for (const host::KeyWord key : step.keys) breaks += key == host::CTRL_BREAK;
            require(step.path.empty());
            break;
        case host::ScriptStep::Kind::Wait:
            require(step.count >= 0);
            require(step.path.empty() && step.keys.empty());
            break;
        case host::ScriptStep::Kind::Shot:
        case host::ScriptStep::Kind::Text: require(!step.path.empty() && step.keys.empty()); break;
        }
    }
    require(breaks <= breaksWritten(script));  // a path may hold the token's text too
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string script(reinterpret_cast<const char*>(data), size);
    const host::ParsedScript parsed = host::parseKeyScript(script);
    if (!parsed.error.empty()) return 0;
    checkSteps(parsed, script);
    // A good script stays good with one more key after it, and gains exactly one step.
    const host::ParsedScript longer = host::parseKeyScript(script + "{Esc}");
    require(longer.error.empty());
    require(longer.steps.size() == parsed.steps.size() + 1);
    require(longer.steps.back().kind == host::ScriptStep::Kind::Keys && longer.steps.back().keys.size() == 1);
    return 0;
}

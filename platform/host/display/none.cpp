// SPDX-License-Identifier: GPL-3.0-or-later
// none.cpp: the headless display. Nobody sees it; a key script types the keys and
// takes the screenshots, and the run ends when the script is used up.
#include "platform/host/display/script_runner.h"
#include "platform/host/png.h"

namespace host {

namespace {

class HeadlessDisplay final : public Display {
public:
    HeadlessDisplay(const DisplayContext& pc, std::vector<ScriptStep> steps)
        : script_(pc, std::move(steps), [&adapter = pc.adapter](const std::string& path) {
              return writePagePng(path, adapter, adapter.shownPage());
          }) {}

    void pollInput() override { script_.step(); }
    // No person types here, and the script waits while a program runs.
    void pollHostInput() override {}
    void present() override {}

private:
    ScriptRunner script_;
};

}  // namespace

std::unique_ptr<Display> makeHeadlessDisplay(const DisplayContext& pc, std::string&) {
    // With no script the run ends at the first look for a key.
    return std::make_unique<HeadlessDisplay>(pc, pc.options.keys.value_or(std::vector<ScriptStep>{}));
}

}  // namespace host

// none.cpp: the headless display. Nobody sees it; a key script types the keys and
// takes the screenshots, and the run ends when the script is used up.
#include <fstream>

#include "console/console.h"
#include "platform/host/keyscript.h"
#include "platform/host/machine.h"
#include "platform/host/png.h"

namespace host {

namespace {

class HeadlessDisplay final : public Display {
public:
    HeadlessDisplay(Machine& machine, std::vector<ScriptStep> steps) : machine_(machine), steps_(std::move(steps)) {}

    // A token is taken each time the system looks for a key and none is waiting.
    void pollInput() override {
        if (!machine_.keyboard.empty()) return;
        if (waiting_ > 0) {
            --waiting_;
            return;
        }
        while (next_ < steps_.size()) {
            const ScriptStep& step = steps_[next_++];
            switch (step.kind) {
            case ScriptStep::Kind::Shot:
                if (!writePagePng(step.path, machine_.adapter, machine_.adapter.shownPage()))
                    machine_.trace("cannot write " + step.path);
                continue;
            case ScriptStep::Kind::Text:
                std::ofstream(step.path) << pageText(machine_.adapter, machine_.adapter.shownPage());
                continue;
            case ScriptStep::Kind::Wait:
                if (step.count == 0) continue;
                waiting_ = step.count - 1;
                return;
            case ScriptStep::Kind::Keys:
                for (const KeyWord key : step.keys) machine_.keyboard.type(key);
                return;
            }
        }
        machine_.trace("script used up");
        console::endRun();
    }

    void pollHostInput() override {}
    void present() override {}

private:
    Machine& machine_;
    std::vector<ScriptStep> steps_;
    std::size_t next_ = 0;
    int waiting_ = 0;
};

}  // namespace

std::unique_ptr<Display> makeHeadlessDisplay(Machine& machine, std::string& error) {
    ParsedScript script = parseKeyScript(machine.options.keys.value_or(""));
    if (!script.error.empty()) {
        error = "--keys: " + script.error;
        return nullptr;
    }
    return std::make_unique<HeadlessDisplay>(machine, std::move(script.steps));
}

}  // namespace host

// displays.cpp: the table of displays, tried in turn when none is named.
#include "platform/host/display/display.h"

#include <array>

#include "platform/host/machine.h"

namespace host {

namespace {

struct DisplayEntry {
    std::string_view name;
    std::unique_ptr<Display> (*make)(Machine&, std::string&);
    bool triedByDefault;
};

constexpr std::array<DisplayEntry, 1> DISPLAYS = {{
    {"none", makeHeadlessDisplay, false},
}};

}  // namespace

DisplayChoice makeDisplay(std::string_view name, Machine& machine) {
    DisplayChoice choice;
    for (const DisplayEntry& entry : DISPLAYS) {
        if (name.empty() ? !entry.triedByDefault : entry.name != name) continue;
        std::string why;
        choice.display = entry.make(machine, why);
        if (choice.display) return choice;
        if (!why.empty()) choice.error = why;
        if (!name.empty()) return choice;
    }
    if (choice.error.empty())
        choice.error = name.empty() ? "no display can be opened here (try --display=none)"
                                    : "the " + std::string(name) + " display is not built in";
    return choice;
}

}  // namespace host

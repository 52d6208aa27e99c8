// SPDX-License-Identifier: GPL-3.0-or-later
// displays.cpp: the table of displays, tried in turn when none is named.
#include "platform/host/display/display.h"

#include <unistd.h>

#include <array>
#include <cstdlib>

namespace host {

namespace {

bool hasEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Without a choice: a window in a graphical session, else the terminal when there is one.
bool graphicalSession() { return hasEnvironment("DISPLAY") || hasEnvironment("WAYLAND_DISPLAY"); }
bool onTerminal() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

struct DisplayEntry {
    std::string_view name;
    std::unique_ptr<Display> (*make)(const DisplayContext&, std::string&);
    bool (*triedByDefault)();  // nullptr: only when named
};

constexpr std::array<DisplayEntry, 3> DISPLAYS = {{
    {"window", makeWindowDisplay, graphicalSession},
    {"terminal", makeTerminalDisplay, onTerminal},
    {"none", makeHeadlessDisplay, nullptr},
}};

}  // namespace

DisplayChoice makeDisplay(std::string_view name, const DisplayContext& pc) {
    DisplayChoice choice;
    for (const DisplayEntry& entry : DISPLAYS) {
        if (name.empty() ? !(entry.triedByDefault && entry.triedByDefault()) : entry.name != name) continue;
        std::string why;
        choice.display = entry.make(pc, why);
        if (choice.display) return choice;
        if (!why.empty()) choice.error = why;
        if (!name.empty()) return choice;
    }
    if (choice.error.empty())
        choice.error = name.empty() ? "no display can be opened here: no graphical session and no terminal "
                                      "(try --display=none)"
                                    : "the " + std::string(name) + " display is not built in";
    return choice;
}

}  // namespace host

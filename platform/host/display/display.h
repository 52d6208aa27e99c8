// SPDX-License-Identifier: GPL-3.0-or-later
// display.h: what shows the emulated PC to a person (or to nobody) and feeds its keys.
// A display only shows the adapter's shown page and types into the keyboard buffer.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace host {

class Machine;

class Display {
public:
    virtual ~Display() = default;

    // The system is looking for a key: type what the host has into the keyboard buffer.
    virtual void pollInput() = 0;
    // A started program is running: type only what a person types (never a script's keys,
    // whose timing would then depend on the program's).
    virtual void pollHostInput() { pollInput(); }
    // Show the shown page if it changed.
    virtual void present() = 0;
    // The system found no key again and has nothing else to do: the host may rest.
    virtual void idle() {}
    // The title loop waits for its next frame: the host may rest until then, and a display
    // that reads the host's input can wait for both at once.
    virtual void waitUntil(std::chrono::steady_clock::time_point when) { std::this_thread::sleep_until(when); }
    virtual void bell() {}
    // Give the host back what the display took (terminal modes, window). Called once.
    virtual void close() {}
    // Frames a second of the title loop when --fps is not given (0: unpaced).
    virtual int defaultFps() const { return 0; }
};

struct DisplayChoice {
    std::unique_ptr<Display> display;
    std::string error;  // why none could be made
};

// Makes the named display, or the best there is when `name` is empty.
DisplayChoice makeDisplay(std::string_view name, Machine& machine);

// The displays of the table, each nullptr with the reason in `error` when it cannot open.
std::unique_ptr<Display> makeHeadlessDisplay(Machine& machine, std::string& error);
std::unique_ptr<Display> makeTerminalDisplay(Machine& machine, std::string& error);
// Loads the window module (and with it SDL) and opens the window.
std::unique_ptr<Display> makeWindowDisplay(Machine& machine, std::string& error);

}  // namespace host

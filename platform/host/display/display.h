// SPDX-License-Identifier: GPL-3.0-or-later
// display.h: what shows the emulated PC to a person (or to nobody) and feeds its keys.
// A display only shows the adapter's shown page and types into the keyboard buffer.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "platform/host/options.h"
#include "platform/pc/adapter.h"
#include "platform/pc/keyboard.h"

namespace host {

// What a display is given of the PC: the adapter it shows, the keyboard it types into, the
// run's options, and the trace it notes its keys and choices in.
struct DisplayContext {
    Adapter& adapter;
    Keyboard& keyboard;
    const Options& options;
    std::function<void(std::string_view event)> trace;
};

// Types a key word the display decoded, noting it in the trace ("key 1C0D"); Insert
// also toggles the insert bit of the flags byte, as the BIOS does.
void typeKey(const DisplayContext& pc, KeyWord word);
// Types the key a character stood for (a terminal's, or a key script's): a letter is its key,
// read through the BIOS table with the flags byte, so Caps Lock turns x into X as on DOS.
void typeCharacterKey(const DisplayContext& pc, KeyWord word);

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
DisplayChoice makeDisplay(std::string_view name, const DisplayContext& pc);

// The displays of the table, each nullptr with the reason in `error` when it cannot open.
std::unique_ptr<Display> makeHeadlessDisplay(const DisplayContext& pc, std::string& error);
std::unique_ptr<Display> makeTerminalDisplay(const DisplayContext& pc, std::string& error);
// Loads the window module (and with it SDL) and opens the window.
std::unique_ptr<Display> makeWindowDisplay(const DisplayContext& pc, std::string& error);

}  // namespace host

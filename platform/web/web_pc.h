// SPDX-License-Identifier: GPL-3.0-or-later
// web_pc.h: the PC in a browser page: the emulated adapter, keyboard and random sequence,
// the page's settings, and the waits that give the browser its turn.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/failure_report.h"
#include "platform/pc/adapter.h"
#include "platform/pc/bios_memory.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/keyscript.h"
#include "platform/pc/random.h"
#include "platform/web/browser_keys.h"

namespace web {

// What the page's address asks for (seed=, keys=, fps=).
struct Settings {
    std::optional<double> seed;
    std::optional<std::vector<host::ScriptStep>> keys;
    int fps = 60;  // 0: as fast as the browser goes
};

// How a run of the page ended, as the page's data-state names it.
enum class RunEnd { Halted, Ended, Failed };

class WebPc {
public:
    explicit WebPc(Settings settings);

    Settings settings;
    host::Adapter adapter;
    host::Keyboard keyboard;
    host::Random random;
    KeyboardState keys;
    std::uint16_t memorySegment = 0;
    char currentDrive = 'C';
    std::string currentDirectory;  // of drive C, as the DOS path below the root ("CADENZO")

    std::uint8_t readMemory(std::uint32_t address) const { return biosMemory_.read(address); }
    void writeMemory(std::uint32_t address, std::uint8_t value) { biosMemory_.write(address, value); }

    // A finished frame reached the shown page: hold the frame rate, then show it.
    void frameShown();
    // The system looks for a key: the script's next step, and what the person typed.
    void pollInput();
    // The system found no key and has nothing else to do: the page gets its turn.
    void idle();
    // The next key word typed, waiting for it; Ctrl+Break too.
    host::KeyWord waitForKeyWord();
    // Shows the shown page (and the cursor, the lock lights) when it changed.
    void present(bool force = false);
    void bell();
    // Ends the run: the page says how, and this PC does nothing more.
    [[noreturn]] void finish(RunEnd end, std::string_view report);

private:
    void runScript();
    void takeTypedKeys();

    host::BiosMemory biosMemory_{keyboard};
    bool logFrames_ = false;
    std::size_t nextStep_ = 0;
    int waiting_ = 0;
    double nextFrame_ = 0;  // ms on the page's clock
    double lastYield_ = 0;  // when the page last had its turn, for fps=0
    std::uint64_t drawnVersion_ = ~std::uint64_t{0};
    int drawnBlink_ = -1;
    int drawnLocks_ = -1;
    std::vector<std::uint8_t> rgba_;
};

// The one PC of the page.
WebPc& machine();
void startPc(Settings settings);

// Ends the run with the failure report, after the "Hit any key" wait.
[[noreturn]] void failRun(console::Failure failure, console::Place at);
// The wait and the end that follow "*Break*" or a failure report; `report` is what a DOS
// prompt would show after the program (the failure report or "*Break*").
[[noreturn]] void endRunAfterReport(RunEnd end, std::string report);

}  // namespace web

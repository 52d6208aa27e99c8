// SPDX-License-Identifier: GPL-3.0-or-later
// machine.h: the Linux PC of a run: its adapter, keyboard, clock, random sequence,
// display and the state the start of a run records.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/failure_report.h"
#include "platform/host/display/display.h"
#include "platform/host/drives.h"
#include "platform/host/options.h"
#include "platform/host/program_environment.h"
#include "platform/pc/adapter.h"
#include "platform/pc/bios_memory.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/random.h"

namespace host {

class Machine {
public:
    explicit Machine(Options options);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    Options options;
    Adapter adapter;
    Keyboard keyboard;
    Random random;
    std::unique_ptr<Display> display;
    // What the display is given of this PC.
    DisplayContext displayContext;
    Drives drives;

    // Recorded at the start of the run, put back at its end.
    console::Mode startMode = console::Mode::Text;
    int startShownPage = 0;
    // Whether standard input or output is not the console: then a failure does not wait.
    bool consoleRedirected = false;

    // Memory below 1 MB that the system may reach directly: the BIOS data area.
    std::uint16_t memorySegment = 0;
    std::uint8_t readMemory(std::uint32_t address) const { return biosMemory_.read(address); }
    void writeMemory(std::uint32_t address, std::uint8_t value) { biosMemory_.write(address, value); }

    // A finished frame reached the shown page: hold the frame rate, then show it.
    void frameShown();
    // Set by a frame reaching the shown page; an empty poll with no frame since lets the host rest.
    bool frameSincePoll = false;
    void bell();
    // The next key word typed (by a person or the script), waiting for it; Ctrl+Break too.
    KeyWord waitForKeyWord();
    void trace(std::string_view event);

    // The disc in the emulated CD drive, chosen when first asked for (a run that starts no
    // program need not look at the drives), and the environment the started programs get.
    const std::optional<Disc>& disc();
    // Made when a program is first started: it looks up which locales the system has,
    // which a run that starts none need not do.
    const std::vector<std::string>& programEnvironment();
    std::string programPath() { return environmentValue(programEnvironment(), "PATH").value_or(""); }
    // A started command named trkplay: at the end, the run asks whether the music plays on.
    bool ranTrkplay = false;

    // Text for standard output once the display is gone, and the status the run ends with.
    std::string lateReport;
    int exitStatus = 0;
    bool ending = false;  // the end of the run has begun
    // Why the host itself failed (a file it could not write), for standard error.
    std::string hostError;

private:
    friend std::string startMachine(Options options);

    BiosMemory biosMemory_{keyboard};
    std::FILE* trace_ = nullptr;
    int fps_ = 0;
    std::filesystem::path program_;  // cadenzo itself, as /proc/self/exe names it
    bool discChosen_ = false;
    std::optional<Disc> disc_;
    std::optional<std::vector<std::string>> programEnvironment_;
    std::chrono::steady_clock::time_point nextFrame_{};
};

// A BIOS mode as the trace names it ("0D").
std::string modeName(console::Mode mode);

// The one PC of this run; exists between startMachine and the end of the run. Inline:
// every plot of the title card goes through it.
extern Machine* currentMachine;
inline Machine& machine() { return *currentMachine; }
// Chooses the display and records the start state. Returns an error text on failure.
std::string startMachine(Options options);

// Ends the run with the failure report.
[[noreturn]] void failRun(console::Failure failure, console::Place at);
// Ends the run as after a failure report: the "Hit any key" wait when input and output
// are the console, then the end of the run; `lateReport` goes to standard output.
[[noreturn]] void endRunAfterReport(std::string lateReport);
// Ends the run at once because the host could not do its part: `what` goes to standard
// error, and the status is 1.
[[noreturn]] void failHost(std::string what);

}  // namespace host

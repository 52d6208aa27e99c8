// SPDX-License-Identifier: GPL-3.0-or-later
// child_process.h: a started program on a pseudo-terminal of 80x25, its output drawn by
// the teletype, the PC's keys given to it when it reads its terminal.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/display/display.h"
#include "platform/host/key_feed.h"
#include "platform/pc/adapter.h"
#include "platform/pc/keyboard.h"

namespace host {

enum class StartError { None, OutOfMemory, CannotStart, FolderGone };

// What a run of a program uses of the PC: the screen it prints on, the keys it reads,
// the display that shows both, and the folder it runs in (nullopt: ours).
struct ProgramTerminal {
    Adapter& adapter;
    Keyboard& keyboard;
    Display& display;
    std::function<void()> bell;
    std::function<void(std::string_view)> trace;
    std::optional<std::filesystem::path> folder;
};

// Runs argv[0] (a path) with `environment` until it ends and its output is read: at once
// when its terminal is closed by all, else after a short drain, when what it left behind
// in its process group is ended and its terminal closed.
StartError runOnTerminal(const ProgramTerminal& pc, const std::vector<std::string>& argv,
                         const std::vector<std::string>& environment);

// What sh says of a program ended by this signal ("Segmentation fault"); empty for the
// signals it does not mention (an interrupt, a broken pipe).
std::string signalMessage(int signal, bool coreDumped);

// Ends the process group of the program that runs, if one does: SIGHUP, then SIGKILL
// after a short grace. Safe in a signal handler.
void endRunningProgram();
// Makes SIGTERM, SIGHUP, SIGINT and SIGQUIT end the running program before they end us.
void catchEndingSignals();

}  // namespace host

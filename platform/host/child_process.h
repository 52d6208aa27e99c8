// SPDX-License-Identifier: GPL-3.0-or-later
// child_process.h: a started program on a pseudo-terminal of 80x25, its output drawn by
// the teletype, the PC's keys given to it when it reads its terminal.
#pragma once

#include <string>
#include <vector>

#include "platform/host/machine.h"
#include "platform/pc/keyboard.h"

namespace host {

enum class StartError { None, OutOfMemory, CannotStart, FolderGone };

// Runs argv[0] (a path) with `environment`, in the current drive's folder, until it ends.
StartError runOnTerminal(Machine& machine, const std::vector<std::string>& argv,
                         const std::vector<std::string>& environment);

// The bytes a terminal would send for a PC key, for the started program's input.
std::string bytesForKey(KeyWord word);

// What sh says of a program ended by this signal ("Segmentation fault"); empty for the
// signals it does not mention (an interrupt, a broken pipe).
std::string signalMessage(int signal, bool coreDumped);

// Ends the process group of the program that runs, if one does: SIGHUP, then SIGKILL
// after a short grace. Safe in a signal handler.
void endRunningProgram();
// Makes SIGTERM, SIGHUP, SIGINT and SIGQUIT end the running program before they end us.
void catchEndingSignals();

}  // namespace host

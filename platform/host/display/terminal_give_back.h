// SPDX-License-Identifier: GPL-3.0-or-later
// terminal_give_back.h: giving the terminal back as it was (modes, screen, keypad, cursor,
// keyboard lights) on every way out: the end of the run, exit, and fatal signals, whose
// handlers may only write precomputed bytes.
#pragma once

#include <termios.h>

#include <string_view>

namespace host {

// Takes note of how to give the terminal on `fd` back: `saved` are its settings before the
// display took it, `sequence` what undoes the display's output modes. Installs handlers
// for SIGINT, SIGTERM, SIGHUP, SIGQUIT and the crash signals, and an exit hook.
void armGiveBack(int fd, const termios& saved, std::string_view sequence);
// How to take the terminal on `fd` again after a stop: the display's settings and what
// sets up its screen. Installs handlers for SIGTSTP (the terminal is given back, then the
// stop goes on) and SIGCONT (taken again).
void armTakeAgain(const termios& modes, std::string_view sequence);
// Whether the terminal was taken again since the last call: its screen is to be drawn
// whole.
bool takenAgain();
// A line for standard error once the terminal is given back (empty: none). Kept to its
// first 511 bytes.
void setGiveBackNote(std::string_view note);
// Gives the terminal back now, once: writes the sequence and the note, puts the settings
// back. Async-signal-safe.
void giveBackNow();
// After giveBackNow on the normal way out: puts the previous signal handlers back.
void disarmGiveBack();

}  // namespace host

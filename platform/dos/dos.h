// SPDX-License-Identifier: GPL-3.0-or-later
// dos.h: the operating system's services that the console services and trkplay use.
#pragma once

#include <cstdint>
#include <string_view>

namespace dos {

// The program segment prefix: the tiny model's one segment.
std::uint16_t pspSegment();

// Major version in the high byte, minor (hundredths) in the low byte; 0 on DOS 1.
std::uint16_t version();

// Whether a standard handle is the console device.
bool isConsole(std::uint16_t handle);

// The Ctrl+Break checking setting.
bool breakChecking();
void setBreakChecking(bool on);

// Keeps `paragraphs` of the program's memory block and gives the rest back.
bool keepMemory(std::uint16_t paragraphs);

// Writes bytes to a handle (1 standard output, 2 standard error).
void write(std::uint16_t handle, std::string_view text);

// The value of the environment entry `name=`, copied into `out` (NUL-terminated); false
// when there is none or it does not fit.
bool environmentValue(std::string_view name, char* out, int capacity);

// Whether a file exists (its attributes can be read).
bool fileExists(const char* path);

// Runs a program with a command tail (without its count byte and CR) and a copy of the
// environment; the DOS error code, 0 when it ran.
std::uint16_t execute(const char* path, std::string_view tail);

// Changes the current directory; the DOS error code, 0 on success.
std::uint16_t changeDirectory(const char* path);

// BIOS clock ticks since midnight (18.2 a second).
std::uint32_t ticks();

[[noreturn]] void exitProgram(std::uint8_t status);

}  // namespace dos

// SPDX-License-Identifier: GPL-3.0-or-later
// programs.h: what the page's PC runs: the command interpreter's one program, trkplay,
// and drive C with its folder \CADENZO.
#pragma once

#include <optional>
#include <string_view>

#include "console/failure_report.h"

namespace web {

class WebPc;

// A command line as the interpreter takes it: its first word names the program.
void runInterpreter(std::string_view commandLine);
// A program with blank-separated words as its arguments.
void runNamedProgram(std::string_view program, std::string_view words);

// Makes a DOS path the current directory of drive C (the page's one drive).
std::optional<console::Failure> changeDriveDirectory(WebPc& pc, std::string_view path);

}  // namespace web

// SPDX-License-Identifier: GPL-3.0-or-later
// failure_report.h: the text of the report that ends a run after a failed operation.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"

namespace console {

enum class Failure {
    IllegalFunctionCall,
    OutOfMemory,
    PathNotFound,
    PathFileAccessError,
    Unprintable,
};

std::string_view failureMessage(Failure failure);

// What stands between the failure's message and its address in the report.
inline constexpr std::string_view BEFORE_ADDRESS = " in module TEST     at address ";

// The place as two groups of four hex digits: the module file's CRC-16, then the line.
std::string placeAddress(Place at);

// The whole report; each '\n' is one line break.
std::string failureReport(Failure failure, Place at);

// The words of the wait that follows the report when input and output are the console.
inline constexpr std::string_view HIT_ANY_KEY = "Hit any key to return to system";

}  // namespace console

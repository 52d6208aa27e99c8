// SPDX-License-Identifier: GPL-3.0-or-later
// line_input_web.cpp: reading a line at a prompt on the page's PC.
#include "console/console.h"
#include "console/failure_report.h"
#include "platform/web/web_pc.h"

namespace console {

Line readLine(std::string_view) { web::failRun(Failure::IllegalFunctionCall, Place::here()); }

}  // namespace console

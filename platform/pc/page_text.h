// SPDX-License-Identifier: GPL-3.0-or-later
// page_text.h: a page's text cells as text, as {text} in a key script saves it.
#pragma once

#include <string>

#include "platform/pc/adapter.h"

namespace host {

// The page's text cells as lines of UTF-8 text (blank where a cell holds no character).
std::string pageText(const Adapter& adapter, int page);

}  // namespace host

// png.h: a page of the adapter as an indexed-colour PNG with the EGA palette.
#pragma once

#include <string>

#include "platform/host/adapter.h"

namespace host {

// False when the file cannot be written.
bool writePagePng(const std::string& path, const Adapter& adapter, int page);

// The page's text cells as lines of UTF-8 text (blank where a cell holds no character).
std::string pageText(const Adapter& adapter, int page);

}  // namespace host

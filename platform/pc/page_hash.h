// SPDX-License-Identifier: GPL-3.0-or-later
// page_hash.h: a page's hash as the DOS build takes it from the EGA's colour planes, so
// that every PC's frames can be held against each other.
#pragma once

#include <cstdint>

#include "platform/pc/adapter.h"

namespace host {

// FNV-1a over double words, plane 0 to 3, each plane's lines of 40 bytes in order; a
// byte's leftmost pixel is its top bit, and four bytes make a little-endian double word.
std::uint32_t planeHash(const Adapter& adapter, int page);

}  // namespace host

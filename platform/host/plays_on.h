// SPDX-License-Identifier: GPL-3.0-or-later
// plays_on.h: at the end of a run, the line that says the music plays on.
#pragma once

#include <string>
#include <vector>

namespace host {

// When the trkplay beside cadenzo says that it plays (asked with the started programs'
// environment): "trkplay plays on (track 3), ...; 'trkplay stop' ends it". Else empty.
std::string playsOnNote(const std::vector<std::string>& environment);

}  // namespace host

// SPDX-License-Identifier: GPL-3.0-or-later
// program_environment.h: what the programs the menu starts find: the disc in the emulated
// CD drive (TRKPLAY_DEVICE, chosen in cd_drive.h), a PATH that ends with our own folder, and
// how a program is looked up on that PATH.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/cd_drive.h"

namespace host {

// Our environment for a started program: TRKPLAY_DEVICE set to the disc (when there is
// one), and `programFolder` at the end of PATH unless PATH holds it already.
std::vector<std::string> programEnvironment(char** environment, const std::optional<Disc>& disc,
                                            const std::filesystem::path& programFolder);

// The value of a variable in such an environment.
std::optional<std::string> environmentValue(const std::vector<std::string>& environment, std::string_view name);

// Where the interpreter would find a command: each entry of `path` in turn (an empty or
// relative one from `folder`, the folder the command runs in), skipping what is not an
// executable regular file. A name with a slash is taken from `folder` as it is.
std::optional<std::filesystem::path> findOnPath(std::string_view name, std::string_view path,
                                                const std::filesystem::path& folder);

}  // namespace host

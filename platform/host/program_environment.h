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

// Whether a locale's name says its codeset is UTF-8 ("en_US.UTF-8", "C.utf8").
bool namesUtf8(std::string_view locale);
// The name of the locale our characters are in: LC_ALL, else LC_CTYPE, else LANG.
std::string characterLocaleName();

// Whether this system has the locale of that name.
bool localeInstalled(std::string_view name);
using LocaleCheck = bool (*)(std::string_view name);

// Our environment for a started program: TRKPLAY_DEVICE set to the disc (when there is
// one), and `programFolder` at the end of PATH unless PATH holds it already. The programs
// are told their terminal is UTF-8 (LC_CTYPE=C.UTF-8 unless the locale in force is a
// UTF-8 one), and locale names `installed` does not know are left out.
std::vector<std::string> programEnvironment(char** environment, const std::optional<Disc>& disc,
                                            const std::filesystem::path& programFolder,
                                            LocaleCheck installed = localeInstalled);

// The value of a variable in such an environment.
std::optional<std::string> environmentValue(const std::vector<std::string>& environment, std::string_view name);

// Where the interpreter would find a command: each entry of `path` in turn (an empty or
// relative one from `folder`, the folder the command runs in), skipping what is not an
// executable regular file. A name with a slash is taken from `folder` as it is.
std::optional<std::filesystem::path> findOnPath(std::string_view name, std::string_view path,
                                                const std::filesystem::path& folder);

}  // namespace host

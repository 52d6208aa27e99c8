// SPDX-License-Identifier: GPL-3.0-or-later
// drives.h: the PC's DOS drives, each a host folder, with a current directory per drive.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/failure_report.h"

namespace host {

class Drives {
public:
    void mount(char letter, std::filesystem::path folder);
    bool mounted(char letter) const;

    // Makes a DOS path ("C:\CADENZO", "\A\B", "SUB", "..") the current directory of the
    // drive it names, matching names without regard to case. The current drive stays.
    std::optional<console::Failure> changeDirectory(std::string_view dosPath);

    char currentDrive() const { return currentDrive_; }
    // The DOS path of a drive's current directory, e.g. "\CADENZO".
    std::string currentDirectory(char letter) const;
    // The host folder of the current drive's current directory; nullopt if no folder.
    std::optional<std::filesystem::path> hostCurrentDirectory() const;

private:
    struct Drive {
        std::optional<std::filesystem::path> folder;
        std::vector<std::string> directory;  // host names of the components below the root
    };
    Drive& drive(char letter) { return drives_[static_cast<std::size_t>(letter - 'A')]; }
    const Drive& drive(char letter) const { return drives_[static_cast<std::size_t>(letter - 'A')]; }

    std::array<Drive, 26> drives_;
    char currentDrive_ = 'C';
};

// Drive C: out of the box: the folder beside the program that the build and the install
// provide (bin/../drive-c in a build, bin/../share/cadenzo/drive-c when installed).
std::optional<std::filesystem::path> defaultDriveC(const std::filesystem::path& program);

}  // namespace host

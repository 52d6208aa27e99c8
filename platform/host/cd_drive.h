// SPDX-License-Identifier: GPL-3.0-or-later
// cd_drive.h: the disc in the PC's CD drive: which one (--cd, TRKPLAY_DEVICE, a drive
// holding an audio disc, the demo disc), its title as trkplay's sheet parser reads it, and
// the check of --cd at start.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct Disc {
    std::string device;  // an image or a drive, as TRKPLAY_DEVICE names it
    std::string title;   // the sheet's disc title; empty when not known
    std::string from;    // the setting it came from: "--cd", "TRKPLAY_DEVICE", "a drive", "the demo disc"
};

// The CD drives looked at for an audio disc when none is named.
inline const std::vector<std::string> CD_DRIVES = {"/dev/cdrom", "/dev/sr0", "/dev/sr1", "/dev/sr2", "/dev/sr3"};

// Why the disc --cd names cannot be one (missing, a folder, a file that is no disc image,
// a sheet that does not read), as "--cd NAME: why"; empty when it can.
std::string checkCdOption(const std::string& cd);

// The disc of --cd; else TRKPLAY_DEVICE; else the first of `drives` holding an audio disc;
// else the demo disc installed beside `program` (or made in its build tree). A relative
// path is made absolute, as the programs run in the drive's folder. The sheet is read for
// its title only when `withTitle` (the title goes only into the trace).
std::optional<Disc> chooseDisc(const std::string& cdOption, const char* environmentDevice,
                               const std::filesystem::path& program, const std::vector<std::string>& drives,
                               bool withTitle = true);

// A path made absolute as the kernel would open it: its folder resolved (symlinks before
// `..`, so `l/../disc.cue` is the sheet beside l's target), its own name kept.
std::string absoluteDevice(const std::string& path);

// The disc-level TITLE of a CUE sheet, as trkplay reads it; empty when the file is no
// sheet. Reads at most a sheet's worth, and stops at what is not text.
std::string sheetTitle(const std::filesystem::path& sheet);

}  // namespace host

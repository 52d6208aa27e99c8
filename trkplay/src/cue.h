// SPDX-License-Identifier: GPL-3.0-or-later
// Reading CUE sheets: the words of the sheet, checked line by line, before any file is opened.
#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace trkplay {

// A sheet line that cannot be used: "line: what is wrong" once the sheet's name is added.
struct SheetError : std::runtime_error {
    SheetError(int lineNumber, const std::string& what) : std::runtime_error(what), line(lineNumber) {}
    int line;
};

enum class FileType { Binary, Motorola, Wave, Aiff, Mp3, Flac };

struct SheetFile {
    std::string name;     // decoded text, for showing
    std::string rawName;  // the bytes as written, as an old rip's file system may have them
    FileType type = FileType::Binary;
    int line = 0;
};

struct SheetIndex {
    int number = 0;
    size_t file = 0;    // into CueSheet::files
    int32_t frame = 0;  // sectors from the file's start
    int line = 0;
};

struct SheetTrack {
    int number = 0;
    bool audio = true;
    int sectorBytes = 2352;           // bytes one sector of the track takes in a BINARY file
    std::string mode;                 // as written, upper case
    std::vector<SheetIndex> indexes;  // rising numbers; INDEX 01 among them
    int32_t pregap = 0, postgap = 0;  // PREGAP / POSTGAP: silence not stored in any file
    std::string isrc, title, performer, songwriter;
    bool dcp = false, fourChannel = false, preEmphasis = false, scms = false;
    int line = 0;
    const SheetIndex* index(int indexNumber) const;
};

struct CueSheet {
    std::vector<SheetFile> files;
    std::vector<SheetTrack> tracks;
    std::optional<std::string> catalog;
    std::string title, performer, songwriter;
};

// Largest sheet trkplay reads; real ones are a few kilobytes.
inline constexpr size_t MAX_SHEET_BYTES = 1 << 20;

// Parses a sheet's bytes; throws SheetError naming the first line that cannot be used.
CueSheet parseCueSheet(std::string_view text);

}  // namespace trkplay

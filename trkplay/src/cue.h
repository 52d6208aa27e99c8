// SPDX-License-Identifier: GPL-3.0-or-later
// cue.h: reading CUE sheets: the words of the sheet, checked line by line, before any file is
// opened. Throws nothing: the browser's and cadenzo's builds take it as it is.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trkplay {

// A sheet line that cannot be used: "line: what is wrong" once the sheet's name is added.
struct SheetError {
    int line = 0;  // 0: the sheet as a whole
    std::string what;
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
    std::size_t file = 0;    // into CueSheet::files
    std::int32_t frame = 0;  // sectors from the file's start
    int line = 0;
};

struct SheetTrack {
    int number = 0;
    bool audio = true;
    int sectorBytes = 2352;                // bytes one sector of the track takes in a BINARY file
    std::string mode;                      // as written, upper case
    std::vector<SheetIndex> indexes;       // rising numbers; INDEX 01 among them
    std::int32_t pregap = 0, postgap = 0;  // PREGAP / POSTGAP: silence not stored in any file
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
inline constexpr std::size_t MAX_SHEET_BYTES = 1 << 20;

// A sheet read, or the first line of it that cannot be used (and then `sheet` is empty).
struct ParsedSheet {
    CueSheet sheet;
    std::optional<SheetError> error;
};

// Parses a sheet's bytes: UTF-8 (or Windows-1252), or UTF-16 after a byte-order mark;
// lines end with LF, CR LF or CR alone.
ParsedSheet parseCueSheet(std::string_view text);

}  // namespace trkplay

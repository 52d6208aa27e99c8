// SPDX-License-Identifier: GPL-3.0-or-later
// failure_report.cpp: the failure report's text, shared by every platform.
#include "console/failure_report.h"

#include <array>
#include <cstdint>
#include <cstdio>

namespace console {

namespace {

// Builds the report from parts: the failure picks a message, the place becomes a hex address, and
// failureReport joins them around BEFORE_ADDRESS between line breaks. The messages stand in the
// order of Failure's enumerators, because failureMessage indexes by the enumerator's value.
constexpr std::array<std::string_view, 5> MESSAGES = {
    "Illegal function call", "Out of memory", "Path not found", "Path/File access error", "Unprintable error",
};

// CRC-16/CCITT of the file's base name: stable across builds and machines.
std::uint16_t moduleSegment(std::string_view path) {
    // Either separator ends the folder part, so src/a.cpp and C:\src\a.cpp give the same CRC.
    const auto slash = path.find_last_of("/\\");
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    std::uint16_t crc = 0xFFFF;
    for (const char c : path) {
        crc ^= static_cast<std::uint16_t>(static_cast<unsigned char>(c) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc =
                (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021) : static_cast<std::uint16_t>(crc << 1);
    }
    return crc;
}

}  // namespace

std::string_view failureMessage(Failure failure) { return MESSAGES.at(static_cast<std::size_t>(failure)); }

std::string placeAddress(Place at) {
    // Four digits, a colon, four digits and snprintf's terminating null.
    std::array<char, 10> text{};
    // A null file counts as an empty name, which leaves the CRC at its start value, FFFF. The line
    // keeps its low 16 bits: 65537 prints as 0001.
    std::snprintf(text.data(), text.size(), "%04X:%04X", moduleSegment(at.file ? at.file : ""),
                  static_cast<unsigned>(at.line & 0xFFFF));
    return std::string(text.data(), 9);
}

std::string failureReport(Failure failure, Place at) {
    std::string report = "\n";
    report += failureMessage(failure);
    report += BEFORE_ADDRESS;
    report += placeAddress(at);
    report += "\n";
    return report;
}

}  // namespace console

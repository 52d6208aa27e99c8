// SPDX-License-Identifier: GPL-3.0-or-later
// The failure report's exact text.
#include "console/failure_report.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

using console::Failure;
using console::Place;

// CRC-16/CCITT-FALSE a nibble at a time (a different method from the program's bitwise
// loop), so the two can check each other.
std::uint16_t crc16CcittFalse(std::string_view bytes) {
    // Entry n is the carry-less product of n and the polynomial 0x1021: entry 3 is 0x1021 ^ 0x2042
    // = 0x3063. Four bits times 0x1021 fit in 16 bits, so no entry needs reducing.
    static constexpr std::array<std::uint16_t, 16> NIBBLE = {
        0x0000, 0x1021, 0x2042, 0x3063, 0x4084, 0x50A5, 0x60C6, 0x70E7,
        0x8108, 0x9129, 0xA14A, 0xB16B, 0xC18C, 0xD1AD, 0xE1CE, 0xF1EF,
    };
    std::uint16_t crc = 0xFFFF;
    for (const char c : bytes) {
        // A plain char may be signed; without this cast a byte from 0x80 up could give a negative
        // shift result and index outside the table.
        const auto byte = static_cast<unsigned char>(c);
        // High nibble first, since this CRC takes the most significant bit first. Both operands of
        // the index are 0 to 15, so it stays inside the table, and the outer cast drops the bits
        // shifted past 16. For '1' (0x31) the first index is F ^ 3 = C, and FFF0 ^ C18C leaves
        // 3E7C.
        crc = static_cast<std::uint16_t>((crc << 4) ^ NIBBLE[(crc >> 12) ^ (byte >> 4)]);
        crc = static_cast<std::uint16_t>((crc << 4) ^ NIBBLE[(crc >> 12) ^ (byte & 0x0F)]);
    }
    return crc;
}

// The mask keeps the number to four digits, so five chars hold it with its terminator.
std::string hex4(unsigned value) {
    std::array<char, 5> text{};
    std::snprintf(text.data(), text.size(), "%04X", value & 0xFFFF);
    return text.data();
}

TEST(FailureReport, ReferenceCrcMatchesTheStandardCheckValue) { EXPECT_EQ(crc16CcittFalse("123456789"), 0x29B1); }

TEST(FailureReport, IllegalFunctionCallTextNamesTheModuleAndAddress) {
    // F1C1 also from Python's binascii.crc_hqx(b"title.cpp", 0xFFFF).
    EXPECT_EQ(hex4(crc16CcittFalse("title.cpp")), "F1C1");
    EXPECT_EQ(console::failureReport(Failure::IllegalFunctionCall, Place{"title/title.cpp", 42}),
              "\nIllegal function call in module TEST     at address F1C1:002A\n");
}

TEST(FailureReport, AddressUsesOnlyTheBaseNameAndTheLowSixteenBitsOfTheLine) {
    const std::string segment = hex4(crc16CcittFalse("menu.cpp"));
    for (const char* path : {"menu.cpp", "menu/menu.cpp", "/a/b/menu/menu.cpp", "C:\\SRC\\menu.cpp"})
        EXPECT_EQ(console::placeAddress(Place{path, 0x1FFFF}), segment + ":FFFF") << path;
    // A null path counts as an empty name. The CRC of no bytes is its starting value, so the
    // address is FFFF:0001.
    EXPECT_EQ(console::placeAddress(Place{nullptr, 1}), hex4(crc16CcittFalse("")) + ":0001");
}

TEST(FailureReport, EachFailureHasItsMessage) {
    struct Case {
        Failure failure;
        std::string_view message;
        Place at;
        std::string_view baseName;  // what the address's segment is the CRC of
    };
    // The last row has a folder in its path and a line above 255, so the base name and a
    // four-digit offset (0100) are checked in the whole report too.
    const std::array<Case, 5> cases = {{
        {Failure::IllegalFunctionCall, "Illegal function call", {"x.cpp", 1}, "x.cpp"},
        {Failure::OutOfMemory, "Out of memory", {"x.cpp", 1}, "x.cpp"},
        {Failure::PathNotFound, "Path not found", {"x.cpp", 1}, "x.cpp"},
        {Failure::PathFileAccessError, "Path/File access error", {"x.cpp", 1}, "x.cpp"},
        {Failure::Unprintable, "Unprintable error", {"menu/menu.cpp", 0x0100}, "menu.cpp"},
    }};
    for (const Case& c : cases) {
        EXPECT_EQ(console::failureMessage(c.failure), c.message);
        EXPECT_EQ(console::failureReport(c.failure, c.at),
                  "\n" + std::string(c.message) + " in module TEST     at address " +
                      hex4(crc16CcittFalse(c.baseName)) + ":" + hex4(c.at.line) + "\n")
            << c.message;
    }
}

}  // namespace

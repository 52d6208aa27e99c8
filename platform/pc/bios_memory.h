// SPDX-License-Identifier: GPL-3.0-or-later
// bios_memory.h: the PC's memory that the system reaches directly: the BIOS data area, whose
// keyboard flags byte (0040:0017) is the keyboard's own. Every platform that emulates the PC
// keeps one; reads and writes elsewhere find nothing.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc/keyboard.h"

namespace host {

class BiosMemory {
public:
    explicit BiosMemory(Keyboard& keyboard) : keyboard_(keyboard) {}

    std::uint8_t read(std::uint32_t address) const {
        if (address == KEYBOARD_FLAGS) return keyboard_.flags();
        if (address >= DATA_AREA && address < DATA_AREA + data_.size()) return data_[address - DATA_AREA];
        return 0;
    }
    void write(std::uint32_t address, std::uint8_t value) {
        if (address == KEYBOARD_FLAGS) keyboard_.flags() = value;
        else if (address >= DATA_AREA && address < DATA_AREA + data_.size()) data_[address - DATA_AREA] = value;
    }

private:
    static constexpr std::uint32_t DATA_AREA = 0x400;
    static constexpr std::uint32_t KEYBOARD_FLAGS = 0x417;
    Keyboard& keyboard_;
    std::array<std::uint8_t, 256> data_{};
};

}  // namespace host

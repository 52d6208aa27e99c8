// SPDX-License-Identifier: GPL-3.0-or-later
// console_memory.cpp: the console's memory services on the Linux PC: the heap, and the
// bytes below 1 MB the system reaches directly (the BIOS data area).
#include <cstdlib>

#include "console/console.h"
#include "platform/host/machine.h"

namespace console {

void* allocateZeroed(std::uint32_t bytes, Place at) {
    void* memory = std::calloc(1, bytes);
    if (!memory) host::failRun(Failure::OutOfMemory, at);
    return memory;
}

void setMemorySegment(std::uint16_t segment) { host::machine().memorySegment = segment; }

std::uint8_t peekByte(std::uint16_t offset) {
    const host::Machine& m = host::machine();
    return m.readMemory((std::uint32_t{m.memorySegment} << 4) + offset);
}

void pokeByte(std::uint16_t offset, std::uint8_t value) {
    host::Machine& m = host::machine();
    m.writeMemory((std::uint32_t{m.memorySegment} << 4) + offset, value);
}

}  // namespace console

// SPDX-License-Identifier: GPL-3.0-or-later
// test_hooks.cpp: the test build's log. CADENZO.COM SEED FRAMES [hold] seeds the random
// sequence with SEED, writes "frame N HASH" to FRAMES.LOG for each shown frame, and after
// FRAMES frames ends the run, or with "hold" keeps the last frame on the screen. Each
// frame line also gives the lock bits of the keyboard flags byte that have changed since
// the start.
#include "platform/dos/test_hooks.h"

#include <array>
#include <cstdint>

#include "platform/dos/bios.h"
#include "platform/dos/dos.h"
#include "platform/dos/screen.h"

namespace dos_test {

namespace {

constexpr char LOG_NAME[] = "FRAMES.LOG";

struct Settings {
    bool seeded = false;
    double seed = 0;
    std::uint32_t frames = 0;  // 0: no limit
    bool hold = false;
};
Settings settings;
std::uint32_t frame = 0;
std::array<char, 1024> buffer;
std::size_t used = 0;
bool created = false;
std::uint8_t startFlags = 0;

constexpr std::uint16_t BIOS_DATA = 0x0040;
constexpr std::uint16_t KEYBOARD_FLAGS = 0x17;
constexpr std::uint8_t LOCK_BITS = 0x70;

// The file is opened and closed at every flush, so that the host sees each line at once.
void flush() {
    dos::Registers r;
    if (!created) {
        r = dos::dosCall(0x3C00, 0, 0, dos::offsetOf(LOG_NAME));
        created = true;
    } else {
        r = dos::dosCall(0x3D01, 0, 0, dos::offsetOf(LOG_NAME));
        if (!r.carry) dos::dosCall(0x4202, r.ax, 0, 0);
    }
    if (r.carry) return;
    const std::uint16_t handle = r.ax;
    dos::write(handle, std::string_view(buffer.data(), used));
    dos::dosCall(0x3E00, handle);
    used = 0;
}

void append(std::string_view text) {
    if (used + text.size() + 2 > buffer.size()) flush();
    for (const char c : text) buffer[used++] = c;
}

void appendNumber(std::uint32_t value, int base, int width) {
    char digits[10];
    int count = 0;
    do digits[count++] = "0123456789ABCDEF"[value % static_cast<std::uint32_t>(base)];
    while ((value /= static_cast<std::uint32_t>(base)) != 0 || count < width);
    char text[10];
    for (int i = 0; i < count; ++i) text[i] = digits[count - 1 - i];
    append(std::string_view(text, static_cast<std::size_t>(count)));
}

void line(std::string_view text) {
    append(text);
    append("\r\n");
}

// The command tail's words: digits with at most one decimal point make the seed exactly
// as the host reads it (an exact integer over a power of ten, divided once).
void readCommandTail() {
    const std::uint16_t psp = dos::pspSegment();
    const int length = dos::farByte(psp, 0x80);
    std::array<char, 128> tail{};
    for (int i = 0; i < length && i < 127; ++i)
        tail[static_cast<std::size_t>(i)] = static_cast<char>(dos::farByte(psp, static_cast<std::uint16_t>(0x81 + i)));
    std::string_view rest(tail.data(), static_cast<std::size_t>(length));
    int word = 0;
    while (!rest.empty()) {
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        std::size_t end = rest.find(' ');
        if (end == std::string_view::npos) end = rest.size();
        const std::string_view w = rest.substr(0, end);
        rest.remove_prefix(end);
        if (w.empty()) break;
        if (w == "hold") {
            settings.hold = true;
        } else if (word == 0) {
            double whole = 0, scale = 1;
            bool point = false;
            for (const char c : w) {
                if (c == '.') point = true;
                else {
                    whole = whole * 10 + (c - '0');
                    if (point) scale *= 10;
                }
            }
            settings.seed = whole / scale;
            settings.seeded = true;
            ++word;
        } else {
            std::uint32_t n = 0;
            for (const char c : w) n = n * 10 + static_cast<std::uint32_t>(c - '0');
            settings.frames = n;
            ++word;
        }
    }
}

}  // namespace

void start() {
    readCommandTail();
    startFlags = dos::farByte(BIOS_DATA, KEYBOARD_FLAGS);
    line("start");
    flush();
}

void frameShown() {
    ++frame;
    append("frame ");
    appendNumber(frame, 10, 1);
    append(" ");
    appendNumber(dos::shownPageHash(), 16, 8);
    append(" ");
    appendNumber(static_cast<std::uint8_t>((dos::farByte(BIOS_DATA, KEYBOARD_FLAGS) ^ startFlags) & LOCK_BITS), 16, 2);
    append("\r\n");
    if (settings.frames != 0 && frame >= settings.frames) {
        if (settings.hold) {
            line("hold");
            flush();
            for (;;) asm volatile("hlt");
        }
        console::endRun();
    }
}

void modeEntered(console::Mode mode) {
    append("mode ");
    appendNumber(static_cast<std::uint8_t>(mode), 16, 2);
    append("\r\n");
}

void event(std::string_view name) {
    line(name);
    flush();
}

double seed(double timeOfDay) { return settings.seeded ? settings.seed : timeOfDay; }

void end() {
    line("end");
    flush();
}

}  // namespace dos_test

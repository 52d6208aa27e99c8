// SPDX-License-Identifier: GPL-3.0-or-later
// host_frames.cpp: the title card's frames on the Linux PC's adapter, for comparison with
// the DOS build: "host_frames SEED FRAMES" prints "frame N HASH" for every shown frame,
// the hash taken over the shown page's four colour planes as the DOS build reads them,
// then the lock bits of the keyboard flags byte that have changed since the start.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "console/console.h"
#include "platform/pc/adapter.h"
#include "platform/pc/page_hash.h"
#include "platform/pc/random.h"
#include "title/title.h"

namespace {

host::Adapter adapter(256);
host::Random randomSequence;
double fixedSeed = 0;
long framesLeft = 0;
long frame = 0;
std::uint8_t memory[0x500] = {};
std::uint16_t segment = 0;

[[noreturn]] void unexpected(const char* what) {
    std::fprintf(stderr, "host_frames: the title card asked for %s\n", what);
    std::exit(3);
}

}  // namespace

namespace console {

void enterMode(Mode mode, Place) { (void)adapter.requestMode(mode); }
void selectPages(int drawPage, int shownPage, Place) {
    if (adapter.selectPages(drawPage, shownPage) != host::Fault::None) unexpected("a page it does not have");
}
void copyPage(int fromPage, int toPage, Place) {
    if (adapter.copyPage(fromPage, toPage) != host::Fault::None) unexpected("a page it does not have");
    if (toPage != adapter.shownPage()) return;
    ++frame;
    std::printf("frame %ld %08X %02X\n", frame, static_cast<unsigned>(host::planeHash(adapter, adapter.shownPage())),
                memory[0x417] & 0x70);
    if (--framesLeft == 0) {
        std::fflush(stdout);
        std::exit(0);
    }
}
void plotPixel(float x, float y, int colour) { adapter.plotPixel(x, y, colour); }
void setTextColour(int colour) { adapter.setTextColour(colour); }
void moveCursor(int row, int column, Place) {
    if (adapter.moveCursor(row, column) != host::Fault::None) unexpected("a cursor off the screen");
}
void clearScreen() { adapter.clearScreen(); }
void printLine(std::string_view text) { adapter.printLine(text); }
void print(std::string_view text) { adapter.print(text); }
Key pollKey() { return {}; }
Line readLine(std::string_view) { unexpected("a line"); }
void runCommand(std::string_view, Place) { unexpected("a command"); }
void runProgram(std::string_view, std::string_view, Place) { unexpected("a program"); }
void changeDirectory(std::string_view, Place) { unexpected("a directory"); }
float secondsSinceMidnight() { return 0; }
void seedRandom(double) { randomSequence.seed(fixedSeed); }
float nextRandom() { return randomSequence.next(); }
void* allocateZeroed(std::uint32_t bytes, Place) { return std::calloc(1, bytes); }
void setMemorySegment(std::uint16_t s) { segment = s; }
std::uint8_t peekByte(std::uint16_t offset) { return memory[(segment * 16u + offset) % sizeof memory]; }
void pokeByte(std::uint16_t offset, std::uint8_t value) { memory[(segment * 16u + offset) % sizeof memory] = value; }
void endRun() { std::exit(0); }

}  // namespace console

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: host_frames SEED FRAMES\n");
        return 2;
    }
    fixedSeed = std::strtod(argv[1], nullptr);
    framesLeft = std::strtol(argv[2], nullptr, 10);
    startUp();
}

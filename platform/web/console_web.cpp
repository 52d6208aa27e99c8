// SPDX-License-Identifier: GPL-3.0-or-later
// console_web.cpp: the console services on the PC of a browser page.
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "console/failure_report.h"
#include "platform/pc/command_line.h"
#include "platform/web/page.h"
#include "platform/web/programs.h"
#include "platform/web/web_pc.h"

namespace web {

namespace {

// A fault ends the run through failRun, which never returns, so code after a check runs only when
// the adapter gave Fault::None.
void check(host::Fault fault, console::Place at) {
    if (fault != host::Fault::None) failRun(console::Failure::IllegalFunctionCall, at);
}

// Set by a frame reaching the shown page; an empty poll with no frame since lets the page have its turn.
bool frameSincePoll = false;

}  // namespace

[[noreturn]] void failRun(console::Failure failure, console::Place at) {
    WebPc& m = machine();
    const std::string report = console::failureReport(failure, at);
    m.adapter.endOfLine();
    // The screen gets the report without its first and last characters, between two endOfLine
    // calls, while endRunAfterReport gets it whole. The report must not be empty, or substr would
    // throw.
    m.adapter.print(report.substr(1, report.size() - 2));
    m.adapter.endOfLine();
    endRunAfterReport(RunEnd::Failed, report);
}

[[noreturn]] void endRunAfterReport(RunEnd end, std::string report) {
    WebPc& m = machine();
    m.adapter.endOfLine();
    m.adapter.print(console::HIT_ANY_KEY);
    m.present();
    // The browser has its turn during these 300 ms, so keys can still arrive; the loop below drops
    // them with the earlier ones.
    pageWait(Wait::Timer, pageNow() + 300);
    // What a person typed ahead is discarded; a script's next key is not typed yet.
    std::string code, key;
    bool down = false, repeat = false;
    while (pageTakeKey(code, key, down, repeat)) {
    }
    // The loop emptied the page's queue; this empties the keyboard's own, so no earlier key can
    // answer the prompt.
    m.keyboard.discardAll();
    (void)m.waitForKeyWord();
    m.adapter.endOfLine();
    m.finish(end, report);
}

}  // namespace web

namespace console {

using web::machine;

// Whatever requestMode returns is dropped, so unlike selectPages and copyPage nothing here ends
// the run.
void enterMode(Mode mode, Place) { (void)machine().adapter.requestMode(mode); }

void selectPages(int drawPage, int shownPage, Place at) {
    web::WebPc& m = machine();
    if (drawPage == m.adapter.drawPage() && shownPage == m.adapter.shownPage()) return;
    web::check(m.adapter.selectPages(drawPage, shownPage), at);
}

void copyPage(int fromPage, int toPage, Place at) {
    web::WebPc& m = machine();
    web::check(m.adapter.copyPage(fromPage, toPage), at);
    // A copy onto the shown page changes what the user sees, so it counts as a frame; a copy to a
    // hidden page leaves the flag alone.
    if (toPage == m.adapter.shownPage()) {
        web::frameSincePoll = true;
        m.frameShown();
    }
}

void plotPixel(float x, float y, int colour) { machine().adapter.plotPixel(x, y, colour); }

void setTextColour(int colour) { machine().adapter.setTextColour(colour); }

void moveCursor(int row, int column, Place at) { web::check(machine().adapter.moveCursor(row, column), at); }

void clearScreen() { machine().adapter.clearScreen(); }

void printLine(std::string_view text) { machine().adapter.printLine(text); }

void print(std::string_view text) { machine().adapter.print(text); }

Key pollKey() {
    web::WebPc& m = machine();
    m.pollInput();
    const Key key = m.keyboard.poll();
    // After a copy to the shown page, the first empty poll returns without idling and clears the
    // flag; a second empty poll in a row idles.
    if (key.empty() && !web::frameSincePoll) m.idle();
    web::frameSincePoll = false;
    return key;
}

void runCommand(std::string_view commandLine, Place at) {
    if (commandLine.size() > pc::COMMAND_TEXT_LIMIT) web::failRun(Failure::IllegalFunctionCall, at);
    web::runInterpreter(commandLine);
}

void runProgram(std::string_view program, std::string_view words, Place at) {
    // The two texts count with one character between them, even when words is empty: 8 and 20
    // characters make 29. A total equal to the limit passes.
    if (program.size() + 1 + words.size() > pc::COMMAND_TEXT_LIMIT) web::failRun(Failure::IllegalFunctionCall, at);
    web::runNamedProgram(program, words);
}

void changeDirectory(std::string_view path, Place at) {
    if (const auto failure = web::changeDriveDirectory(machine(), path)) web::failRun(*failure, at);
}

float secondsSinceMidnight() { return web::pageSecondsSinceMidnight(); }

void seedRandom(double seed) {
    web::WebPc& m = machine();
    // A seed from the page's settings outranks the caller's on every call.
    m.random.seed(m.settings.seed.value_or(seed));
}

float nextRandom() { return machine().random.next(); }

void* allocateZeroed(std::uint32_t bytes, Place at) {
    void* memory = std::calloc(1, bytes);
    // The caller never sees null, and owns the memory, which std::free releases.
    if (!memory) web::failRun(Failure::OutOfMemory, at);
    return memory;
}

void setMemorySegment(std::uint16_t segment) { machine().memorySegment = segment; }

std::uint8_t peekByte(std::uint16_t offset) {
    const web::WebPc& m = machine();
    // A real-mode address, segment times 16 plus offset: 0xB800 and 0x0010 give 0xB8010. The sum
    // can reach 0x10FFEF and is not wrapped here.
    return m.readMemory((std::uint32_t{m.memorySegment} << 4) + offset);
}

void pokeByte(std::uint16_t offset, std::uint8_t value) {
    web::WebPc& m = machine();
    m.writeMemory((std::uint32_t{m.memorySegment} << 4) + offset, value);
}

[[noreturn]] void endRun() { machine().finish(web::RunEnd::Ended, ""); }

}  // namespace console

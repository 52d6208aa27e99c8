// SPDX-License-Identifier: GPL-3.0-or-later
// console_host.cpp: the console services on the Linux PC.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include "console/console.h"
#include "console/failure_report.h"
#include "platform/host/child_process.h"
#include "platform/host/display/script_runner.h"
#include "platform/host/machine.h"
#include "platform/host/plays_on.h"

namespace host {

namespace {

// Serves the console's calls by acting on the Machine that machine() returns: drawing goes to its
// adapter, keys come from its keyboard and display, and mode, page and frame changes leave a line
// in its trace. A refused page or cursor request goes through check to failRun, which prints the
// report and hands it to endRunAfterReport for the key wait. These endings and failHost meet in
// endRun, which gives the screen back before writing to the standard streams and exits with the
// status gathered on the way.
char hexDigit(int v) { return "0123456789ABCDEF"[v & 15]; }

// Two hex digits from the low eight bits of the mode's value: 13 gives "0D".
std::string modeName(console::Mode mode) {
    const int n = static_cast<int>(mode);
    return {hexDigit(n >> 4), hexDigit(n)};
}

void check(Fault fault, console::Place at) {
    if (fault != Fault::None) failRun(console::Failure::IllegalFunctionCall, at);
}

// Set by a frame reaching the shown page; an empty poll with no frame since lets the host rest.
bool frameSincePoll = false;

}  // namespace

[[noreturn]] void failRun(console::Failure failure, console::Place at) {
    Machine& m = machine();
    const std::string report = console::failureReport(failure, at);
    m.trace("failure " + std::string(console::failureMessage(failure)));
    m.exitStatus = 1;
    m.adapter.endOfLine();
    // The report's first and last characters are left off, as endOfLine on either side does the
    // line breaks; the whole report still goes to standard output in endRun.
    m.adapter.print(report.substr(1, report.size() - 2));
    m.adapter.endOfLine();
    endRunAfterReport(report);
}

[[noreturn]] void endRunAfterReport(std::string lateReport) {
    Machine& m = machine();
    m.lateReport = std::move(lateReport);
    if (!m.consoleRedirected) {
        m.adapter.endOfLine();
        m.adapter.print(console::HIT_ANY_KEY);
        m.display->present();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // What a person typed ahead is discarded; a script's next key is not typed yet.
        m.display->pollHostInput();
        // Follows the poll, which brings in keys still waiting at the host; otherwise one of those
        // could end the wait below at once.
        m.keyboard.discardAll();
        (void)m.waitForKeyWord();
        m.adapter.endOfLine();
    }
    console::endRun();
}

[[noreturn]] void failHost(std::string what) {
    Machine& m = machine();
    m.hostError = std::move(what);
    console::endRun();
}

}  // namespace host

namespace console {

using host::machine;

void enterMode(Mode mode, Place at) {
    // Every mode of this system is one the adapter offers, so a request cannot fail here.
    (void)at;
    host::Machine& m = machine();
    if (m.adapter.requestMode(mode)) m.trace("mode " + host::modeName(mode));
}

void selectPages(int drawPage, int shownPage, Place at) {
    host::Machine& m = machine();
    // A request that changes neither page leaves no line in the trace.
    if (drawPage == m.adapter.drawPage() && shownPage == m.adapter.shownPage()) return;
    host::check(m.adapter.selectPages(drawPage, shownPage), at);
    m.trace("pages " + std::to_string(drawPage) + " " + std::to_string(shownPage));
}

void copyPage(int fromPage, int toPage, Place at) {
    host::Machine& m = machine();
    host::check(m.adapter.copyPage(fromPage, toPage), at);
    // Only a copy onto the shown page counts as a frame; one between hidden pages leaves the flag
    // alone, so an empty poll may still idle.
    if (toPage == m.adapter.shownPage()) {
        host::frameSincePoll = true;
        m.trace("frame");
        m.frameShown();
    }
}

void plotPixel(float x, float y, int colour) { machine().adapter.plotPixel(x, y, colour); }

void setTextColour(int colour) { machine().adapter.setTextColour(colour); }

void moveCursor(int row, int column, Place at) { host::check(machine().adapter.moveCursor(row, column), at); }

void clearScreen() { machine().adapter.clearScreen(); }

void printLine(std::string_view text) { machine().adapter.printLine(text); }

void print(std::string_view text) { machine().adapter.print(text); }

Key pollKey() {
    host::Machine& m = machine();
    m.display->pollInput();
    const Key key = m.keyboard.poll();
    if (key.empty()) {
        m.display->present();
        // After a copy to the shown page, the first empty poll returns without idling and clears
        // the flag; a second one with no new frame idles.
        if (!host::frameSincePoll) m.display->idle();
    }
    host::frameSincePoll = false;
    return key;
}

float secondsSinceMidnight() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // Counted in whole hundredths, the rest cut off: 01:02:03.459 gives 372345, so 3723.45. A
    // day's count stays below 2^24, so the float holds it exactly before the division.
    const long hundredths =
        ((local.tm_hour * 60L + local.tm_min) * 60L + local.tm_sec) * 100L + now.tv_nsec / 10'000'000L;
    return static_cast<float>(hundredths) / 100.0f;
}

void seedRandom(double seed) {
    host::Machine& m = machine();
    // A seed given in the options wins over the caller's, so a run can be repeated.
    m.random.seed(m.options.seed.value_or(seed));
}

float nextRandom() { return machine().random.next(); }

void* allocateZeroed(std::uint32_t bytes, Place at) {
    void* memory = std::calloc(1, bytes);
    // failRun does not return, so callers never see a null pointer.
    if (!memory) host::failRun(Failure::OutOfMemory, at);
    return memory;
}

void setMemorySegment(std::uint16_t segment) { machine().memorySegment = segment; }

std::uint8_t peekByte(std::uint16_t offset) {
    const host::Machine& m = machine();
    // Segment times 16 plus offset: 0x0040 and 0x006C give 0x46C. The sum can reach 0x10FFEF and
    // is not wrapped here.
    return m.readMemory((std::uint32_t{m.memorySegment} << 4) + offset);
}

void pokeByte(std::uint16_t offset, std::uint8_t value) {
    host::Machine& m = machine();
    m.writeMemory((std::uint32_t{m.memorySegment} << 4) + offset, value);
}

[[noreturn]] void endRun() {
    host::Machine& m = machine();
    m.ending = true;
    host::endRunningProgram();
    // A full mode change back to the start's mode clears the screen, as on a PC.
    m.adapter.resetMode(m.startMode);
    (void)m.adapter.selectPages(m.startShownPage, m.startShownPage);
    m.trace("mode " + host::modeName(m.startMode));
    m.display->present();
    // Taken before the display closes: the display holds the script.
    std::string unused = host::unusedScriptTokens();
    m.display->close();
    // A host failure is said alone, in its one line.
    if (!unused.empty() && m.hostError.empty()) {
        constexpr std::size_t SHOWN = 60;
        if (unused.size() > SHOWN) unused = unused.substr(0, SHOWN) + "...";
        std::fprintf(stderr, "cadenzo: the run ended before the key script's last tokens were read: %s\n",
                     unused.c_str());
    }
    if (m.ranTrkplay)
        if (const std::string note = host::playsOnNote(m.programEnvironment); !note.empty())
            std::fprintf(stderr, "cadenzo: %s\n", note.c_str());
    m.trace("end");
    // The report stands on standard output once the display is gone.
    if (!m.lateReport.empty() && (std::fputs(m.lateReport.c_str(), stdout) == EOF || std::fflush(stdout) != 0))
        m.hostError = std::string("cannot write the report to standard output: ") + std::strerror(errno);
    // Standard output is flushed before the error line goes out, so the two keep their order where
    // both streams share a terminal.
    std::fflush(stdout);
    if (!m.hostError.empty()) {
        std::fprintf(stderr, "cadenzo: %s\n", m.hostError.c_str());
        m.exitStatus = 1;
    }
    std::fflush(stderr);
    // std::exit does not unwind the stack, so destructors of the callers' locals do not run; what
    // must be given back is done above.
    std::exit(m.exitStatus);
}

}  // namespace console

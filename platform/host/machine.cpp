// SPDX-License-Identifier: GPL-3.0-or-later
// machine.cpp: making the PC of a run, its memory, frame pacing and event trace.
#include "platform/host/machine.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/host/child_process.h"

extern char** environ;

namespace host {

namespace {
std::unique_ptr<Machine> theMachine;
}  // namespace

Machine::Machine(Options o)
    : options(std::move(o)),
      adapter(options.videoMemoryKilobytes),
      displayContext{adapter, keyboard, options, [this](std::string_view event) { trace(event); }} {
    if (!options.trace.empty()) trace_ = std::fopen(options.trace.c_str(), "w");
    keyboard.onBell = [this] { bell(); };
}

Machine::~Machine() {
    if (trace_) std::fclose(trace_);
}

const std::optional<Disc>& Machine::disc() {
    if (!discChosen_) {
        // Its title goes only into the trace.
        disc_ = chooseDisc(options.cd, std::getenv("TRKPLAY_DEVICE"), program_, CD_DRIVES, trace_ != nullptr);
        discChosen_ = true;
    }
    return disc_;
}

const std::vector<std::string>& Machine::programEnvironment() {
    if (!programEnvironment_) programEnvironment_ = host::programEnvironment(environ, disc(), program_.parent_path());
    return *programEnvironment_;
}

void Machine::frameShown() {
    frameSincePoll = true;
    if (fps_ > 0) {
        const auto period = std::chrono::nanoseconds(1'000'000'000 / fps_);
        const auto now = std::chrono::steady_clock::now();
        if (nextFrame_ < now - period) nextFrame_ = now;  // fell behind: do not race to catch up
        display->waitUntil(nextFrame_);
        nextFrame_ += period;
    }
    display->present();
}

KeyWord Machine::waitForKeyWord() {
    for (;;) {
        display->pollInput();
        if (const auto word = keyboard.take()) return *word;
        display->present();
        display->idle();
    }
}

void Machine::bell() {
    trace("bell");
    if (display) display->bell();
}

void Machine::trace(std::string_view event) {
    if (!trace_) return;
    const bool written = std::fwrite(event.data(), 1, event.size(), trace_) == event.size() &&
                         std::fputc('\n', trace_) != EOF && std::fflush(trace_) == 0;
    if (written) return;
    const std::string why = "cannot write the trace file " + options.trace + ": " + std::strerror(errno);
    std::fclose(trace_);
    trace_ = nullptr;
    if (ending) hostError = why;
    else failHost(why);
}

std::string modeName(console::Mode mode) {
    constexpr std::string_view HEX = "0123456789ABCDEF";
    const int n = static_cast<int>(mode);
    return {HEX[static_cast<std::size_t>(n >> 4 & 15)], HEX[static_cast<std::size_t>(n & 15)]};
}

Machine* currentMachine = nullptr;

std::string startMachine(Options options) {
    theMachine = std::make_unique<Machine>(std::move(options));
    currentMachine = theMachine.get();
    Machine& m = *theMachine;
    if (!m.options.trace.empty() && !m.trace_)
        return "cannot write the trace file " + m.options.trace + ": " + std::strerror(errno);
    // A signal that ends us ends the program we run first; a display that catches the
    // signal itself passes it on to this.
    catchEndingSignals();
    DisplayChoice choice = makeDisplay(m.options.display, m.displayContext);
    if (!choice.display) return choice.error;
    m.display = std::move(choice.display);
    m.fps_ = m.options.fps.value_or(m.display->defaultFps());
    // The start of a run: what the display shows and whether we talk to the console.
    m.startMode = m.adapter.mode();
    m.startShownPage = m.adapter.shownPage();
    m.consoleRedirected = !isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO);
    std::error_code error;
    m.program_ = std::filesystem::read_symlink("/proc/self/exe", error);
    for (const auto& [letter, folder] : m.options.drives) m.drives.mount(letter, folder);
    if (!m.drives.mounted('C'))
        if (const auto c = defaultDriveC(m.program_)) m.drives.mount('C', *c);
    m.trace("start");
    if (m.trace_) {
        const std::optional<Disc>& disc = m.disc();
        m.trace("disc " + (!disc ? std::string("none") : disc->title.empty() ? disc->device : disc->title));
        // What the started programs say of TRKPLAY_DEVICE is about the disc of this setting.
        if (disc) m.trace("disc from " + disc->from);
    }
    return {};
}

}  // namespace host

// SPDX-License-Identifier: GPL-3.0-or-later
// console_run.cpp: the end of a run on the Linux PC: the failure report, the "Hit any key"
// wait, and giving the host back what the run took.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "console/console.h"
#include "console/failure_report.h"
#include "platform/host/child_process.h"
#include "platform/host/display/script_runner.h"
#include "platform/host/machine.h"
#include "platform/host/plays_on.h"

namespace host {

[[noreturn]] void failRun(console::Failure failure, console::Place at) {
    Machine& m = machine();
    const std::string report = console::failureReport(failure, at);
    m.trace("failure " + std::string(console::failureMessage(failure)));
    m.exitStatus = 1;
    m.adapter.endOfLine();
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

[[noreturn]] void endRun() {
    host::Machine& m = host::machine();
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
        if (const std::string note = host::playsOnNote(m.programEnvironment()); !note.empty())
            std::fprintf(stderr, "cadenzo: %s\n", note.c_str());
    m.trace("end");
    // The report stands on standard output once the display is gone.
    if (!m.lateReport.empty() && (std::fputs(m.lateReport.c_str(), stdout) == EOF || std::fflush(stdout) != 0))
        m.hostError = std::string("cannot write the report to standard output: ") + std::strerror(errno);
    std::fflush(stdout);
    if (!m.hostError.empty()) {
        std::fprintf(stderr, "cadenzo: %s\n", m.hostError.c_str());
        m.exitStatus = 1;
    }
    std::fflush(stderr);
    std::exit(m.exitStatus);
}

}  // namespace console

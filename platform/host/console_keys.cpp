// SPDX-License-Identifier: GPL-3.0-or-later
// console_keys.cpp: the console's keyboard services on the Linux PC: the poll, and a line
// read at a prompt with the PC's line input over the adapter.
#include "console/console.h"
#include "platform/host/machine.h"
#include "platform/pc/line_input.h"

namespace {

// The Linux PC's keys for the line input: the display's, or the script's, and a broken
// line ends the run as after a report.
class LineKeys {
public:
    explicit LineKeys(host::Machine& machine) : m_(machine) {}
    host::KeyWord waitForKeyWord() { return m_.waitForKeyWord(); }
    void bell() { m_.bell(); }
    void discardTypedKeys() { m_.keyboard.discardAll(); }
    void lineStarted() { m_.adapter.setCursorVisible(true); }
    void lineEnded() { m_.adapter.setCursorVisible(false); }
    [[noreturn]] void lineBroken() {
        m_.adapter.setCursorVisible(false);
        m_.trace("break");
        host::endRunAfterReport("*Break*\n");
    }

private:
    host::Machine& m_;
};

}  // namespace

namespace console {

Key pollKey() {
    host::Machine& m = host::machine();
    m.display->pollInput();
    const Key key = m.keyboard.poll();
    if (key.empty()) {
        m.display->present();
        if (!m.frameSincePoll) m.display->idle();
    }
    m.frameSincePoll = false;
    return key;
}

Line readLine(std::string_view prompt) {
    host::Machine& m = host::machine();
    LineKeys keys(m);
    return pc::readLine(m.adapter, keys, prompt);
}

}  // namespace console

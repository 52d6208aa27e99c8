// SPDX-License-Identifier: GPL-3.0-or-later
// line_input_web.cpp: a line read at a prompt on the page's PC: the PC's line input over
// the adapter, with the page's keys (the person's, or the script's).
#include "console/console.h"
#include "platform/pc/line_input.h"
#include "platform/web/web_pc.h"

namespace {

// A broken line ends the run as after a report.
class LineKeys {
public:
    explicit LineKeys(web::WebPc& pc) : pc_(pc) {}
    host::KeyWord waitForKeyWord() { return pc_.waitForKeyWord(); }
    void bell() { pc_.bell(); }
    void discardTypedKeys() { pc_.keyboard.discardAll(); }
    void lineStarted() { pc_.adapter.setCursorVisible(true); }
    void lineEnded() { pc_.adapter.setCursorVisible(false); }
    [[noreturn]] void lineBroken() {
        pc_.adapter.setCursorVisible(false);
        web::endRunAfterReport(web::RunEnd::Ended, "*Break*\n");
    }

private:
    web::WebPc& pc_;
};

}  // namespace

namespace console {

Line readLine(std::string_view prompt) {
    web::WebPc& m = web::machine();
    LineKeys keys(m);
    return pc::readLine(m.adapter, keys, prompt);
}

}  // namespace console

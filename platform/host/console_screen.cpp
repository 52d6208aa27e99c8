// SPDX-License-Identifier: GPL-3.0-or-later
// console_screen.cpp: the console's display services on the Linux PC: modes, pages,
// pixels and text, on the emulated adapter.
#include <string>

#include "console/console.h"
#include "platform/host/machine.h"

namespace {

void check(host::Fault fault, console::Place at) {
    if (fault != host::Fault::None) host::failRun(console::Failure::IllegalFunctionCall, at);
}

}  // namespace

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
    if (drawPage == m.adapter.drawPage() && shownPage == m.adapter.shownPage()) return;
    check(m.adapter.selectPages(drawPage, shownPage), at);
    m.trace("pages " + std::to_string(drawPage) + " " + std::to_string(shownPage));
}

void copyPage(int fromPage, int toPage, Place at) {
    host::Machine& m = machine();
    check(m.adapter.copyPage(fromPage, toPage), at);
    if (toPage == m.adapter.shownPage()) {
        m.trace("frame");
        m.frameShown();
    }
}

void plotPixel(float x, float y, int colour) { machine().adapter.plotPixel(x, y, colour); }

void setTextColour(int colour) { machine().adapter.setTextColour(colour); }

void moveCursor(int row, int column, Place at) { check(machine().adapter.moveCursor(row, column), at); }

void clearScreen() { machine().adapter.clearScreen(); }

void printLine(std::string_view text) { machine().adapter.printLine(text); }

void print(std::string_view text) { machine().adapter.print(text); }

}  // namespace console

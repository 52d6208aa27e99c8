// SPDX-License-Identifier: GPL-3.0-or-later
// menu.cpp: the player menu: six actions, each running trkplay once.
#include "menu/menu.h"

#include <array>
#include <string_view>

#include "title/title.h"

// Shows the menu once, reads a line and carries out the table row whose key equals it, then
// returns to the title mode. A row is data: an optional step before, a command, and an optional
// wait after. The two lines here outlive a menu visit, and trackArgs changes only when a row asks
// for track numbers.
console::Line choice;
console::Line trackArgs;

namespace {

constexpr int MENU_COLOUR = 14;

constexpr std::array<std::string_view, 9> MENU_LINES = {
    "                                  CADENZO",
    "You need trkplay.exe to run this program.  Here are your choices.",
    "-----------------------------------------------------------------------------",
    "1. Shows all the tracks on your CD.",
    "2. Stops music from playing.",
    "3. Plays a track. ",
    "4. (# of starting track) (# of ending track) Plays from track n to track m.",
    "5. Plays the entire CD",
    "6. Prints the UPC symbol of the CD.  Only some CDs support this.",
};

constexpr std::string_view CHOICE_PROMPT = "Type in your choice (1-6): ";
constexpr std::string_view CONTINUE_MESSAGE = "Press any key to continue";
constexpr std::string_view PLAYER = "trkplay";

enum class Before { Nothing, ChangeDirectory, ReadTrackArgs };
enum class Command { Interpreter, PlayerWithTrackArgs };
enum class After { Nothing, WaitForKey };

// beforeText is ignored when before is Nothing, and commandLine when the command is
// PlayerWithTrackArgs, so such rows leave them empty.
struct Action {
    std::string_view key;
    Before before;
    std::string_view beforeText;  // the directory, or the track prompt
    Command command;
    std::string_view commandLine;
    After after;
};

// Rows 3 and 4 differ only in key and prompt: nothing here checks how many numbers were typed.
constexpr std::array<Action, 6> ACTIONS = {{
    {"1", Before::ChangeDirectory, "C:\\CADENZO", Command::Interpreter, "trkplay index", After::WaitForKey},
    {"2", Before::Nothing, "", Command::Interpreter, "trkplay stop", After::Nothing},
    {"3", Before::ReadTrackArgs, "Track number: ", Command::PlayerWithTrackArgs, "", After::WaitForKey},
    {"4", Before::ReadTrackArgs, "Enter the first and the last tracks you want to play. Syntax(n m) ",
     Command::PlayerWithTrackArgs, "", After::WaitForKey},
    {"5", Before::Nothing, "", Command::Interpreter, "trkplay all", After::WaitForKey},
    {"6", Before::Nothing, "", Command::Interpreter, "trkplay upc", After::WaitForKey},
}};

// The order matters: the directory or track words must be in place before the command starts.
void carryOut(const Action& action) {
    switch (action.before) {
    case Before::Nothing: break;
    case Before::ChangeDirectory: console::changeDirectory(action.beforeText); break;
    case Before::ReadTrackArgs: trackArgs = console::readLine(action.beforeText); break;
    }
    switch (action.command) {
    case Command::Interpreter: console::runCommand(action.commandLine); break;
    // Typed words go as arguments, not joined into an interpreter command line: "2 5" at row 4
    // runs trkplay with "2 5".
    case Command::PlayerWithTrackArgs: console::runProgram(PLAYER, trackArgs.text()); break;
    }
    if (action.after == After::WaitForKey) waitForKey();
}

}  // namespace

void waitForKey() {
    console::printLine(CONTINUE_MESSAGE);
    // An empty key means none was ready, so this polls until one arrives.
    while (console::pollKey().empty()) {
    }
}

void runMenu() {
    console::enterMode(console::Mode::Menu);
    console::moveCursor(1, 1);
    console::clearScreen();
    console::setTextColour(MENU_COLOUR);
    for (const std::string_view line : MENU_LINES) console::printLine(line);
    // An empty line or "7" matches no row, so the menu closes without a message.
    choice = console::readLine(CHOICE_PROMPT);
    // Every row is compared; the text matches at most one key.
    for (const Action& action : ACTIONS)
        if (choice.text() == action.key) carryOut(action);
    // Leaves no earlier key in lastKey when the title mode returns.
    lastKey = console::Key{};
    console::enterMode(console::Mode::Title);
}

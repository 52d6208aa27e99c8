// SPDX-License-Identifier: GPL-3.0-or-later
// programs.cpp: the interpreter's program lookup and drive C of the page.
#include "platform/web/programs.h"

#include <string>
#include <vector>

#include "platform/pc/teletype.h"
#include "platform/web/player.h"
#include "platform/web/web_pc.h"

namespace web {

namespace {

// The folders of drive C: the root and the one the menu's track listing changes to.
constexpr std::string_view FOLDER = "CADENZO";

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
        if (up(a[i]) != up(b[i])) return false;
    }
    return true;
}

// The program a name finds: trkplay, with or without its .EXE.
bool isPlayer(std::string_view name) { return sameName(name, "trkplay") || sameName(name, "trkplay.exe"); }

void runFound(std::string_view name, std::string_view words) {
    WebPc& m = machine();
    if (!isPlayer(name)) {
        // As the interpreter says it; the menu goes on to its wait.
        m.adapter.print(std::string(name) + ": command not found");
        m.adapter.endOfLine();
        return;
    }
    host::Teletype teletype(m.adapter, [&m] { m.bell(); });
    m.adapter.setCursorVisible(true);
    runPlayer(words, [&teletype](std::string_view text) {
        // A terminal's output: each end of line is a carriage return and a line feed.
        for (const char c : text) {
            if (c == '\n') teletype.write("\r\n");
            else teletype.write(std::string_view(&c, 1));
        }
    });
    m.adapter.setCursorVisible(false);
    // The menu prints on from here; off the text window, it starts a new line first.
    if (m.adapter.cursorRow() == 25) m.adapter.endOfLine();
    m.present();
}

}  // namespace

void runInterpreter(std::string_view commandLine) {
    std::size_t at = commandLine.find_first_not_of(' ');
    if (at == std::string_view::npos) return;
    const std::size_t end = std::min(commandLine.find(' ', at), commandLine.size());
    const std::string_view name = commandLine.substr(at, end - at);
    runFound(name, end < commandLine.size() ? commandLine.substr(end + 1) : std::string_view{});
}

void runNamedProgram(std::string_view program, std::string_view words) { runFound(program, words); }

std::optional<console::Failure> changeDriveDirectory(WebPc& m, std::string_view path) {
    if (path.size() >= 2 && path[1] == ':') {
        if (!sameName(path.substr(0, 1), "C")) return console::Failure::PathNotFound;
        path.remove_prefix(2);
    }
    std::string directory = m.currentDirectory;
    if (!path.empty() && path[0] == '\\') {
        directory.clear();
        path.remove_prefix(1);
    }
    while (!path.empty()) {
        const std::size_t slash = std::min(path.find('\\'), path.size());
        const std::string_view part = path.substr(0, slash);
        path.remove_prefix(std::min(slash + 1, path.size()));
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (directory.empty()) return console::Failure::PathNotFound;
            directory.clear();
        } else if (directory.empty() && sameName(part, FOLDER)) {
            directory = FOLDER;
        } else {
            return console::Failure::PathNotFound;
        }
    }
    m.currentDirectory = directory;
    return std::nullopt;
}

}  // namespace web

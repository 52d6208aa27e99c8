// SPDX-License-Identifier: GPL-3.0-or-later
// process.cpp: the command services: a command line through the interpreter, trkplay
// with its words, and the change of a drive's directory.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/host/child_process.h"
#include "platform/host/machine.h"
#include "platform/host/program_environment.h"
#include "platform/pc/command_line.h"

extern char** environ;

namespace host {

namespace {

using pc::COMMAND_TEXT_LIMIT;

// The interpreter named by the first environment entry that begins exactly with "COMSPEC=".
std::optional<std::string> comspec() {
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "COMSPEC=", 8) == 0) return std::string(*entry + 8);
    return std::nullopt;
}

std::vector<std::string> wordsOf(std::string_view text) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ' ') {
            ++at;
            continue;
        }
        const std::size_t end = std::min(text.find(' ', at), text.size());
        words.emplace_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

void checkLength(std::size_t length, console::Place at) {
    if (length > COMMAND_TEXT_LIMIT) failRun(console::Failure::IllegalFunctionCall, at);
}

// The folder a started program runs in: the current drive's, else ours.
std::filesystem::path runFolder(const Machine& m) {
    if (const auto folder = m.drives.hostCurrentDirectory()) return *folder;
    std::error_code error;
    return std::filesystem::current_path(error);
}

// What a started program uses of this PC.
ProgramTerminal programTerminal(Machine& m) {
    return ProgramTerminal{m.adapter,
                           m.keyboard,
                           *m.display,
                           [&m] { m.bell(); },
                           [&m](std::string_view event) { m.trace(event); },
                           m.drives.hostCurrentDirectory()};
}

}  // namespace

}  // namespace host

namespace console {

void runCommand(std::string_view commandLine, Place at) {
    host::checkLength(commandLine.size(), at);
    host::Machine& m = host::machine();
    if (commandLine.find("trkplay") != std::string_view::npos) m.ranTrkplay = true;
    // Without COMSPEC, /bin/sh stands in for \COMMAND.COM.
    const auto interpreter = host::comspec();
    const std::vector<std::string> argv = interpreter
                                              ? std::vector<std::string>{*interpreter, "/C", std::string(commandLine)}
                                              : std::vector<std::string>{"/bin/sh", "-c", std::string(commandLine)};
    switch (host::runOnTerminal(host::programTerminal(m), argv, m.programEnvironment())) {
    case host::StartError::None: return;
    case host::StartError::OutOfMemory: host::failRun(Failure::OutOfMemory, at);
    case host::StartError::CannotStart: host::failRun(Failure::IllegalFunctionCall, at);
    case host::StartError::FolderGone: host::failRun(Failure::PathNotFound, at);
    }
}

void runProgram(std::string_view program, std::string_view words, Place at) {
    host::checkLength(program.size() + 1 + words.size(), at);
    host::Machine& m = host::machine();
    const std::string name(program);
    if (name == "trkplay") m.ranTrkplay = true;
    // Found as the interpreter finds it: on its PATH, from the drive's current folder.
    const auto path = host::findOnPath(name, m.programPath(), host::runFolder(m));
    std::vector<std::string> argv = {path ? path->string() : name};
    for (auto& word : host::wordsOf(words)) argv.push_back(std::move(word));
    if (path && host::runOnTerminal(host::programTerminal(m), argv, m.programEnvironment()) == host::StartError::None)
        return;
    // As a shell would say it; the menu goes on to its wait.
    m.adapter.print(name + (path ? ": cannot be started" : ": command not found"));
    m.adapter.endOfLine();
}

void changeDirectory(std::string_view path, Place at) {
    host::Machine& m = host::machine();
    if (const auto failure = m.drives.changeDirectory(path)) host::failRun(*failure, at);
    m.trace("cd " + m.drives.currentDirectory(path.size() >= 2 && path[1] == ':' ? path[0] : m.drives.currentDrive()));
}

}  // namespace console

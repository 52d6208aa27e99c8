// process.cpp: running a command through the interpreter, or trkplay with its words, on a
// pseudo-terminal of 80x25 whose output the BIOS teletype draws on the menu screen.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/host/cp437.h"
#include "platform/host/machine.h"
#include "platform/host/pc_keyboard.h"

extern char** environ;

namespace host {

namespace {

// What DOS allows in a command tail.
constexpr std::size_t COMMAND_TEXT_LIMIT = 124;

// The interpreter named by the first environment entry that begins exactly with "COMSPEC=".
std::optional<std::string> comspec() {
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "COMSPEC=", 8) == 0) return std::string(*entry + 8);
    return std::nullopt;
}

// Where a program stands on PATH, as the interpreter would find it.
std::optional<std::string> findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const auto colon = rest.find(':');
        std::string folder(rest.substr(0, colon));
        if (folder.empty()) folder = ".";
        const std::string candidate = folder + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        if (colon == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(colon + 1);
    }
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

// Turns a started program's UTF-8 (or plain bytes) into code page 437 for the teletype.
class Utf8ToCp437 {
public:
    template <typename Out>
    void feed(unsigned char byte, Out out) {
        if (pending_ == 0) {
            if (byte < 0x80) return out(byte);
            if ((byte & 0xE0) == 0xC0) start(byte & 0x1F, 1);
            else if ((byte & 0xF0) == 0xE0) start(byte & 0x0F, 2);
            else if ((byte & 0xF8) == 0xF0) start(byte & 0x07, 3);
            else out('?');
            return;
        }
        if ((byte & 0xC0) != 0x80) {
            pending_ = 0;
            out('?');
            return feed(byte, out);
        }
        code_ = code_ << 6 | (byte & 0x3F);
        if (--pending_ == 0) {
            for (int c = 0x80; c < 256; ++c)
                if (CP437_TO_UNICODE[static_cast<std::size_t>(c)] == code_) return out(static_cast<unsigned char>(c));
            out('?');
        }
    }

private:
    void start(std::uint32_t bits, int more) {
        code_ = bits;
        pending_ = more;
    }
    std::uint32_t code_ = 0;
    int pending_ = 0;
};

// Draws what a program prints: text through the teletype, escape sequences consumed.
class Teletype {
public:
    explicit Teletype(Machine& machine) : machine_(machine) {}

    void write(const char* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) take(static_cast<unsigned char>(bytes[i]));
    }

private:
    enum class State { Text, Escape, Control, String, StringEscape };

    void take(unsigned char byte) {
        switch (state_) {
        case State::Text:
            if (byte == 0x1B) state_ = State::Escape;
            else if (byte == 0x07) machine_.bell();
            else if (byte == '\r' || byte == '\n' || byte == '\b' || byte == '\t') machine_.adapter.teletype(byte);
            else if (byte >= 0x20 && byte != 0x7F) utf8_.feed(byte, [this](unsigned char c) { machine_.adapter.teletype(c); });
            return;
        case State::Escape:
            // ESC [ starts a control sequence, ESC ] P _ ^ a string; anything else is one byte.
            state_ = byte == '[' ? State::Control
                     : (byte == ']' || byte == 'P' || byte == '_' || byte == '^') ? State::String
                                                                                  : State::Text;
            return;
        case State::Control:
            if (byte >= 0x40 && byte <= 0x7E) state_ = State::Text;
            return;
        case State::String:
            if (byte == 0x07) state_ = State::Text;
            else if (byte == 0x1B) state_ = State::StringEscape;
            return;
        case State::StringEscape:
            state_ = byte == '\\' ? State::Text : State::String;
            return;
        }
    }

    Machine& machine_;
    State state_ = State::Text;
    Utf8ToCp437 utf8_;
};

// The bytes a terminal would send for a PC key, for the started program's input.
std::string bytesForKey(KeyWord word) {
    const char code = static_cast<char>(word & 0xFF);
    if (word == CTRL_BREAK) return "\x03";
    if (code != 0 && static_cast<unsigned char>(code) != 0xE0) return std::string(1, code);
    switch (word >> 8) {
    case scan::UP: return "\x1b[A";
    case scan::DOWN: return "\x1b[B";
    case scan::RIGHT: return "\x1b[C";
    case scan::LEFT: return "\x1b[D";
    case scan::HOME: return "\x1b[H";
    case scan::END: return "\x1b[F";
    case scan::PGUP: return "\x1b[5~";
    case scan::PGDN: return "\x1b[6~";
    case scan::INS: return "\x1b[2~";
    case scan::DEL: return "\x1b[3~";
    case scan::function(1): return "\x1bOP";
    case scan::function(2): return "\x1bOQ";
    case scan::function(3): return "\x1bOR";
    case scan::function(4): return "\x1bOS";
    default: return {};
    }
}

enum class StartError { None, OutOfMemory, CannotStart };

// Runs argv on a pty and draws its output until it ends. The child reports a failed exec
// through a close-on-exec pipe, so that a missing program is told from one that ran.
StartError runOnTerminal(const std::vector<std::string>& argv) {
    Machine& m = machine();
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto directory = m.drives.hostCurrentDirectory();

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return StartError::OutOfMemory;
    winsize size{25, 80, 0, 0};
    int master = -1;
    const pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
    if (child < 0) {
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        return error == ENOMEM || error == EAGAIN ? StartError::OutOfMemory : StartError::CannotStart;
    }
    if (child == 0) {
        ::close(report[0]);
        if (directory) (void)::chdir(directory->c_str());
        ::execv(args[0], args.data());
        const int error = errno;
        (void)::write(report[1], &error, sizeof error);
        _exit(127);
    }
    ::close(report[1]);
    int execError = 0;
    const bool failed = ::read(report[0], &execError, sizeof execError) == sizeof execError;
    ::close(report[0]);
    if (failed) {
        ::waitpid(child, nullptr, 0);
        ::close(master);
        return execError == ENOMEM ? StartError::OutOfMemory : StartError::CannotStart;
    }

    m.trace("run " + [&] {
        std::string line;
        for (std::size_t i = 1; i < argv.size(); ++i) line += (i > 1 ? " [" : "[") + argv[i] + "]";
        return line;
    }());
    Teletype teletype(m);
    m.adapter.setCursorVisible(true);
    bool running = true;
    const auto started = std::chrono::steady_clock::now();
    auto lastOutput = started;
    bool spoken = false;
    for (;;) {
        // Keys typed meanwhile go to the program; Ctrl+C becomes its interrupt on the pty.
        // Keys typed ahead wait in the buffer, as on the PC, until the program is up: it has
        // printed something, or had a second to start.
        m.display->pollHostInput();
        const bool ready = spoken || std::chrono::steady_clock::now() - started > std::chrono::seconds(1);
        while (ready && !m.keyboard.empty()) {
            const std::string bytes = bytesForKey(*m.keyboard.take());
            if (!bytes.empty()) (void)::write(master, bytes.data(), bytes.size());
        }
        pollfd fd{master, POLLIN, 0};
        const int readable = ::poll(&fd, 1, 15);
        if (readable > 0) {
            char buffer[4096];
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got > 0) {
                teletype.write(buffer, static_cast<std::size_t>(got));
                spoken = true;
                lastOutput = std::chrono::steady_clock::now();
            } else if (got < 0 && errno == EINTR) {
                continue;
            } else {
                break;  // every writer has closed the terminal
            }
        }
        if (running) {
            int status = 0;
            if (::waitpid(child, &status, WNOHANG) == child) {
                running = false;
                lastOutput = std::chrono::steady_clock::now();
            }
        } else if (readable == 0 && std::chrono::steady_clock::now() - lastOutput > std::chrono::milliseconds(50)) {
            break;  // it has ended, and what it left behind keeps the terminal open but quiet
        }
        m.display->present();
    }
    if (running) ::waitpid(child, nullptr, 0);
    ::close(master);
    m.adapter.setCursorVisible(false);
    // The menu prints on from here; off the text window, it starts a new line first.
    if (m.adapter.cursorRow() == 25) m.adapter.endOfLine();
    m.display->present();
    return StartError::None;
}

void checkLength(std::size_t length, console::Place at) {
    if (length > COMMAND_TEXT_LIMIT) failRun(console::Failure::IllegalFunctionCall, at);
}

}  // namespace

}  // namespace host

namespace console {

void runCommand(std::string_view commandLine, Place at) {
    host::checkLength(commandLine.size(), at);
    // Without COMSPEC, /bin/sh stands in for \COMMAND.COM.
    const auto interpreter = host::comspec();
    const std::vector<std::string> argv = interpreter
        ? std::vector<std::string>{*interpreter, "/C", std::string(commandLine)}
        : std::vector<std::string>{"/bin/sh", "-c", std::string(commandLine)};
    switch (host::runOnTerminal(argv)) {
    case host::StartError::None: return;
    case host::StartError::OutOfMemory: host::failRun(Failure::OutOfMemory, at);
    case host::StartError::CannotStart: host::failRun(Failure::IllegalFunctionCall, at);
    }
}

void runProgram(std::string_view program, std::string_view words, Place at) {
    host::checkLength(program.size() + 1 + words.size(), at);
    const std::string name(program);
    const auto path = host::findOnPath(name);
    std::vector<std::string> argv = {path.value_or(name)};
    for (auto& word : host::wordsOf(words)) argv.push_back(std::move(word));
    if (path && host::runOnTerminal(argv) == host::StartError::None) return;
    // As a shell would say it; the menu goes on to its wait.
    host::machine().adapter.print(name + (path ? ": cannot be started" : ": command not found"));
    host::machine().adapter.endOfLine();
}

void changeDirectory(std::string_view path, Place at) {
    host::Machine& m = host::machine();
    if (const auto failure = m.drives.changeDirectory(path)) host::failRun(*failure, at);
    m.trace("cd " + m.drives.currentDirectory(path.size() >= 2 && path[1] == ':' ? path[0] : m.drives.currentDrive()));
}

}  // namespace console

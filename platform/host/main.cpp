// SPDX-License-Identifier: GPL-3.0-or-later
// main.cpp: cadenzo's entry on Linux: the PC's settings, then the system's start-up.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "platform/host/cd_drive.h"
#include "platform/host/machine.h"
#include "title/title.h"

namespace {

// Writes text to standard output as the last thing before exit; a failed write says so
// on standard error and gives status 1, as the standard tools do.
int writeAndExit(std::string_view text, int status) {
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
    if (written) return status;
    std::fprintf(stderr, "cadenzo: write error: %s\n", std::strerror(errno));
    return 1;
}

// A closed standard descriptor would be taken by the next file we open (a started
// program's report pipe, the trace) and written to by mistake: /dev/null stands in.
void openClosedStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

// Held back so that saying memory ran out needs none; freed when it does.
char* reserve = nullptr;
bool started = false;  // the PC of the run exists: its end gives the display back

// Out of memory, wherever asked for: the run ends with one line and status 1, through
// the end of the run once the PC exists, so that the display is given back.
void onOutOfMemory() {
    delete[] reserve;
    reserve = nullptr;
    static bool failing = false;
    const bool first = !failing;
    failing = true;
    if (first && started) host::failHost("out of memory");
    constexpr char LINE[] = "cadenzo: out of memory\n";
    (void)!::write(STDERR_FILENO, LINE, sizeof LINE - 1);
    // Once more while ending: nothing more is tried.
    if (!first) ::_exit(1);
    std::exit(1);
}

// Made before any other object of the program, which may allocate as it is made.
struct OutOfMemoryHandler {
    OutOfMemoryHandler() { std::set_new_handler(onOutOfMemory); }
};
__attribute__((init_priority(101))) const OutOfMemoryHandler OUT_OF_MEMORY_HANDLER;

}  // namespace

int main(int argc, char** argv) {
    reserve = new char[256 * 1024];
    const host::ParsedOptions parsed = host::parseOptions(argc, argv);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "cadenzo: %s (try --help)\n", parsed.error.c_str());
        return 2;
    }
    // These go to standard output as it is: a closed one is an error to report.
    if (parsed.options.help) return writeAndExit(host::helpText(), 0);
    if (parsed.options.version) return writeAndExit(std::string(host::versionText()) + "\n", 0);
    // A disc that cannot be one is a bad option, said before anything starts.
    if (!parsed.options.cd.empty())
        if (const std::string error = host::checkCdOption(parsed.options.cd); !error.empty()) {
            std::fprintf(stderr, "cadenzo: %s (try --help)\n", error.c_str());
            return 2;
        }
    openClosedStandardDescriptors();
    // The first step of a run: the operating system must be DOS 2.10 or later.
    if (parsed.options.dosMajor * 100 + parsed.options.dosMinor < 210)
        return writeAndExit("Requires DOS 2.10 or later\n", 1);
    // run.sh chooses SDL's dummy output on a machine without sound: the menu would say
    // "Playing track 3" in silence. A person who looks at the PC (and at the terminal its
    // messages go to) hears why, once.
    if (const char* audio = std::getenv("SDL_AUDIODRIVER"); audio != nullptr && std::string_view(audio) == "dummy" &&
                                                            parsed.options.display != "none" && ::isatty(STDERR_FILENO))
        std::fputs("cadenzo: no sound output (SDL_AUDIODRIVER=dummy): the disc plays silently\n", stderr);
    if (const std::string error = host::startMachine(parsed.options); !error.empty()) {
        std::fprintf(stderr, "cadenzo: %s\n", error.c_str());
        return 1;
    }
    started = true;
    startUp();
    console::endRun();
}

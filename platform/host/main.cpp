// main.cpp: cadenzo's entry on Linux: the PC's settings, then the system's start-up.
#include <cstdio>

#include "platform/host/machine.h"
#include "title/title.h"

int main(int argc, char** argv) {
    const host::ParsedOptions parsed = host::parseOptions(argc, argv);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "cadenzo: %s (try --help)\n", parsed.error.c_str());
        return 2;
    }
    if (parsed.options.help) {
        std::fputs(host::HELP_TEXT, stdout);
        return 0;
    }
    if (parsed.options.version) {
        std::puts("cadenzo 1.1");
        return 0;
    }
    // The first step of a run: the operating system must be DOS 2.10 or later.
    if (parsed.options.dosMajor * 100 + parsed.options.dosMinor < 210) {
        std::puts("Requires DOS 2.10 or later");
        return 0;
    }
    if (const std::string error = host::startMachine(parsed.options); !error.empty()) {
        std::fprintf(stderr, "cadenzo: %s\n", error.c_str());
        return 1;
    }
    startUp();
    console::endRun();
}

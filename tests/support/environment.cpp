// SPDX-License-Identifier: GPL-3.0-or-later
// environment.cpp: every suite starts in the same environment, whatever the calling shell
// exported: the table CMake makes of CADENZO_TEST_ENVIRONMENT, and no SDL_* at all. Compiled
// into each program that links test_support, so it runs before any test (and before GoogleTest
// discovers them).
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Setting {
    const char* name;
    const char* value;  // nullptr: cleared
};

constexpr Setting SETTINGS[] = {
#include "tests/support/test_environment.inc"
};

// Static, so that each suite has its own copy and the linker keeps it.
const bool ISOLATED = [] {
    std::vector<std::string> sdl;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "SDL_", 4) == 0) sdl.emplace_back(*e, std::strcspn(*e, "="));
    }
    for (const std::string& name : sdl) ::unsetenv(name.c_str());
    for (const Setting& s : SETTINGS) {
        if (s.value) {
            ::setenv(s.name, s.value, 1);
        } else {
            ::unsetenv(s.name);
        }
    }
    return true;
}();

}  // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// window_module.cpp: opening the window display. The window and SDL live in a module of
// their own, loaded only when a window is to open, so that a headless or terminal run
// starts without SDL and the many libraries it brings.
#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "platform/host/display/display.h"
#include "platform/host/display/window_entry.h"

namespace host {

namespace {

// The module's place beside the program: <bin>/../lib/cadenzo/cadenzo-window.so, the same
// in the build tree and once installed.
std::filesystem::path windowModulePath() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return WINDOW_MODULE_NAME;
    return program.parent_path() / WINDOW_MODULE_FROM_PROGRAM / WINDOW_MODULE_NAME;
}

}  // namespace

std::unique_ptr<Display> makeWindowDisplay(const DisplayContext& pc, std::string& error) {
    // The module stays loaded to the end of the run: the display's code is in it.
    const std::filesystem::path path = windowModulePath();
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = dlerror();
        error = std::string("cannot open a window: ") + (why ? why : path.string());
        return nullptr;
    }
    const auto make = reinterpret_cast<decltype(&cadenzoMakeWindowDisplay)>(dlsym(module, WINDOW_ENTRY_NAME));
    if (!make) {
        error = "cannot open a window: " + path.string() + " is not the window module";
        return nullptr;
    }
    return std::unique_ptr<Display>(make(pc, error));
}

}  // namespace host

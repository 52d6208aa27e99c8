// SPDX-License-Identifier: GPL-3.0-or-later
// window_module.cpp: opening the window display. The window and SDL live in a module of
// their own, loaded only when a window is to open, so that a headless or terminal run
// starts without SDL and the many libraries it brings.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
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

// Why the module may not be loaded (empty: it may). A copy of cadenzo finds it beside
// itself, wherever the copy is: the module, its folder and every folder above must belong
// to us or to root, and no one else may write them; a sticky folder (/tmp) lets others
// add their own names, but not take ours.
std::string untrusted(const std::filesystem::path& module) {
    const uid_t us = ::geteuid();
    const auto ours = [us](const struct stat& info) { return info.st_uid == us || info.st_uid == 0; };
    struct stat info {};
    if (::stat(module.c_str(), &info) != 0) return {};  // not there: the loader says so
    if (!ours(info)) return module.string() + " belongs to another user";
    if (info.st_mode & (S_IWGRP | S_IWOTH)) return module.string() + " can be written by others";
    bool holder = true;
    for (std::filesystem::path folder = module.parent_path();; folder = folder.parent_path()) {
        if (::stat(folder.c_str(), &info) != 0) return "cannot look at " + folder.string();
        if (!ours(info)) return folder.string() + " belongs to another user";
        if ((info.st_mode & (S_IWGRP | S_IWOTH)) && (holder || !(info.st_mode & S_ISVTX)))
            return folder.string() + " can be written by others";
        if (folder == folder.parent_path()) return {};
        holder = false;
    }
}

}  // namespace

std::unique_ptr<Display> makeWindowDisplay(const DisplayContext& pc, std::string& error) {
    // The module stays loaded to the end of the run: the display's code is in it.
    std::error_code ignored;
    const std::filesystem::path found = windowModulePath();
    // A bare name is looked for in the loader's own folders.
    const std::filesystem::path path =
        found.has_parent_path() ? std::filesystem::weakly_canonical(found, ignored) : found;
    if (const std::string why = path.has_parent_path() ? untrusted(path) : ""; !why.empty()) {
        const std::string refusal = "the window module is not loaded: " + why;
        if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
            error = "cannot open a window: " + refusal;
            return nullptr;
        }
        std::fprintf(stderr, "cadenzo: %s; the terminal display stands in\n", refusal.c_str());
        return makeTerminalDisplay(pc, error);
    }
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

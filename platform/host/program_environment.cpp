// SPDX-License-Identifier: GPL-3.0-or-later
// program_environment.cpp: the started programs' environment, PATH, and finding a program on it.
#include "platform/host/program_environment.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>

namespace host {

bool namesUtf8(std::string_view locale) {
    std::string lower;
    for (const char c : locale) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

std::string characterLocaleName() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (const char* value = std::getenv(name); value && *value) return value;
    return {};
}

namespace {

// The PC's screen reads what a program prints as UTF-8 and shows it in code page 437, so
// the programs are told their terminal is UTF-8 whatever CADENZO's own locale is: a
// trkplay in the C locale would print a title's ö as ?.
// A name this system has no locale for (LANG=en_US.UTF-8 where only C.UTF-8 is) makes a
// program's setlocale fail whole, leaving it in the C locale whatever else is set: such
// names go.
void sayTheTerminalIsUtf8(std::vector<std::string>& environment, LocaleCheck installed) {
    std::erase_if(environment, [&](const std::string& e) {
        const auto equals = e.find('=');
        const std::string_view name = std::string_view(e).substr(0, equals);
        if (equals == std::string::npos || equals + 1 == e.size() || (name != "LANG" && !name.starts_with("LC_")))
            return false;
        return !installed(std::string_view(e).substr(equals + 1));
    });
    const auto value = [&](std::string_view name) { return environmentValue(environment, name); };
    const auto all = value("LC_ALL"), ctype = value("LC_CTYPE"), lang = value("LANG");
    const std::optional<std::string>& inForce = all && !all->empty() ? all : ctype && !ctype->empty() ? ctype : lang;
    if (inForce && namesUtf8(*inForce)) return;
    std::erase_if(environment, [&](const std::string& e) {
        return e.starts_with("LC_CTYPE=") || (all && !all->empty() && e.starts_with("LC_ALL="));
    });
    environment.push_back("LC_CTYPE=C.UTF-8");
    if (all && !all->empty()) environment.push_back("LC_ALL=C.UTF-8");
}

}  // namespace

bool localeInstalled(std::string_view name) {
    const locale_t locale = ::newlocale(LC_ALL_MASK, std::string(name).c_str(), static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) return false;
    ::freelocale(locale);
    return true;
}

std::vector<std::string> programEnvironment(char** environment, const std::optional<Disc>& disc,
                                            const std::filesystem::path& programFolder, LocaleCheck installed) {
    std::vector<std::string> result;
    std::optional<std::string> path;
    for (char** entry = environment; *entry; ++entry) {
        const std::string_view text = *entry;
        if (text.starts_with("PATH=")) {
            if (!path) path = std::string(text.substr(5));
            continue;
        }
        if (disc && text.starts_with("TRKPLAY_DEVICE=")) continue;
        result.emplace_back(text);
    }
    // The interpreter's own default when there is no PATH at all.
    std::string value = path.value_or("/usr/local/bin:/usr/bin:/bin");
    bool present = false;
    for (std::string_view rest = value; !present;) {
        const auto colon = rest.find(':');
        present = rest.substr(0, colon) == programFolder.string();
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    if (!present && !programFolder.empty()) value += (value.empty() ? "" : ":") + programFolder.string();
    result.push_back("PATH=" + value);
    if (disc) result.push_back("TRKPLAY_DEVICE=" + disc->device);
    sayTheTerminalIsUtf8(result, installed);
    return result;
}

std::optional<std::string> environmentValue(const std::vector<std::string>& environment, std::string_view name) {
    for (const auto& entry : environment)
        if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=')
            return entry.substr(name.size() + 1);
    return std::nullopt;
}

std::optional<std::filesystem::path> findOnPath(std::string_view name, std::string_view path,
                                                const std::filesystem::path& folder) {
    const auto runnable = [](const std::filesystem::path& candidate) {
        struct stat info {};
        return ::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
               ::faccessat(AT_FDCWD, candidate.c_str(), X_OK, AT_EACCESS) == 0;
    };
    if (name.find('/') != std::string_view::npos) {
        const std::filesystem::path candidate = folder / std::filesystem::path(name);
        return runnable(candidate) ? std::optional(candidate) : std::nullopt;
    }
    while (true) {
        const auto colon = path.find(':');
        // An empty entry is the current folder; relative ones start from it too.
        const std::string_view entry = path.substr(0, colon);
        const std::filesystem::path candidate =
            (folder / std::filesystem::path(entry.empty() ? "." : entry) / std::filesystem::path(name))
                .lexically_normal();
        if (runnable(candidate)) return candidate;
        if (colon == std::string_view::npos) return std::nullopt;
        path.remove_prefix(colon + 1);
    }
}

}  // namespace host

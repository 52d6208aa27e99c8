// SPDX-License-Identifier: GPL-3.0-or-later
// drives.cpp: DOS paths on host folders.
#include "platform/host/drives.h"

#include <unistd.h>

#include <sys/stat.h>
#include <algorithm>
#include <cctype>
#include <cerrno>

namespace host {

namespace {

// Keeps a host folder and a current directory for each DOS drive and turns DOS paths into host
// paths. A drive has to be mounted before changeDirectory can succeed on it. The directory is held
// as a list of names below the folder, which hostPath joins for the host and currentDirectory
// joins with backslashes for display. defaultDriveC stands apart: it only looks for a folder and
// mounts nothing.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// Names must hold no separators, as /= with an absolute path would replace the root;
// changeDirectory splits at both kinds.
std::filesystem::path hostPath(const std::filesystem::path& root, const std::vector<std::string>& components) {
    std::filesystem::path path = root;
    for (const auto& c : components) path /= c;
    return path;
}

}  // namespace

// Mounting again replaces the folder and returns that drive to its root. Whether the folder exists
// is not checked here.
void Drives::mount(char letter, std::filesystem::path folder) {
    Drive& d = drive(static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
    d.folder = std::move(folder);
    d.directory.clear();
}

// The letter must be A to Z in upper case, since it becomes an array index as it is.
bool Drives::mounted(char letter) const { return drive(letter).folder.has_value(); }

std::optional<console::Failure> Drives::changeDirectory(std::string_view dosPath) {
    char letter = currentDrive_;
    if (dosPath.size() >= 2 && dosPath[1] == ':' && std::isalpha(static_cast<unsigned char>(dosPath[0]))) {
        letter = static_cast<char>(std::toupper(static_cast<unsigned char>(dosPath[0])));
        dosPath.remove_prefix(2);
    }
    Drive& d = drive(letter);
    if (!d.folder) return console::Failure::PathNotFound;

    // The work is done on a copy, so a failure halfway leaves the drive where it was.
    std::vector<std::string> components = d.directory;
    if (!dosPath.empty() && (dosPath.front() == '\\' || dosPath.front() == '/')) components.clear();
    std::size_t start = 0;
    // The bound includes the end itself: "SUB\" yields a last empty name, which is skipped, and
    // start then passes the size.
    while (start <= dosPath.size()) {
        std::size_t end = dosPath.find_first_of("\\/", start);
        if (end == std::string_view::npos) end = dosPath.size();
        const std::string_view name = dosPath.substr(start, end - start);
        start = end + 1;
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            // At the drive's root ".." changes nothing, as in "\..\SUB", which gives SUB.
            if (!components.empty()) components.pop_back();
            continue;
        }
        // The name as written first: a folder that may be entered but not listed still
        // has it. Else the entry whose name matches, as DOS does, without regard to case.
        const std::filesystem::path here = hostPath(*d.folder, components);
        std::error_code error;
        if (std::filesystem::is_directory(here / std::string(name), error)) {
            components.emplace_back(name);
            continue;
        }
        std::filesystem::directory_iterator entries(here, error);
        if (error)
            return error == std::errc::permission_denied ? console::Failure::PathFileAccessError
                                                         : console::Failure::PathNotFound;
        std::optional<std::string> found;
        // An entry spelled exactly as asked wins over one differing in case. If that entry is a
        // plain file, the result is PathNotFound even with a folder SUB beside a file Sub.
        for (const auto& entry : entries) {
            const std::string entryName = entry.path().filename().string();
            if (entryName == name) {
                found = entryName;
                break;
            }
            if (!found && sameName(entryName, name)) found = entryName;
        }
        if (!found || !std::filesystem::is_directory(here / *found, error)) return console::Failure::PathNotFound;
        components.push_back(*found);
    }
    const std::filesystem::path target = hostPath(*d.folder, components);
    // Execute permission on a folder is the right to enter it. For "\" the loop touches no folder,
    // so this is the only check.
    if (::access(target.c_str(), X_OK) != 0)
        return errno == EACCES ? console::Failure::PathFileAccessError : console::Failure::PathNotFound;
    d.directory = std::move(components);
    return std::nullopt;
}

std::string Drives::currentDirectory(char letter) const {
    std::string path;
    for (const auto& c : drive(letter).directory) path += "\\" + c;
    return path.empty() ? "\\" : path;
}

std::optional<std::filesystem::path> Drives::hostCurrentDirectory() const {
    const Drive& d = drive(currentDrive_);
    if (!d.folder) return std::nullopt;
    return hostPath(*d.folder, d.directory);
}

std::optional<std::filesystem::path> defaultDriveC(const std::filesystem::path& program) {
    const std::filesystem::path bin = program.parent_path();
    // The first folder that exists wins: /opt/app/bin/app gives /opt/app/drive-c if that is there.
    for (const auto& candidate : {bin / ".." / "drive-c", bin / ".." / "share" / "cadenzo" / "drive-c"}) {
        std::error_code error;
        // The program's own path is the kernel's, free of links and dots, so its folder's
        // ".." is plain text to take away (a link at drive-c itself is followed when used).
        if (std::filesystem::is_directory(candidate, error))
            return std::filesystem::absolute(candidate, error).lexically_normal();
    }
    return std::nullopt;
}

}  // namespace host

// SPDX-License-Identifier: GPL-3.0-or-later
// cd_drive.cpp: choosing the PC's CD drive's disc and reading its title.
#include "platform/host/cd_drive.h"

#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>  // CDSL_CURRENT is INT_MAX
#include <cstdint>
#include <cstring>
#include <string_view>

#include "common/unique_fd.h"
#include "trkplay/src/cue.h"

namespace host {

namespace {

// A drive with an audio disc in it, asked the cheap way: no reading of the disc.
bool holdsAudioDisc(const std::string& drive) {
    // On Linux, O_NONBLOCK lets a CD drive be opened even when it is empty, so the status can be
    // asked for.
    const common::UniqueFd fd(::open(drive.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return false;
    if (::ioctl(fd.get(), CDROM_DRIVE_STATUS, CDSL_CURRENT) != CDS_DISC_OK) return false;
    // A failed call gives -1, which matches neither kind and so counts as no audio disc.
    const int kind = ::ioctl(fd.get(), CDROM_DISC_STATUS, 0);
    return kind == CDS_AUDIO || kind == CDS_MIXED;
}

Disc discOf(const std::string& device, const char* from, bool withTitle) {
    Disc disc{absoluteDevice(device), {}, from};
    // A drive can be passed here too: readSheet refuses whatever is not a regular file, and the
    // title then stays empty.
    if (withTitle) disc.title = sheetTitle(disc.device);
    return disc;
}

// Only `s` is folded to lower case, so the suffix must be given in lower case: "DISC.CUE" matches
// ".cue".
bool endsWithIgnoringCase(std::string_view s, std::string_view suffix) {
    if (s.size() < suffix.size()) return false;
    s.remove_prefix(s.size() - suffix.size());
    for (std::size_t i = 0; i < s.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != suffix[i]) return false;
    return true;
}

// A sheet's bytes: a regular file of at most a sheet's size, with no NUL but in UTF-16.
// Looked at before it is opened, since opening a device may do something by itself (a tape
// rewinds), and opened without blocking, so that a FIFO put there since cannot hold the start.
std::optional<std::string> readSheet(const std::string& path, std::string& why) {
    struct stat info {};
    // A failed stat is not reported here; the open below then fails as a rule and supplies the
    // reason.
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        why = "not a regular file";
        return std::nullopt;
    }
    const common::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd || ::fstat(fd.get(), &info) != 0) {
        why = std::strerror(errno);
        return std::nullopt;
    }
    // Asked again of the open descriptor, since the path may name something else by now.
    if (!S_ISREG(info.st_mode)) {
        why = "not a regular file";
        return std::nullopt;
    }
    if (static_cast<std::uint64_t>(info.st_size) > trkplay::MAX_SHEET_BYTES) {
        why = "too large for a CUE sheet";
        return std::nullopt;
    }
    std::string text;
    char buffer[16384];
    // The file may grow after its size was taken, so the loop has its own bound. It can pass the
    // limit by at most one buffer, and the check after it refuses such a text.
    while (text.size() <= trkplay::MAX_SHEET_BYTES) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::strerror(errno);
            return std::nullopt;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        // The mark is looked for at the start of the whole text, not of this buffer, so later
        // pieces of a UTF-16 sheet may hold NUL bytes too.
        const bool utf16 = text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF");
        if (!utf16 && std::string_view(buffer, static_cast<std::size_t>(n)).find('\0') != std::string_view::npos) {
            why = "not text";
            return std::nullopt;
        }
    }
    if (text.size() > trkplay::MAX_SHEET_BYTES) {
        why = "too large for a CUE sheet";
        return std::nullopt;
    }
    return text;
}

}  // namespace

// Links in the folder are resolved but the last name is kept, so a link such as /dev/cdrom stays
// under its own name. When a step fails, the path comes back as far as it was made.
std::string absoluteDevice(const std::string& path) {
    std::error_code error;
    const std::filesystem::path made = std::filesystem::absolute(path, error);
    if (error) return path;
    const std::filesystem::path name = made.filename();
    // These endings name a folder rather than an entry in one, so there is no last name to keep
    // and the whole path is resolved.
    if (name.empty() || name == "." || name == "..") {
        const auto resolved = std::filesystem::canonical(made, error);
        return error ? made.string() : resolved.string();
    }
    const auto folder = std::filesystem::canonical(made.parent_path(), error);
    // A folder that is not there stays as given: no lexical folding of `..`.
    return error ? made.string() : (folder / name).string();
}

// An empty result means the option can be used; otherwise it is the message to show, opening with
// the option as typed.
std::string checkCdOption(const std::string& cd) {
    const std::string named = "--cd " + cd + ": ";
    struct stat info {};
    if (::stat(cd.c_str(), &info) != 0)
        return named + (errno == ENOENT ? "no such file or drive" : std::strerror(errno));
    // A drive is accepted without asking whether a disc is in it.
    if (S_ISBLK(info.st_mode)) return {};
    if (S_ISDIR(info.st_mode)) return named + "a folder, not a disc image or a drive";
    if (!S_ISREG(info.st_mode)) return named + "not a disc image or a drive";
    // These two kinds pass on their names alone; only a .cue sheet is read and parsed here.
    if (endsWithIgnoringCase(cd, ".toc") || endsWithIgnoringCase(cd, ".nrg")) return {};
    if (!endsWithIgnoringCase(cd, ".cue"))
        return named + "not a disc image (a .cue or .toc sheet, an .nrg image) or a drive";
    std::string why;
    const std::optional<std::string> text = readSheet(cd, why);
    if (!text) return named + why;
    const trkplay::ParsedSheet parsed = trkplay::parseCueSheet(*text);
    // The line number is left out when the parser gives none above 0.
    if (parsed.error)
        return named + (parsed.error->line > 0 ? "line " + std::to_string(parsed.error->line) + ": " : "") +
               parsed.error->what;
    return {};
}

std::optional<Disc> chooseDisc(const std::string& cdOption, const char* environmentDevice,
                               const std::filesystem::path& program, const std::vector<std::string>& drives,
                               bool withTitle) {
    // The first source that applies wins: the option, the environment, a drive with an audio disc,
    // then the demo. The first two are taken without a look at the disc, so a bad one does not
    // fall through to the next.
    if (!cdOption.empty()) return discOf(cdOption, "--cd", withTitle);
    if (environmentDevice && *environmentDevice) return discOf(environmentDevice, "TRKPLAY_DEVICE", withTitle);
    // Drives are tried in the order given, and one found this way has no title even when
    // `withTitle` is set.
    for (const auto& drive : drives)
        if (holdsAudioDisc(drive)) return Disc{drive, {}, "a drive"};
    const std::filesystem::path bin = program.parent_path();
    // Both places are relative to the program: for /usr/bin/cadenzo the first is
    // /usr/share/cadenzo.
    for (const auto& demo :
         {bin / ".." / "share" / "cadenzo" / "cadenzo-demo.cue", bin / ".." / "demo" / "cadenzo-demo.cue"}) {
        std::error_code error;
        if (std::filesystem::is_regular_file(demo, error))
            return discOf(std::filesystem::weakly_canonical(demo, error).string(), "the demo disc", withTitle);
    }
    return std::nullopt;
}

// Unreadable sheets, sheets with errors and sheets without a title all give an empty string; the
// reason is dropped, as a title is not needed to play.
std::string sheetTitle(const std::filesystem::path& sheet) {
    std::string why;
    const std::optional<std::string> text = readSheet(sheet.string(), why);
    if (!text) return {};
    const trkplay::ParsedSheet parsed = trkplay::parseCueSheet(*text);
    return parsed.error ? std::string() : parsed.sheet.title;
}

}  // namespace host

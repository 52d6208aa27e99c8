// SPDX-License-Identifier: GPL-3.0-or-later
// image_check.h: cdrdao TOC files and Nero NRG images checked before libcdio reads them.
// libcdio's readers trust what they read (sizes, counts, modes), so a crafted image can
// crash them; only what passes here reaches them, in a form they read safely.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace trkplay {

// The TOC file's text as libcdio is to read it: every line is one trkplay knows to be
// safe there, written anew with single spaces, and every data file named by its
// absolute path (a relative one is found beside the TOC file, as for CUE sheets).
// Throws Error "path:line: what" for the first line that is refused.
std::string checkTocFile(const std::string& path, std::string_view text);

// Checks an NRG image's footer: its chunks, their sizes and positions within the file,
// the track and index entries, at most 99 tracks, CD-Text that libcdio can read.
// `tail` holds the last tail.size() bytes of the file of fileSize bytes (at least
// NRG_TAIL_BYTES, or the whole file when it is shorter). Throws Error "path: what".
// libcdio asserts that a footer is at most 4096 bytes but reads a longer one well (a
// 99-track DAOX footer is 5,800): trkplay's log handler lets it go on.
inline constexpr std::size_t NRG_TAIL_BYTES = 65536;
void checkNrgImage(const std::string& path, std::string_view tail, std::uint64_t fileSize);

// Reads the tail of an open NRG image and checks it; throws Error.
void checkNrgFile(const std::string& path, int fd);

// A TOC text written to a private temporary file for libcdio, which only opens by name
// (and one ending in .toc); removed with its folder when this goes.
class TempTocFile {
public:
    explicit TempTocFile(std::string_view text);
    ~TempTocFile();
    TempTocFile(const TempTocFile&) = delete;
    TempTocFile& operator=(const TempTocFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string folder_, path_;
};

}  // namespace trkplay

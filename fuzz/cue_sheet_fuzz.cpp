// SPDX-License-Identifier: GPL-3.0-or-later
// Random bytes read as a CUE sheet: the parser either names a line that cannot be used or
// gives a sheet that keeps its promises (rising tracks 1-99, each with INDEX 01, text as UTF-8).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "trkplay/src/cue.h"
#include "trkplay/src/text.h"

namespace {

void require(bool condition) {
    if (!condition) __builtin_trap();
}

void checkText(const std::string& s) { require(trkplay::isUtf8(s)); }

void checkSheet(const trkplay::CueSheet& sheet) {
    require(!sheet.files.empty() && !sheet.tracks.empty() && sheet.tracks.size() <= 99);
    if (sheet.catalog) require(sheet.catalog->size() == 13);
    checkText(sheet.title);
    checkText(sheet.performer);
    int previous = 0;
    std::size_t file = 0;
    std::int32_t frame = -1;
    for (const trkplay::SheetTrack& t : sheet.tracks) {
        require(t.number > previous && t.number <= 99);
        previous = t.number;
        require(t.index(1) != nullptr);
        require(t.pregap >= 0 && t.postgap >= 0);
        require(t.isrc.empty() || t.isrc.size() == 12);
        checkText(t.title);
        checkText(t.performer);
        int number = -1;
        for (const trkplay::SheetIndex& i : t.indexes) {
            require(number < 0 || i.number == number + 1);
            number = i.number;
            require(i.file < sheet.files.size() && i.file >= file);
            if (i.file != file) frame = -1;
            file = i.file;
            require(i.frame >= frame);
            frame = i.frame;
        }
    }
    for (const trkplay::SheetFile& f : sheet.files) {
        require(!f.name.empty());
        checkText(f.name);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const trkplay::ParsedSheet parsed = trkplay::parseCueSheet(text);
    if (parsed.error) {
        require(parsed.error->line >= 0);
        require(trkplay::isUtf8(parsed.error->what));
    } else {
        checkSheet(parsed.sheet);
    }
    // The text helpers on the same bytes.
    std::string decoded = trkplay::decodeText(text);
    checkText(decoded);
    std::string shown = trkplay::printable(text);
    for (unsigned char c : shown) require(c >= 0x20 && c != 0x7F);
    require(trkplay::textWidth(trkplay::textPrefix(decoded, 10)) <= 10);
    return 0;
}

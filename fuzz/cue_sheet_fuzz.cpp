// SPDX-License-Identifier: GPL-3.0-or-later
// Random bytes read as a CUE sheet: the parser either names a line that cannot be used or
// gives a sheet that keeps its promises (rising tracks 1-99, each with INDEX 01, text as UTF-8),
// and that sheet laid out on files of sizes taken from the bytes gives a disc that keeps its own.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "trkplay/src/cue.h"
#include "trkplay/src/layout.h"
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

// The segments follow one another from sector 0 to the lead-out; each track lies within
// the disc, starts at or after its pregap, and ends at or after its start.
void checkLayout(const trkplay::CueSheet& sheet, std::string_view data) {
    std::vector<trkplay::LayoutFile> files;
    for (std::size_t f = 0; f < sheet.files.size(); ++f) {
        const std::size_t at = data.empty() ? 0 : (f * 7) % data.size();
        const auto sectors = static_cast<std::uint64_t>(data.empty() ? 0 : static_cast<unsigned char>(data[at])) * 37;
        files.push_back({sectors * 2352 + f % 3, f % 2 == 1, "f"});
    }
    const trkplay::SheetLayout layout = trkplay::layOutSheet(sheet, files);
    if (!layout.error.empty()) return;
    const trkplay::DiscInfo& disc = layout.disc;
    std::int32_t next = 0;
    for (const trkplay::Segment& s : layout.segments) {
        require(s.lsn == next && s.count >= 0);
        next += s.count;
    }
    require(next == disc.leadout);
    require(disc.tracks.size() == sheet.tracks.size());
    for (const trkplay::Track& t : disc.tracks) {
        require(t.lsn >= 0 && t.lsn <= disc.leadout);
        require(t.pregap <= t.lsn && t.end >= t.lsn && t.end <= disc.leadout);
        for (const trkplay::Span& span : trkplay::playSpans(disc, t.number, t.number))
            require(span.begin <= span.end && span.end <= disc.leadout);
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
        checkLayout(parsed.sheet, text);
    }
    // The text helpers on the same bytes.
    std::string decoded = trkplay::decodeText(text);
    checkText(decoded);
    std::string shown = trkplay::printable(text);
    for (unsigned char c : shown) require(c >= 0x20 && c != 0x7F);
    require(trkplay::textWidth(trkplay::textPrefix(decoded, 10)) <= 10);
    return 0;
}

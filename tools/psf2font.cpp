// SPDX-License-Identifier: GPL-3.0-or-later
// psf2font: makes a C++ table of 256 glyphs in code page 437 order from PSF console fonts
// (gzip'd, PSF1 or PSF2), found through their Unicode tables, and a file of drawn glyphs.
//   psf2font HEIGHT NAME OUTPUT.cpp GLYPHS.txt FONT.psf.gz...
// Every character gets a glyph of its own: a drawn one where GLYPHS.txt has it, else the first
// font's that the font means for that character (not a stand-in it shows for several) and that
// no other character has, else the next font's. Only the blanks (00h, 20h, FFh) look alike;
// a character left without a glyph fails the build.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/utf8.h"
#include "platform/pc/cp437.h"

namespace {

std::vector<std::uint8_t> readGzip(const char* path) {
    gzFile file = gzopen(path, "rb");
    if (!file) return {};
    std::vector<std::uint8_t> data;
    std::uint8_t buffer[4096];
    int got;
    while ((got = gzread(file, buffer, sizeof buffer)) > 0) data.insert(data.end(), buffer, buffer + got);
    gzclose(file);
    return data;
}

struct Font {
    std::string name;
    std::vector<std::uint8_t> data;
    unsigned count = 0, height = 0, bytesPerGlyph = 0;
    const std::uint8_t* glyphs = nullptr;
    std::map<std::uint32_t, unsigned> byCodePoint;
    std::map<unsigned, std::uint32_t> meant;  // each glyph's first code point: what it is drawn for

    void add(std::uint32_t u, unsigned glyph) {
        byCodePoint.emplace(u, glyph);
        meant.emplace(glyph, u);
    }
};

std::uint32_t le32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }

bool parse(const std::vector<std::uint8_t>& d, Font& font) {
    if (d.size() > 4 && d[0] == 0x36 && d[1] == 0x04) {
        const unsigned mode = d[2];
        font.height = font.bytesPerGlyph = d[3];
        font.count = (mode & 1) ? 512 : 256;
        font.glyphs = d.data() + 4;
        std::size_t at = 4 + std::size_t(font.count) * font.bytesPerGlyph;
        if (at > d.size()) return false;
        if (mode & 6) {
            for (unsigned glyph = 0; glyph < font.count && at + 1 < d.size(); ++glyph) {
                bool sequence = false;
                for (;;) {
                    if (at + 1 >= d.size()) return false;
                    const std::uint32_t u = d[at] | d[at + 1] << 8;
                    at += 2;
                    if (u == 0xFFFF) break;
                    if (u == 0xFFFE) sequence = true;
                    if (!sequence) font.add(u, glyph);
                }
            }
        }
        return true;
    }
    if (d.size() > 32 && le32(d.data()) == 0x864AB572) {
        const std::uint32_t headerSize = le32(&d[8]), flags = le32(&d[12]);
        font.count = le32(&d[16]);
        font.bytesPerGlyph = le32(&d[20]);
        font.height = le32(&d[24]);
        if (le32(&d[28]) != 8) return false;
        font.glyphs = d.data() + headerSize;
        std::size_t at = headerSize + std::size_t(font.count) * font.bytesPerGlyph;
        if (at > d.size()) return false;
        if (flags & 1) {
            for (unsigned glyph = 0; glyph < font.count && at < d.size(); ++glyph) {
                bool sequence = false;
                while (at < d.size() && d[at] != 0xFF) {
                    if (d[at] == 0xFE) {
                        sequence = true;
                        ++at;
                        continue;
                    }
                    const common::Utf8Step step = common::decodeUtf8(
                        std::string_view(reinterpret_cast<const char*>(d.data()) + at, d.size() - at));
                    at += step.length;
                    if (!sequence && step.status == common::Utf8Status::Character) font.add(step.character, glyph);
                }
                ++at;
            }
        }
        return true;
    }
    return false;
}

using Glyph = std::vector<std::uint8_t>;

// GLYPHS.txt: "U+XXXX HEIGHT" lines, each followed by HEIGHT rows of '#' and '.'.
bool readDrawn(const char* path, unsigned height, std::map<std::uint32_t, Glyph>& drawn) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    int lineNumber = 0;
    auto fault = [&](const char* what) {
        std::fprintf(stderr, "psf2font: %s:%d: %s\n", path, lineNumber, what);
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNumber;
        if (line.empty() || line[0] == ';') continue;
        unsigned u = 0, rows = 0;
        if (std::sscanf(line.c_str(), "U+%x %u", &u, &rows) != 2) return fault("expected U+XXXX HEIGHT");
        Glyph glyph;
        for (unsigned row = 0; row < rows; ++row) {
            if (!std::getline(in, line)) return fault("the glyph ends early");
            ++lineNumber;
            if (line.size() != 8 || line.find_first_not_of("#.") != std::string::npos)
                return fault("a row is 8 of '#' and '.'");
            std::uint8_t bits = 0;
            for (char pixel : line) bits = static_cast<std::uint8_t>(bits << 1 | (pixel == '#'));
            glyph.push_back(bits);
        }
        if (rows == height && !drawn.emplace(u, glyph).second) return fault("drawn twice");
    }
    return true;
}

std::uint32_t codePoint(unsigned code) { return code == 0 ? 0x20 : host::CP437_TO_UNICODE[code]; }
bool isBlank(unsigned code) { return code == 0x00 || code == 0x20 || code == 0xFF; }

// The glyph `font` draws for `code` when it draws one for that character alone.
std::optional<Glyph> ownGlyph(const Font& font, unsigned code) {
    unsigned glyph;
    if (font.byCodePoint.empty()) {
        if (code >= font.count) return std::nullopt;
        glyph = code;
    } else {
        const auto found = font.byCodePoint.find(codePoint(code));
        if (found == font.byCodePoint.end()) return std::nullopt;
        glyph = found->second;
        if (font.meant.at(glyph) != codePoint(code) && !isBlank(code)) return std::nullopt;
    }
    const std::uint8_t* rows = font.glyphs + std::size_t(glyph) * font.bytesPerGlyph;
    return Glyph(rows, rows + font.height);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: psf2font HEIGHT NAME OUTPUT.cpp GLYPHS.txt FONT.psf.gz...\n");
        return 2;
    }
    const unsigned height = static_cast<unsigned>(std::atoi(argv[1]));
    std::map<std::uint32_t, Glyph> drawn;
    if (!readDrawn(argv[4], height, drawn)) {
        std::fprintf(stderr, "psf2font: cannot read the drawn glyphs of %s\n", argv[4]);
        return 1;
    }
    std::vector<Font> fonts;
    fonts.reserve(static_cast<std::size_t>(argc - 5));
    for (int i = 5; i < argc; ++i) {
        Font& font = fonts.emplace_back();
        const std::string path = argv[i];
        font.name = path.substr(path.find_last_of('/') + 1);
        font.data = readGzip(argv[i]);
        if (font.data.empty() || !parse(font.data, font) || font.height != height || font.bytesPerGlyph != height) {
            std::fprintf(stderr, "psf2font: %s is not a PSF font of 8x%u glyphs\n", argv[i], height);
            return 1;
        }
    }

    std::array<std::optional<Glyph>, 256> chosen;
    std::array<std::string, 256> source;
    const Glyph blank(height, 0);
    auto taken = [&](const Glyph& glyph) {
        if (glyph == blank) return true;
        return std::any_of(chosen.begin(), chosen.end(), [&](const auto& c) { return c && *c == glyph; });
    };
    for (unsigned code = 0; code < 256; ++code) {
        const auto found = drawn.find(codePoint(code));
        if (found != drawn.end()) {
            chosen[code] = found->second;
            source[code] = "drawn";
        }
    }
    // A font's glyph that it also gives another character still to be chosen is no one's.
    auto ambiguous = [&](const Font& font, unsigned code, const Glyph& glyph) {
        for (unsigned other = 0; other < 256; ++other) {
            if (other == code || isBlank(other) || (source[other] == "drawn")) continue;
            const auto theirs = ownGlyph(font, other);
            if (theirs && *theirs == glyph) return true;
        }
        return false;
    };
    // The first font first, so that what it draws well stays as it is; then the others in turn.
    for (const Font& font : fonts) {
        for (unsigned code = 0; code < 256; ++code) {
            if (chosen[code]) continue;
            const auto glyph = ownGlyph(font, code);
            if (!glyph) continue;
            if (isBlank(code)) {
                if (*glyph != blank) continue;
            } else if (taken(*glyph) || ambiguous(font, code, *glyph)) {
                continue;
            }
            chosen[code] = glyph;
            source[code] = font.name;
        }
    }
    unsigned missing = 0;
    for (unsigned code = 0; code < 256; ++code) {
        if (chosen[code]) continue;
        std::fprintf(stderr, "psf2font: no glyph of its own for %02Xh (U+%04X): draw one in %s\n", code,
                     unsigned(codePoint(code)), argv[4]);
        ++missing;
    }
    if (missing) return 1;

    std::ofstream out(argv[3]);
    out << "// Generated by psf2font from";
    for (const Font& font : fonts) out << ' ' << font.name;
    out << " and glyphs.txt. Do not edit.\n"
        << "#include \"platform/pc/font.h\"\n\nnamespace host {\n\n"
        << "const std::array<std::array<std::uint8_t, " << height << ">, 256> " << argv[2] << " = {{\n";
    std::map<std::string, unsigned> counts;
    for (unsigned code = 0; code < 256; ++code) {
        ++counts[source[code]];
        out << "    {{";
        for (unsigned row = 0; row < height; ++row)
            out << (row ? ", " : "") << "0x" << std::hex << unsigned((*chosen[code])[row]) << std::dec;
        out << "}},\n";
    }
    out << "}};\n\n}  // namespace host\n";
    std::printf("psf2font: %s:", argv[2]);
    for (const auto& [name, count] : counts) std::printf(" %u %s", count, name.c_str());
    std::printf("\n");
    return out ? 0 : 1;
}

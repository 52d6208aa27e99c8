// SPDX-License-Identifier: GPL-3.0-or-later
// What the TOC and NRG fuzz targets share: a disc image opened as trkplay opens it, with
// libcdio's own complaints about what it reads made fatal.
#pragma once
#include <cdio/cdio.h>
#include <cdio/logging.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "trkplay/src/cdio_library.h"
#include "trkplay/src/disc.h"

namespace fuzz {

inline void require(bool condition) {
    if (!condition) __builtin_trap();
}

// libcdio asserts and errors on what it cannot read and then goes on; an image that passed
// the check must never make it do that. One assert is known to be wrong (an NRG footer
// may be longer than 4096 bytes, and is read well), and trkplay's handler lets it pass.
inline void strictLog(cdio_log_level_t level, const char* message) {
    if (level == CDIO_LOG_ASSERT && std::strstr(message, "(size - footer_start) <= 4096") != nullptr) return;
    require(level < CDIO_LOG_ERROR);
}

// trkplay's own handler keeps libcdio's messages quiet; the fuzz targets put theirs in its
// place once libcdio is loaded, and trkplay sets its handler only at that load.
inline void useStrictLog() {
    static const bool once = [] {
        trkplay::cdio().logSetHandler(strictLog);
        return true;
    }();
    require(once);
}

// Opens the image as trkplay does, looks at every track as its listing does and reads the
// sectors around each track's start and the lead-out. False when it is refused (by the
// check or by libcdio, each with a message).
inline bool openAndRead(const std::string& path) {
    try {
        trkplay::Disc disc(path);
        const trkplay::DiscInfo& info = disc.info();
        require(!info.tracks.empty() && info.tracks.size() <= 99);
        std::vector<uint8_t> buf(trkplay::SECTOR_BYTES);
        for (const trkplay::Track& t : info.tracks) {
            for (int32_t lsn : {t.lsn, t.end - 1}) {
                try {
                    if (lsn >= 0 && lsn < info.leadout) disc.read(lsn, 1, buf.data());
                } catch (const trkplay::Error& e) {
                    require(e.what()[0] != '\0');
                }
            }
        }
        return true;
    } catch (const trkplay::Error& e) {
        require(e.what()[0] != '\0');
        return false;
    }
}

}  // namespace fuzz

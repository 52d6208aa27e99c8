// SPDX-License-Identifier: GPL-3.0-or-later
// Random TOC files: trkplay's check refuses them naming the line, or libcdio reads the text
// the check gives it through trkplay's Disc without an assert, an error, a crash or a fault.
// The TOC's folder holds a.bin (30 sectors), an empty file e.bin and a FIFO f.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz/image_disc.h"
#include "trkplay/src/image_check.h"

namespace {

struct Folder {
    std::string dir, toc;
    Folder() {
        char d[] = "/tmp/toc-fuzz-XXXXXX";
        fuzz::require(::mkdtemp(d) != nullptr);
        dir = d;
        toc = dir + "/disc.toc";
        std::ofstream(dir + "/a.bin", std::ios::binary) << std::string(30 * 2352, '\x11');
        const std::ofstream empty(dir + "/e.bin", std::ios::binary);
        fuzz::require(::mkfifo((dir + "/f").c_str(), 0600) == 0);
    }
    ~Folder() {
        for (const char* name : {"a.bin", "e.bin", "f", "disc.toc"}) ::unlink((dir + "/" + name).c_str());
        ::rmdir(dir.c_str());
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::useStrictLog();
    static Folder folder;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    bool accepted = true;
    try {
        std::string checked = trkplay::checkTocFile(folder.toc, text);
        // What libcdio is given passes the check again, unchanged: it is in the checked form.
        fuzz::require(trkplay::checkTocFile(folder.toc, checked) == checked);
    } catch (const trkplay::Error& e) {
        fuzz::require(std::string_view(e.what()).rfind(folder.toc, 0) == 0);
        accepted = false;
    }
    {
        std::ofstream out(folder.toc, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    bool opened = fuzz::openAndRead(folder.toc);
    if (!accepted) fuzz::require(!opened);
    return 0;
}

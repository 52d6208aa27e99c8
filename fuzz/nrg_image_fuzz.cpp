// SPDX-License-Identifier: GPL-3.0-or-later
// Random NRG footers: trkplay's check refuses them with a message, or libcdio reads the
// image through trkplay's Disc without an assert, an error, a crash or a fault.
// The input's first four bytes give the size of the (zero) data before its footer, so
// that short inputs can still describe tracks of real size.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/image_disc.h"
#include "trkplay/src/image_check.h"

namespace {

struct Image {
    int fd = -1;
    std::string dir, path;
    Image() {
        fd = ::memfd_create("nrg", MFD_CLOEXEC);
        fuzz::require(fd >= 0);
        char d[] = "/tmp/nrg-fuzz-XXXXXX";
        fuzz::require(::mkdtemp(d) != nullptr);
        dir = d;
        path = dir + "/image.nrg";
        fuzz::require(::symlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path.c_str()) == 0);
    }
    ~Image() {
        ::unlink(path.c_str());
        ::rmdir(dir.c_str());
    }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::useStrictLog();
    static Image image;
    if (size < 4) return 0;
    const uint64_t dataBytes =
        (static_cast<uint64_t>(data[0]) << 24 | data[1] << 16 | data[2] << 8 | data[3]) & 0x3FFFFFFF;
    const uint64_t total = dataBytes + (size - 4);
    fuzz::require(::ftruncate(image.fd, 0) == 0 && ::ftruncate(image.fd, static_cast<off_t>(total)) == 0);
    fuzz::require(::pwrite(image.fd, data + 4, size - 4, static_cast<off_t>(dataBytes)) ==
                  static_cast<ssize_t>(size - 4));
    bool accepted = true;
    try {
        trkplay::checkNrgFile(image.path, image.fd);
    } catch (const trkplay::Error& e) {
        fuzz::require(e.what()[0] != '\0');
        accepted = false;
    }
    // What the check let through, libcdio must read; what it refused, trkplay's Disc refuses too.
    bool opened = fuzz::openAndRead(image.path);
    if (!accepted) fuzz::require(!opened);
    return 0;
}

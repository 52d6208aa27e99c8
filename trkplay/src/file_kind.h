// SPDX-License-Identifier: GPL-3.0-or-later
// file_kind.h: what a file is, in words, for refusing one that is not what was wanted.
#pragma once
#include <sys/stat.h>

namespace trkplay {

// "a folder", "a FIFO", ...; "not a regular file" for what has no name of its own here.
inline const char* fileKind(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISLNK(mode)) return "a symlink";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    return "not a regular file";
}

}  // namespace trkplay

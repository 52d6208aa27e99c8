// SPDX-License-Identifier: GPL-3.0-or-later
// xserver.h: a private X server (Xvfb) for the tests and benchmarks that open windows, on a
// display number the server picks itself.
#pragma once

#include <sys/types.h>

#include <string>

namespace support {

class XServer {
public:
    // Starts `program` (Xvfb) with one screen of the size given, and waits until it takes
    // connections. Many servers starting at once can trip over each other's display
    // numbers, and a server that exits or stays silent is stopped and started again.
    explicit XServer(const std::string& program, const std::string& screen = "1024x768x24");
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool running() const { return pid_ > 0; }
    const std::string& display() const { return display_; }  // ":N"
    const std::string& error() const { return error_; }      // why it did not start

private:
    bool tryStart(const std::string& program, const std::string& screen);
    void stop();

    pid_t pid_ = -1;
    std::string display_;
    std::string error_;
};

}  // namespace support

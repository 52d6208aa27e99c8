// SPDX-License-Identifier: GPL-3.0-or-later
// xserver_environment.h: one private X server for a whole test program, started before its first test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "tests/support/xserver.h"

namespace support {

// Registered with ::testing::AddGlobalTestEnvironment; `display` is empty when none started.
class XServerEnvironment : public ::testing::Environment {
public:
    explicit XServerEnvironment(std::string program) : program_(std::move(program)) {}
    void SetUp() override {
        server_ = std::make_unique<XServer>(program_);
        ASSERT_TRUE(server_->running()) << server_->error();
        display = server_->display();
    }
    void TearDown() override { server_.reset(); }
    static inline std::string display;

private:
    std::string program_;
    std::unique_ptr<XServer> server_;
};

}  // namespace support

// SPDX-License-Identifier: GPL-3.0-or-later
// keyboard.h: the PC's keyboard as the BIOS keeps it: a buffer of 15 key words
// (scan code << 8 | character code) and the keyboard flags byte of the BIOS data area.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "console/console.h"
#include "platform/pc/key_word.h"

namespace host {

using pc::CTRL_BREAK;
using pc::keyFromWord;
using pc::KeyWord;
namespace flag = pc::flag;

class Keyboard {
public:
    static constexpr int CAPACITY = 15;

    // A key typed into a full buffer sounds the bell and is lost.
    bool type(KeyWord word);
    bool empty() const { return count_ == 0; }
    int size() const { return count_; }
    std::optional<KeyWord> take();
    void discardAll() { head_ = count_ = 0; }
    // Takes out the first key word that `matches`, keeping the others in order.
    bool removeFirst(bool (*matches)(KeyWord));

    // The poll of INT 16h as the system sees it: Ctrl+Break is taken out and not reported.
    console::Key poll();

    std::uint8_t& flags() { return flags_; }
    std::uint8_t flags() const { return flags_; }

    std::function<void()> onBell;

private:
    std::array<KeyWord, CAPACITY> buffer_{};
    int head_ = 0;
    int count_ = 0;
    std::uint8_t flags_ = 0;
};

}  // namespace host

// SPDX-License-Identifier: GPL-3.0-or-later
// keyboard.cpp: the BIOS-like keyboard buffer.
#include "platform/pc/keyboard.h"

namespace host {

// Keeps the waiting words in a ring from head_, the oldest, for count_ slots: with head_ 13 and
// count_ 4, the next goes into slot 2.
bool Keyboard::type(KeyWord word) {
    if (count_ == CAPACITY) {
        if (onBell) onBell();
        return false;
    }
    buffer_[(head_ + count_) % CAPACITY] = word;
    ++count_;
    return true;
}

std::optional<KeyWord> Keyboard::take() {
    if (count_ == 0) return std::nullopt;
    const KeyWord word = buffer_[head_];
    head_ = (head_ + 1) % CAPACITY;
    --count_;
    return word;
}

bool Keyboard::removeFirst(bool (*matches)(KeyWord)) {
    for (int i = 0; i < count_; ++i) {
        if (!matches(buffer_[(head_ + i) % CAPACITY])) continue;
        // Later words each move one slot towards the head, so head_ stays put.
        for (int j = i; j + 1 < count_; ++j) buffer_[(head_ + j) % CAPACITY] = buffer_[(head_ + j + 1) % CAPACITY];
        --count_;
        return true;
    }
    return false;
}

console::Key Keyboard::poll() {
    // This tests the optional, not the word, so CTRL_BREAK, though zero, doesn't end the loop.
    while (auto word = take())
        if (*word != CTRL_BREAK) return keyFromWord(*word);
    return {};
}

}  // namespace host

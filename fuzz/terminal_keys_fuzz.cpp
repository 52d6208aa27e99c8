// SPDX-License-Identifier: GPL-3.0-or-later
// terminal_keys_fuzz.cpp: any bytes from a terminal, split and timed any way, decode
// without fault, and a pause always settles what waits: the next key is read right.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/host/display/terminal_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace std::chrono_literals;
    host::KeyDecoder::Settings settings;
    settings.utf8 = size == 0 || (data[0] & 1) == 0;
    settings.language = size > 1 && (data[1] & 1) ? "da" : "en";
    host::KeyDecoder decoder(settings);
    auto now = host::KeyDecoder::Clock::time_point{};
    // Each byte below 4 after the first two ends a read, waiting 0, 10, 30 or 60 ms.
    std::string read;
    for (std::size_t i = 2; i < size; ++i) {
        if (data[i] < 4) {
            decoder.feed(read, now);
            read.clear();
            static constexpr std::chrono::milliseconds GAPS[] = {0ms, 10ms, 30ms, 60ms};
            now += GAPS[data[i]];
            decoder.expire(now);
            (void)decoder.take();
            continue;
        }
        read += static_cast<char>(data[i]);
    }
    decoder.feed(read, now);
    now += 1s;
    decoder.expire(now);
    (void)decoder.take();
    if (decoder.deadline()) __builtin_trap();  // something still waits after a pause
    decoder.feed("\033[1;5D", now);
    const std::vector<host::KeyWord> words = decoder.take();
    if (words.size() != 1 || words[0] != 0x7300) __builtin_trap();  // Ctrl+Left
    return 0;
}

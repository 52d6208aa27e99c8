// SPDX-License-Identifier: GPL-3.0-or-later
// window_bell.cpp: the bell tone through SDL's audio queue.
#include "platform/host/display/window_bell.h"

#include <SDL.h>

#include <vector>

namespace host {

void WindowBell::ring() {
    if (!tried_) {
        tried_ = true;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            SDL_AudioSpec want{}, have{};
            want.freq = 22050;
            want.format = AUDIO_S16SYS;
            want.channels = 1;
            want.samples = 512;
            device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
            if (device_ != 0) SDL_PauseAudioDevice(device_, 0);
        }
    }
    // A bell while one still sounds is not queued behind it.
    if (device_ == 0 || SDL_GetQueuedAudioSize(device_) > 0) return;
    // 100 ms of an 800 Hz square wave.
    constexpr int RATE = 22050, SAMPLES = RATE / 10;
    std::vector<std::int16_t> tone(SAMPLES);
    for (int i = 0; i < SAMPLES; ++i) tone[static_cast<std::size_t>(i)] = ((i * 800 * 2 / RATE) % 2) ? 6000 : -6000;
    SDL_QueueAudio(device_, tone.data(), static_cast<Uint32>(tone.size() * sizeof(std::int16_t)));
}

void WindowBell::close() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    device_ = 0;
}

}  // namespace host

// SPDX-License-Identifier: GPL-3.0-or-later
// sdl_library.h: the few SDL functions the player uses, looked up when sound is to play: listing a
// disc or stopping the music never loads SDL and the many libraries it brings.
#pragma once
#include <SDL.h>

namespace trkplay {

struct SdlLibrary {
    int (*initSubSystem)(Uint32 flags);
    void (*quitSubSystem)(Uint32 flags);
    void (*quit)();
    const char* (*getError)();
    void (*logSetOutputFunction)(SDL_LogOutputFunction callback, void* userdata);
    SDL_AudioDeviceID (*openAudioDevice)(const char* device, int iscapture, const SDL_AudioSpec* desired,
                                         SDL_AudioSpec* obtained, int allowedChanges);
    void (*closeAudioDevice)(SDL_AudioDeviceID dev);
    int (*queueAudio)(SDL_AudioDeviceID dev, const void* data, Uint32 len);
    Uint32 (*getQueuedAudioSize)(SDL_AudioDeviceID dev);
    void (*clearQueuedAudio)(SDL_AudioDeviceID dev);
    void (*pauseAudioDevice)(SDL_AudioDeviceID dev, int pauseOn);
    int (*getNumAudioDevices)(int iscapture);
    const char* (*getAudioDeviceName)(int index, int iscapture);
    const char* (*getCurrentAudioDriver)();
};

// Loads SDL on first use and stays loaded; throws Error saying what is missing.
const SdlLibrary& sdl();

}  // namespace trkplay

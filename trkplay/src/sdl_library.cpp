// SPDX-License-Identifier: GPL-3.0-or-later
// sdl_library.cpp: SDL opened with dlopen, its functions bound into one table.
#include "trkplay/src/sdl_library.h"

#include <mutex>
#include <string>

#include "common/dynamic_library.h"
#include "trkplay/src/disc.h"

namespace trkplay {
namespace {

// Looks SDL 2 up at run time and hands it out as one table of function pointers. The first call of
// sdl() runs load(), which fills the table and returns an empty string, or returns the reason it
// could not.
SdlLibrary library{};

std::string load() {
    std::string why;
    void* handle = common::openLibrary({"libSDL2-2.0.so.0", "libSDL2.so"}, why);
    if (handle == nullptr) return "no sound output: cannot load SDL 2 (" + why + ")";
    common::SymbolBinder need{handle};
    need(library.initSubSystem, "SDL_InitSubSystem");
    need(library.quitSubSystem, "SDL_QuitSubSystem");
    need(library.quit, "SDL_Quit");
    need(library.getError, "SDL_GetError");
    need(library.logSetOutputFunction, "SDL_LogSetOutputFunction");
    need(library.openAudioDevice, "SDL_OpenAudioDevice");
    need(library.closeAudioDevice, "SDL_CloseAudioDevice");
    need(library.queueAudio, "SDL_QueueAudio");
    need(library.getQueuedAudioSize, "SDL_GetQueuedAudioSize");
    need(library.clearQueuedAudio, "SDL_ClearQueuedAudio");
    need(library.pauseAudioDevice, "SDL_PauseAudioDevice");
    need(library.getNumAudioDevices, "SDL_GetNumAudioDevices");
    need(library.getAudioDeviceName, "SDL_GetAudioDeviceName");
    need(library.getCurrentAudioDriver, "SDL_GetCurrentAudioDriver");
    // One absent function fails the whole load, so whoever gets the table can call through it
    // without testing pointers.
    if (need.missing != nullptr) return std::string("no sound output: the SDL 2 found lacks ") + need.missing;
    return {};
}

}  // namespace

const SdlLibrary& sdl() {
    static std::once_flag once;
    static std::string failure;
    // Callers arriving together wait here until the first has filled the table. The reason for a
    // failure is kept, so later calls throw it again instead of retrying.
    std::call_once(once, [] { failure = load(); });
    if (!failure.empty()) throw Error(failure);
    return library;
}

}  // namespace trkplay

// SPDX-License-Identifier: GPL-3.0-or-later
// sdl_library.cpp: SDL opened with dlopen, its functions found through one table.
#include "trkplay/src/sdl_library.h"

#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <string>

#include "trkplay/src/disc.h"

namespace trkplay {
namespace {

// The shared library's names: the runtime package's, then the development link's.
constexpr const char* LIBRARY_NAMES[] = {"libSDL2-2.0.so.0", "libSDL2.so"};

SdlLibrary library{};

template <typename F>
struct Entry {
    const char* name;
    F SdlLibrary::*slot;
};

template <typename F>
Entry<F> entry(const char* name, F SdlLibrary::*slot) {
    return {name, slot};
}

template <typename F>
bool bind(void* handle, const Entry<F>& e) {
    void* symbol = ::dlsym(handle, e.name);
    if (symbol == nullptr) return false;
    F function;
    static_assert(sizeof function == sizeof symbol);
    std::memcpy(&function, &symbol, sizeof function);  // POSIX: dlsym's result is the function
    library.*e.slot = function;
    return true;
}

std::string load() {
    void* handle = nullptr;
    for (const char* name : LIBRARY_NAMES)
        if ((handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL)) != nullptr) break;
    if (handle == nullptr) {
        const char* why = ::dlerror();
        return std::string("no sound output: cannot load SDL 2 (") + (why ? why : LIBRARY_NAMES[0]) + ")";
    }
    const char* missing = nullptr;
    auto need = [&](const auto& e) {
        if (missing == nullptr && !bind(handle, e)) missing = e.name;
    };
    need(entry("SDL_InitSubSystem", &SdlLibrary::initSubSystem));
    need(entry("SDL_QuitSubSystem", &SdlLibrary::quitSubSystem));
    need(entry("SDL_Quit", &SdlLibrary::quit));
    need(entry("SDL_GetError", &SdlLibrary::getError));
    need(entry("SDL_LogSetOutputFunction", &SdlLibrary::logSetOutputFunction));
    need(entry("SDL_OpenAudioDevice", &SdlLibrary::openAudioDevice));
    need(entry("SDL_CloseAudioDevice", &SdlLibrary::closeAudioDevice));
    need(entry("SDL_QueueAudio", &SdlLibrary::queueAudio));
    need(entry("SDL_GetQueuedAudioSize", &SdlLibrary::getQueuedAudioSize));
    need(entry("SDL_ClearQueuedAudio", &SdlLibrary::clearQueuedAudio));
    need(entry("SDL_PauseAudioDevice", &SdlLibrary::pauseAudioDevice));
    need(entry("SDL_GetNumAudioDevices", &SdlLibrary::getNumAudioDevices));
    need(entry("SDL_GetAudioDeviceName", &SdlLibrary::getAudioDeviceName));
    need(entry("SDL_GetCurrentAudioDriver", &SdlLibrary::getCurrentAudioDriver));
    if (missing != nullptr) return std::string("no sound output: the SDL 2 found lacks ") + missing;
    return {};
}

}  // namespace

const SdlLibrary& sdl() {
    static std::once_flag once;
    static std::string failure;
    std::call_once(once, [] { failure = load(); });
    if (!failure.empty()) throw Error(failure);
    return library;
}

}  // namespace trkplay

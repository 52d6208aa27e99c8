// SPDX-License-Identifier: GPL-3.0-or-later
// sdl_reference.cpp: the plain SDL2 program the window's cost is measured against: a
// 640x496 window whose software surface gets a new picture 60 times a second, for as many
// frames as the argument says (default 600).
#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 600;
    constexpr int WIDTH = 640, HEIGHT = 496;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window =
        SDL_CreateWindow("reference", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, WIDTH, HEIGHT, 0);
    if (!window) return 1;
    // Two pictures shown in turn, so that every frame changes every pixel row.
    std::vector<std::uint32_t> pictures[2];
    for (int n = 0; n < 2; ++n) {
        pictures[n].resize(static_cast<std::size_t>(WIDTH) * HEIGHT);
        for (int i = 0; i < WIDTH * HEIGHT; ++i)
            pictures[n][static_cast<std::size_t>(i)] = ((i / WIDTH + i % WIDTH + n) & 8) ? 0xFF5555FFu : 0xFF000000u;
    }
    const Uint64 period = SDL_GetPerformanceFrequency() / 60;
    Uint64 next = SDL_GetPerformanceCounter();
    for (int frame = 0; frame < frames; ++frame) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        if (!surface) return 1;
        const std::vector<std::uint32_t>& picture = pictures[frame % 2];
        for (int y = 0; y < HEIGHT; ++y)
            std::memcpy(static_cast<char*>(surface->pixels) + static_cast<std::ptrdiff_t>(y) * surface->pitch,
                        &picture[static_cast<std::size_t>(y) * WIDTH], WIDTH * 4);
        SDL_UpdateWindowSurface(window);
        next += period;
        const Uint64 now = SDL_GetPerformanceCounter();
        if (next > now) SDL_Delay(static_cast<Uint32>((next - now) * 1000 / SDL_GetPerformanceFrequency()));
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

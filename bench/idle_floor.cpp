// idle_floor.cpp -- the floor of the idle-window benchmark: the least an SDL window of a given
// size costs while it runs a 70 Hz loop and nothing on it changes.  It draws its picture once
// with SDL's software renderer (as grapher does where there is no GPU), then only reads its
// events once a frame and sleeps to the next one, until it is closed or signalled.
#include <SDL.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: idle_floor WIDTH HEIGHT\n");
        return 2;
    }
    const int w = std::atoi(argv[1]), h = std::atoi(argv[2]);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (w <= 0 || h <= 0 || SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "idle_floor: %s\n", SDL_GetError());
        return 1;
    }
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    SDL_Window *win = SDL_CreateWindow("idle floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, 0);
    SDL_Renderer *ren = win ? SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    if (!ren) {
        std::fprintf(stderr, "idle_floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_SetRenderDrawColor(ren, 255, 255, 255, 255);
    SDL_RenderClear(ren);
    SDL_RenderPresent(ren);
    const auto frame = std::chrono::nanoseconds(1000000000 / 70);
    auto next = std::chrono::steady_clock::now();
    for (bool quit = false; !quit && !g_stop;) {
        SDL_Event ev;
        while (SDL_PollEvent(&ev))
            if (ev.type == SDL_QUIT) quit = true;
        next += frame;
        std::this_thread::sleep_until(next);
    }
    SDL_DestroyRenderer(ren);
    SDL_DestroyWindow(win);
    SDL_Quit();
    return 0;
}

// The bare SDL program the start-up benchmark measures the game against: what any SDL program
// does before its first picture (video started, a window of the game's size, an OpenGL renderer,
// a target texture drawn into and copied to the window, one present). At that present it writes
// a line to the descriptor named by VELMORA_FIRST_FRAME_FD, then waits until it is told to end.
#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int, char**) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 800, 600,
                                        SDL_WINDOW_OPENGL);
  if (!window) {
    std::fprintf(stderr, "SDL_CreateWindow: %s\n", SDL_GetError());
    return 1;
  }
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
  if (!renderer) {
    std::fprintf(stderr, "SDL_CreateRenderer: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Texture* target =
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, 800, 600);
  if (!target) {
    std::fprintf(stderr, "SDL_CreateTexture: %s\n", SDL_GetError());
    return 1;
  }
  SDL_SetRenderTarget(renderer, target);
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_SetRenderTarget(renderer, nullptr);
  SDL_RenderCopy(renderer, target, nullptr, nullptr);
  SDL_RenderPresent(renderer);
  if (const char* fd = std::getenv("VELMORA_FIRST_FRAME_FD"); fd && *fd) {
    const int n = std::atoi(fd);
    const char line[] = "first frame\n";
    if (write(n, line, sizeof line - 1) < 0) std::perror("write");
    close(n);
  }
  // Until the benchmark ends it, as the game would go on running.
  for (bool running = true; running;) {
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, 100) && e.type == SDL_QUIT) running = false;
  }
  SDL_DestroyTexture(target);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}

/*
 * Starts SDL and opens a hidden window whose new GL context is left current, ready for drawing; a
 * failed step throws nothing, so callers check ok() first and read error() for the reason.
 */
#pragma once
// A hidden SDL window with an OpenGL 3.3 core context, for drawing without showing anything.
#include <SDL.h>

#include <string>

class HiddenGlWindow {
  public:
    HiddenGlWindow(int w, int h) {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            error_ = SDL_GetError();
            return;
        }
        // SDL reads these attributes when it creates the window and context, so they must be set
        // before both.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);  // as the game's window asks
        window_ =
            SDL_CreateWindow("grindhall-test", 0, 0, w, h, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window_) {
            error_ = SDL_GetError();
            return;
        }
        context_ = SDL_GL_CreateContext(window_);
        if (!context_) error_ = SDL_GetError();
    }
    ~HiddenGlWindow() {
        // Teardown runs in reverse; SDL_Quit shuts SDL down for the whole process, so other SDL
        // windows must be gone by then.
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_Quit();
    }
    bool ok() const { return context_ != nullptr; }
    const std::string& error() const { return error_; }

  private:
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    std::string error_;
};

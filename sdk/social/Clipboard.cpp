/*
 * Passes text to and from SDL's clipboard, with a copy in kept() that answers when SDL's video is
 * not running or its clipboard gives nothing.
 */
#include "sdk/social/Clipboard.h"

#include "platform/foundation/RunLoop.h"

#include <SDL.h>

namespace sdk {

namespace {

std::string& kept() {
    static std::string text;  // main thread only
    return text;
}

bool sdlVideo() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

}  // namespace

void Clipboard::setText(const std::string& text) {
    kept() = text;
    if (sdlVideo()) SDL_SetClipboardText(text.c_str());
}

std::string Clipboard::text() {
    if (sdlVideo()) {
        if (char* t = SDL_GetClipboardText()) {
            std::string out = t;
            // SDL allocated this string, so it is freed once copied.
            SDL_free(t);
            if (!out.empty()) return out;
        }
    }
    return kept();
}

}  // namespace sdk

#include "programs/demo/SdlPasteboard.h"

#include <SDL.h>

namespace demo {


std::string SdlPasteboard::string() const {
    char* text = SDL_GetClipboardText();  // never null; empty on failure
    std::string out = text ? text : "";
    SDL_free(text);
    return out;
}

void SdlPasteboard::setString(const std::string& text) { SDL_SetClipboardText(text.c_str()); }

}  // namespace demo

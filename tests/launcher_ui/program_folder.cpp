/*
 * Answers SDL_GetBasePath with the folder a test has set, copied by SDL_strdup because callers
 * free the result with SDL_free.
 */
#include "program_folder.h"

#include <SDL.h>

#include <string>

namespace {

std::string s_folder;
bool s_set = false;

}  // namespace

extern "C" {
char* __real_SDL_GetBasePath(void);

char* __wrap_SDL_GetBasePath(void) {
    return s_set ? SDL_strdup(s_folder.c_str()) : __real_SDL_GetBasePath();
}
}

namespace uitest {

void set_program_folder(const char* folder) {
    s_set = folder != nullptr;
    s_folder = folder ? folder : "";
}

}  // namespace uitest

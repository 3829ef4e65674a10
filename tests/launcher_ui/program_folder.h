// The folder the launcher's assets and its moderation list resolve against
// (SDL's base path, the folder of the running program): the test binary is
// linked with --wrap around SDL_GetBasePath, so a test can give the launcher
// its scratch folder in place of the build folder the test program lies in.
#pragma once

namespace uitest {

// Folder (ending in "/") to report as the program's folder; null gives the
// real one back.
void set_program_folder(const char* folder);

}  // namespace uitest

// Where the running program lives. Every file the program keeps "beside
// itself" (rom.cfg, bios.cfg, config.ini, keybinds.ini, the saves folder) is
// found from this one path, so they are the same files however the program
// was started: by an absolute or a relative path, from its own folder,
// through PATH or through a link.
#pragma once

#include <string>

namespace tarnwick {

// The absolute path of the program file itself, links resolved: what the
// system says the process runs. When the system does not say, argv0 made
// absolute (searched on PATH when it names no folder); argv0 unchanged when
// even that fails.
std::string running_program_path(const std::string& argv0);

}  // namespace tarnwick

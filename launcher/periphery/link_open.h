// Web links of the mod pages, opened in the desktop's browser. Only http and
// https addresses are opened: the address comes from a mod package, so a
// file, a program or any other scheme is refused. The browser is started
// through xdg-open with the address as its one argument, never a shell.
#pragma once

#include <string>

// Whether the address may be opened: "http://" or "https://" (either case),
// a host part, and no blank or control character anywhere.
bool launcher_url_openable(const char* url);
// Opens an openable address; false with the reason otherwise, or when the
// desktop's opener cannot be started.
bool launcher_open_url(const char* url, std::string* why = nullptr);
// Replaces the start of the desktop's opener (tests): called with every
// address that passed the check; its answer is launcher_open_url's.
extern bool (*g_launcher_url_opener)(const char* url);

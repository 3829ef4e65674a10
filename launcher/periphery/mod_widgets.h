// What the two Mods pages share: the author line with links, the option rows
// and their editors, and the group headings.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "launcher/launcher_records.h"
#include "launcher/mod_records.h"
#include "launcher/periphery/periphery_theme.h"

// One piece of an author line: plain text, or the name of links[link].
struct ModAuthorPiece {
    int begin, end;  // byte range in the author text
    int link;        // -1 for plain text
};
std::vector<ModAuthorPiece> mod_author_pieces(const char* author, const RecompLauncherCModAuthorLink* links,
                                              int link_count);
// The author line; a click on a link opens its address (http and https
// only). A link that cannot be opened reports why in the model's mod status
// when a model is given.
void draw_linkified_mod_author(const char* author, const RecompLauncherCModAuthorLink* links, int link_count,
                               const PeripheryTheme& theme, LauncherModel* model = nullptr);
// One link: the label in accent (underlined while hovered, the address as
// tooltip); a click opens the address. An address that is no http or https
// address is drawn dimmed and never opened. True when it was opened.
bool draw_mod_link(const char* label, const char* url, const PeripheryTheme& theme, LauncherModel* model);

// The committed value of an integer option after an edit: clamped to
// [min, max] and snapped down to the step grid counted from min.
int64_t mod_integer_commit(const RecompLauncherCModOption& option, int64_t value);
bool draw_mod_text_option(const RecompLauncherCModOption& option, char value[128]);
bool draw_mod_integer_option(const RecompLauncherCModOption& option, char value[128]);

// Draws one option row (scoped by its id); the choice getter fills choice i.
// Returns true with the new value text when the value changed this frame.
bool draw_mod_option_row(const RecompLauncherCModOption& option, bool read_only,
                         const std::function<bool(int, RecompLauncherCModChoice*)>& choice, char value[128]);
// A heading before an option whose group differs from the previous one.
void draw_mod_group_heading(const char* previous_group, const char* group, const char* empty_name,
                            const PeripheryTheme& theme);

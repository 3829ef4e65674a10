// Players the user ignores (chat hidden) or blocks (hidden everywhere, and
// the matchmaker is asked not to pair them), by lobby-server account id, kept
// in moderation.ini across launcher runs.
#pragma once

#include <cstddef>
#include <cstdint>

struct RecompLauncherCModerationEntry {
    char id[40];
    char label[64];
    int32_t level;  // 1 ignored, 2 blocked
};

int recomp_moderation_load(const char* dir);
int recomp_moderation_save();
int recomp_moderation_level(const char* id);
int recomp_moderation_is_ignored(const char* id);
int recomp_moderation_is_blocked(const char* id);
void recomp_moderation_set(const char* id, const char* label, int level);
int recomp_moderation_count();
int recomp_moderation_get(int index, char* id_out, size_t id_size, char* label_out, size_t label_size,
                          int* level_out);
size_t recomp_moderation_blocked_list(char* out, size_t size);
// Back to the state before any load (tests).
void recomp_moderation_forget_for_testing();

// Blank PlayStation memory-card images for the disc families' card slots.
#pragma once

#include <cstdint>
#include <vector>

constexpr uint32_t kMemcardSize = 131072;  // 16 blocks x 64 frames x 128 bytes

// The formatted image: header frame, fifteen free directory frames, twenty
// unused entries of the broken-frame list, and a copy of the header in the
// last frame of block 0; blocks 1-15 erased (0xFF).
std::vector<uint8_t> velui_memcard_image();

// Writes a freshly formatted card to path, replacing any file there.
// 0 on success, 0xFFFFFFFF on failure (null or empty path, write error).
uint32_t velui_memcard_format_file(const char* path);

struct LauncherModel;
// The memory-card slot's "New card": formats a blank card at path, then
// takes it as the slot's card and marks it created. Returns false (and says
// why in status_text) when the card cannot be written.
bool launcher_model_new_memcard(LauncherModel* model, unsigned slot, const char* path);

/*
 * Builds a blank memory-card image in memory, writes it to a file and gives that file to one of
 * the launcher's card slots. The slot is changed only after the whole image has reached the file.
 * When that fails, the model keeps its old card and status_text says which path was refused.
 */
#include "launcher/memcard_format.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "launcher/host_files.h"
#include "launcher/launcher_records.h"
#include "launcher/media_extras.h"

namespace {

constexpr size_t kFrame = 128;

// Byte 127 of every frame of block 0 that carries a checksum is the
// exclusive-or of bytes 0-126.
void seal(uint8_t* frame) {
    // Must run after the frame's other bytes are set, since byte 127 covers them: the header frame
    // gets 'M' ^ 'C' = 0x4D ^ 0x43 = 0x0E.
    uint8_t x = 0;
    for (size_t i = 0; i < 127; ++i) x ^= frame[i];
    frame[127] = x;
}

}  // namespace

std::vector<uint8_t> velui_memcard_image() {
    std::vector<uint8_t> card(kMemcardSize, 0xFF);
    uint8_t* block0 = card.data();
    std::memset(block0, 0, 64 * kFrame);
    block0[0] = 'M';
    block0[1] = 'C';
    seal(block0);
    for (int f = 1; f <= 15; ++f) {
        uint8_t* dir = block0 + f * kFrame;
        dir[0] = 0xA0;           // free block
        dir[8] = dir[9] = 0xFF;  // no next block
        seal(dir);
    }
    for (int f = 16; f <= 35; ++f) {
        uint8_t* bad = block0 + f * kFrame;
        std::memset(bad, 0xFF, 4);  // no broken frame recorded
        bad[8] = bad[9] = 0xFF;
        seal(bad);
    }
    // Copied after sealing, so the copy carries the header's checksum too.
    std::memcpy(block0 + 63 * kFrame, block0, kFrame);
    return card;
}

uint32_t velui_memcard_format_file(const char* path) {
    if (!path || !*path) return 0xFFFFFFFFu;
    const std::vector<uint8_t> card = velui_memcard_image();
    // A pipe or a device picked as the new card is neither waited on nor
    // written into.
    const int fd = lm_open_regular_for_update(path, true);
    std::FILE* f = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!f) {
        // A successful fdopen makes the stream the owner of fd, so it needs its own close only
        // when fdopen failed.
        if (fd >= 0) ::close(fd);
        return 0xFFFFFFFFu;
    }
    // Output is buffered, so a full disk may show only at the flush or the close; all three
    // results count, and fclose runs whatever the first two gave.
    const bool written = std::fwrite(card.data(), 1, card.size(), f) == card.size();
    const bool flushed = std::fflush(f) == 0;
    const bool closed = std::fclose(f) == 0;
    return (written && flushed && closed) ? 0 : 0xFFFFFFFFu;
}

bool launcher_model_new_memcard(LauncherModel* model, unsigned slot, const char* path) {
    if (!model || slot > 1 || !path || !*path) return false;
    if (velui_memcard_format_file(path) != 0) {
        char text[sizeof model->status_text];
        std::snprintf(text, sizeof text, "Could not write a new memory card to %s.", path);
        lm_copy_text(model->status_text, text);
        return false;
    }
    launcher_model_set_memcard_path(model, slot, path);
    model->memcard_created[slot] = true;
    return true;
}

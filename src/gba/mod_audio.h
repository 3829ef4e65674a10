/* Mod audio: a plain-function interface through which add-on code plays its
 * own PCM clips and one pulled stream (mono s16 at 65,536 Hz) over the game's
 * samples, after they leave the sound unit and before the host plays them. */
#ifndef QM_GBA_MOD_AUDIO_H
#define QM_GBA_MOD_AUDIO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Writes up to `count` samples into the zero-filled buffer; returns how many. */
typedef uint32_t (*GbaModAudioStreamCallback)(void* user, int16_t* buffer, uint32_t count);

uint32_t gba_mod_audio_register_pcm_s16_mono(const int16_t* samples, uint32_t count, uint32_t rate);
int gba_mod_audio_set_enabled(uint32_t clip, int enabled);
int gba_mod_audio_play(uint32_t clip, int gain_percent, int loop);
void gba_mod_audio_stop(uint32_t clip);
void gba_mod_audio_stop_all(void);
void gba_mod_audio_on_savestate_load(void);
void gba_mod_audio_reset(void);

uint64_t gba_mod_audio_stream_register_s16_mono(GbaModAudioStreamCallback callback, void* user);
int gba_mod_audio_stream_set_enabled(uint64_t token, int enabled);
int gba_mod_audio_stream_play(uint64_t token, int gain_percent);
int gba_mod_audio_stream_stop(uint64_t token);
int gba_mod_audio_stream_set_native_gain_percent(uint64_t token, uint32_t gain_percent);

void gba_mod_audio_mix(int16_t* samples, uint64_t count);

#ifdef __cplusplus
}

namespace tarnwick::mod_audio_engine_private {

// Streams may only be registered while an activation is open; a new
// activation generation forces a fresh token.
void begin_stream_activation();
void end_stream_activation();

}  // namespace tarnwick::mod_audio_engine_private
#endif

#endif

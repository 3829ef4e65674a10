// Audio output: the window's one SDL audio device, fed either through the
// resampling bridge from SDL's audio thread (the default) or straight into
// SDL's queue (direct mode), with optional probe lines on buffer health.
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/host_window.h"
#include "host/host_window_backend.h"
#include "runtime/env_flag.h"

namespace tarnwick {

// Time the game thread spent compiling guest code. The run-time compiler
// supplies the real figure; without it there is none to report.
[[gnu::weak]] uint64_t overlay_game_thread_compile_ns() {
    return 0;
}

namespace {

constexpr int kGameRate = 65536;

bool probe_enabled() {
    static const bool on = env_switch_on("TARNWICK_AUDIO_PROBE");
    return on;
}

uint64_t s_callback_pushes = 0;
uint64_t s_callback_samples = 0;
uint64_t s_last_compile_ns = 0;

void push_direct(HostWindow::Backend& b, const int16_t* samples, uint64_t count) {
    const SDL_AudioDeviceID dev = b.audio_device;
    const uint32_t q = SDL_GetQueuedAudioSize(dev);
    if (b.direct_playing && q == 0) {
        b.direct_playing = false;
        b.direct_underruns += 1;
        SDL_PauseAudioDevice(dev, 1);
    }
    b.queued_min = std::min(b.queued_min, q);
    if (SDL_QueueAudio(dev, samples, static_cast<Uint32>(count * 2)) != 0) {
        static bool reported = false;
        if (!reported) std::fprintf(stderr, "host_window: SDL_QueueAudio failed: %s\n", SDL_GetError());
        reported = true;
        return;
    }
    const uint32_t q2 = SDL_GetQueuedAudioSize(dev);
    b.queued_max = std::max(b.queued_max, q2);
    b.direct_pushes += 1;
    b.direct_samples += count;
    if (!b.direct_playing && q2 > 16383) {
        b.direct_playing = true;
        SDL_PauseAudioDevice(dev, 0);
    }
    if (!probe_enabled()) return;
    for (uint64_t i = 0; i < count; ++i) {
        const int s = samples[i];
        if (s != 0) b.probe_nonzero += 1;
        b.probe_peak = std::max(b.probe_peak, std::abs(s));
        b.probe_sum_squares += static_cast<long double>(s) * s;
    }
    b.probe_total += count;
    if (b.direct_pushes % 120 != 0) return;
    const double per_ms = b.device_rate * 2 / 1000.0;
    const double rms =
        b.probe_total
            ? std::sqrt(static_cast<double>(b.probe_sum_squares / static_cast<long double>(b.probe_total)))
            : 0.0;
    std::printf(
        "[gba-audio-probe] direct pushes=%llu audio=%.1fs queue=%.1fms min=%.1fms max=%.1fms underrun=%llu "
        "block_nonzero=%zu/%zu rms=%.1f peak=%d\n",
        static_cast<unsigned long long>(b.direct_pushes), static_cast<double>(b.direct_samples) / kGameRate,
        q2 / per_ms, b.queued_min / per_ms, b.queued_max / per_ms,
        static_cast<unsigned long long>(b.direct_underruns), b.probe_nonzero, b.probe_total, rms,
        b.probe_peak);
    std::fflush(stdout);
    b.probe_nonzero = b.probe_total = 0;
    b.probe_sum_squares = 0;
    b.probe_peak = 0;
    b.queued_min = b.queued_max = q2;
}

void push_bridge(HostWindow::Backend& b, const int16_t* samples, uint64_t count) {
    SDL_LockMutex(b.audio_mutex);
    rab_push(&b.bridge, samples, static_cast<int>(count));
    SDL_UnlockMutex(b.audio_mutex);
    if (!probe_enabled()) return;
    s_callback_pushes += 1;
    s_callback_samples += count;
    if (s_callback_pushes % 120 != 0) return;
    rab_stats st;
    SDL_LockMutex(b.audio_mutex);
    rab_get_stats(&b.bridge, &st);
    const double fill = rab_fill_ms(&b.bridge);
    const double out_rate = b.bridge.cfg.out_rate;
    const double correction = b.bridge.correction;
    SDL_UnlockMutex(b.audio_mutex);
    const double seconds = static_cast<double>(s_callback_samples) / kGameRate;
    const uint64_t compile_ns = overlay_game_thread_compile_ns();
    std::printf(
        "[gba-audio-probe] pushes=%llu audio=%.1fs bridge_underrun=%llu(%.2f/s) stretch=%.0fms(ev=%llu) "
        "overflow_drops=%llu fill_ms=%.1f corr=%+.3f%% gt_compile=%.1fms(+%.1fms)\n",
        static_cast<unsigned long long>(s_callback_pushes), seconds,
        static_cast<unsigned long long>(st.underruns),
        seconds > 0 ? static_cast<double>(st.underruns) / seconds : 0.0,
        static_cast<double>(st.stretched_frames) * 1000.0 / out_rate,
        static_cast<unsigned long long>(st.stretch_events),
        static_cast<unsigned long long>(st.overflow_drops), fill, correction * 100.0, compile_ns / 1e6,
        (compile_ns - s_last_compile_ns) / 1e6);
    std::fflush(stdout);
    s_last_compile_ns = compile_ns;
}

}  // namespace

rab_config window_bridge_config(int device_rate) {
    rab_config c;
    rab_config_defaults(&c);
    c.channels = 1;
    c.in_rate = kGameRate;
    c.out_rate = device_rate;
    c.taps = 32;
    c.phases = 512;
    c.target_ms = 60;
    c.max_ms = 150;
    c.gain = 0.02;
    c.max_correction = 0.005;
    c.smooth_ms = 75;
    c.slew_percent = 0.75;
    c.deadband_ms = 1;
    c.prefill_ms = 250;
    c.stretch = 1;
    c.stretch_min_ms = 5;
    c.stretch_max_ms = 25;
    c.crossfade_ms = 4;
    c.stretch_limit_ms = 80;
    return c;
}

void gba_audio_callback(void* userdata, uint8_t* stream, int length) {
    auto* b = static_cast<HostWindow::Backend*>(userdata);
    if (!b || !b->bridge_ready) {
        std::fill(stream, stream + length, uint8_t{0});
        return;
    }
    SDL_LockMutex(b->audio_mutex);
    rab_pull(&b->bridge, reinterpret_cast<int16_t*>(stream), length / 2);
    SDL_UnlockMutex(b->audio_mutex);
}

namespace {

// SDL's ALSA driver opens the device through the sound library, which on a
// machine without a sound card prints its own lines to standard error
// ("ALSA lib confmisc.c:855:(parse_card) cannot find card '0'" and seven
// more) before SDL reports the failure, which the window then says in one
// line of its own. The library's own way to keep them in is its error
// handler: while the device opens, a handler that prints nothing is set
// through the library SDL has loaded (nothing more is loaded or linked for
// it), and the library's default handler is put back afterwards. Other
// output of the process, and the library's later messages, are untouched.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt,
                                  ...);
using AlsaSetErrorHandler = int (*)(AlsaErrorHandler handler);

void alsa_errors_dropped(const char*, int, const char*, int, const char*, ...) {}

class AlsaErrorsKeptIn {
public:
    AlsaErrorsKeptIn() {
        const char* driver = SDL_GetCurrentAudioDriver();
        if (driver == nullptr || std::strcmp(driver, "alsa") != 0) return;
        // The library as SDL loaded it (by its run-time name), or linked in.
        library_ = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
        void* symbol = ::dlsym(library_ != nullptr ? library_ : RTLD_DEFAULT, "snd_lib_error_set_handler");
        set_handler_ = reinterpret_cast<AlsaSetErrorHandler>(symbol);
        if (set_handler_ != nullptr) set_handler_(alsa_errors_dropped);
    }
    ~AlsaErrorsKeptIn() {
        if (set_handler_ != nullptr) set_handler_(nullptr);  // the library's default handler
        if (library_ != nullptr) ::dlclose(library_);
    }
    AlsaErrorsKeptIn(const AlsaErrorsKeptIn&) = delete;
    AlsaErrorsKeptIn& operator=(const AlsaErrorsKeptIn&) = delete;

private:
    void* library_ = nullptr;
    AlsaSetErrorHandler set_handler_ = nullptr;
};

}  // namespace

void open_audio_output(HostWindow::Backend& b) {
    b.audio_direct = env_switch_on("TARNWICK_AUDIO_DIRECT");
    const char* name = std::getenv("TARNWICK_AUDIO_DEVICE");
    if (name && !name[0]) name = nullptr;

    SDL_AudioSpec want{};
    want.freq = kGameRate;
    want.format = AUDIO_S16LSB;
    want.channels = 1;
    want.samples = 1024;
    if (!b.audio_direct) {
        want.callback = gba_audio_callback;
        want.userdata = &b;
    }
    SDL_AudioSpec have{};
    {
        const AlsaErrorsKeptIn quiet;
        b.audio_device =
            SDL_OpenAudioDevice(name, 0, &want, &have, b.audio_direct ? 0 : SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    }
    if (b.audio_device == 0) {
        // Say so: a game that is silent without a word looks broken.
        std::fprintf(stderr, "host_window: sound is off: cannot open audio device %s: %s\n",
                     name ? name : "(default)", SDL_GetError());
        std::fflush(stderr);
        return;
    }

    if (b.audio_direct) {
        b.device_rate = have.freq;
        const char* driver = SDL_GetCurrentAudioDriver();
        std::printf("host_window: audio=direct-queue driver=%s device=%s format=%dHz mono S16 quantum=%u\n",
                    driver ? driver : "(unknown)", name ? name : "(default)", have.freq,
                    static_cast<unsigned>(have.samples));
        if (probe_enabled()) {
            const int n = SDL_GetNumAudioDevices(0);
            for (int i = 0; i < n; ++i) {
                const char* dev = SDL_GetAudioDeviceName(i, 0);
                std::printf("host_window: audio_device[%d]=%s\n", i, dev ? dev : "");
            }
        }
        std::fflush(stdout);
        return;
    }

    b.audio_mutex = SDL_CreateMutex();
    const rab_config cfg = window_bridge_config(have.freq);
    b.bridge_ready = b.audio_mutex && rab_init(&b.bridge, &cfg) == RAB_OK;
    SDL_PauseAudioDevice(b.audio_device, 0);
}

void close_audio_output(HostWindow::Backend& b) {
    if (b.audio_device) SDL_CloseAudioDevice(b.audio_device);
    b.audio_device = 0;
    if (b.bridge_ready) rab_free(&b.bridge);
    b.bridge_ready = false;
    if (b.audio_mutex) SDL_DestroyMutex(b.audio_mutex);
    b.audio_mutex = nullptr;
}

void HostWindow::push_audio_samples(const int16_t* samples, uint64_t count) {
    if (!is_open_ || !backend_ || !samples || count == 0) return;
    Backend& b = *backend_;
    if (!b.audio_device) return;
    const int16_t* data = samples;
    if (b.volume != 100) {
        if (b.scaled_samples.size() < count) b.scaled_samples.resize(count);
        for (uint64_t i = 0; i < count; ++i)
            b.scaled_samples[i] = static_cast<int16_t>(b.volume * samples[i] / 100);
        data = b.scaled_samples.data();
    }
    if (b.audio_direct) {
        push_direct(b, data, count);
    } else if (b.bridge_ready) {
        push_bridge(b, data, count);
    }
}

}  // namespace tarnwick

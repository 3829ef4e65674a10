// Mod audio: clips, clip voices and the pulled stream mixed over the game's
// samples. The state is process-wide, so every test starts from a reset and
// registers the few clips it needs (slots stay taken for the process).
#include "gba/mod_audio.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gba/audio.h"

namespace {

using tarnwick::mod_audio_engine_private::begin_stream_activation;
using tarnwick::mod_audio_engine_private::end_stream_activation;

// The vector dies when this returns while the clip is mixed later, so the tests rely on
// registration no longer needing the caller's buffer. A freshly registered clip refuses to play,
// hence the enable here.
uint32_t register_clip(std::vector<int16_t> samples) {
    const uint32_t id =
        gba_mod_audio_register_pcm_s16_mono(samples.data(), static_cast<uint32_t>(samples.size()), 65536);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(gba_mod_audio_set_enabled(id, 1), 1);
    return id;
}

std::vector<int16_t> mix(std::vector<int16_t> game) {
    gba_mod_audio_mix(game.data(), game.size());
    return game;
}

// Backing store of one pulled stream. Its address is the callback's user pointer, so it must stay
// alive until the last mix that may pull from it.
struct StreamSource {
    std::vector<int16_t> data;
    size_t pos = 0;
    int calls = 0;
    std::vector<uint32_t> asked;
};

// Returns fewer samples than asked, finally 0, once the data is used up; a short answer is how the
// stream tells the mixer that it has ended.
uint32_t pull(void* user, int16_t* buffer, uint32_t count) {
    auto* s = static_cast<StreamSource*>(user);
    ++s->calls;
    s->asked.push_back(count);
    uint32_t n = 0;
    while (n < count && s->pos < s->data.size()) buffer[n++] = s->data[s->pos++];
    return n;
}

uint32_t greedy(void* user, int16_t* buffer, uint32_t count) {
    return count + 1;
}

// Registers, enables and plays a stream in a fresh activation.
uint64_t play_stream(StreamSource& src, int gain) {
    // Registration is refused outside an activation, so it has to sit between begin and end;
    // enabling and playing work after the end.
    begin_stream_activation();
    const uint64_t token = gba_mod_audio_stream_register_s16_mono(pull, &src);
    end_stream_activation();
    EXPECT_NE(token, 0u);
    EXPECT_EQ(gba_mod_audio_stream_set_enabled(token, 1), 1);
    EXPECT_EQ(gba_mod_audio_stream_play(token, gain), 1);
    return token;
}

class ModAudio : public testing::Test {
protected:
    void SetUp() override { gba_mod_audio_reset(); }
    void TearDown() override { gba_mod_audio_reset(); }
};

TEST_F(ModAudio, NothingRegisteredLeavesTheGameUnchanged) {
    const std::vector<int16_t> game = {0, 1, -1, 32767, -32768, 1234};
    EXPECT_EQ(mix(game), game);
    gba_mod_audio_mix(nullptr, 5);
    std::vector<int16_t> one = {7};
    gba_mod_audio_mix(one.data(), 0);
    EXPECT_EQ(one[0], 7);
}

TEST_F(ModAudio, ClipsAndOneStreamMixOverTheGameSamples) {
    // The game's own output, straight from the sound unit.
    auto audio = std::make_unique<gba::GbaAudio>();
    audio->write_io8(0x84, 0x80);
    audio->write_io8(0x83, 0x01);  // FIFO A, right, half volume
    audio->write_io32(0xA0, 0x05050505);
    audio->tick(1);
    audio->timer_overflow(0);
    audio->tick(1024 * 3);
    std::vector<int16_t> game(8);
    ASSERT_EQ(audio->drain_samples(game.data(), game.size()), 8u);
    // A FIFO byte of 5 counts as 10 at half volume, and the output scale of 24 makes that 240.
    EXPECT_EQ(game[2], 240);

    const uint32_t one_shot = register_clip({200, 200, 200});
    const uint32_t looped = register_clip({10, -10});
    ASSERT_EQ(gba_mod_audio_play(one_shot, 50, 0), 1);
    ASSERT_EQ(gba_mod_audio_play(looped, 100, 1), 1);
    StreamSource src;
    src.data = {300, 300, 300, 300, 300};
    play_stream(src, 100);

    const std::vector<int16_t> out = mix(game);
    for (size_t j = 0; j < out.size(); ++j) {
        // The one-shot gives 200 * 50 % = 100 for its three samples. At j = 1 the sum over the
        // game is 100 - 10 + 300 = 390; at j = 5 only the loop's -10 is left.
        const int clip = (j < 3 ? 100 : 0) + (j % 2 == 0 ? 10 : -10);
        const int stream = j < 5 ? 300 : 0;
        EXPECT_EQ(out[j], game[j] + clip + stream) << j;
    }
    // The stream ran dry (5 of 8): it stopped. The looped clip carries on.
    EXPECT_EQ(mix({0, 0}), (std::vector<int16_t>{10, -10}));
    // The second mix made no further pull, since the first had been answered with 5 samples
    // instead of 8.
    EXPECT_EQ(src.calls, 1);
}

TEST_F(ModAudio, GainsAndClamping) {
    StreamSource src;
    // Gain 0 and an empty source keep the stream itself silent, so the mixes below show only what
    // happens to the game's own samples.
    const uint64_t token = play_stream(src, 0);
    EXPECT_EQ(gba_mod_audio_stream_set_native_gain_percent(token, 50), 1);
    // Halving cuts toward zero: -3 * 50 / 100 gives -1, where an arithmetic shift would give -2.
    EXPECT_EQ(mix({-3, 3, 1000}), (std::vector<int16_t>{-1, 1, 500}));
    EXPECT_EQ(gba_mod_audio_stream_set_native_gain_percent(token, 101), 0);
    EXPECT_EQ(mix({100}), (std::vector<int16_t>{50}));
    EXPECT_EQ(gba_mod_audio_stream_set_native_gain_percent(token + 1, 100), 0);
    gba_mod_audio_on_savestate_load();
    EXPECT_EQ(mix({100}), (std::vector<int16_t>{100}));

    const uint32_t loud = register_clip({10000, -10000});
    ASSERT_EQ(gba_mod_audio_play(loud, 300, 0), 1);  // clamped to 200 %
    // 10000 at 200 % is 20000; added to 20000 that makes 40000, which has to saturate at 32767
    // instead of wrapping to a negative value.
    EXPECT_EQ(mix({20000, -20000}), (std::vector<int16_t>{32767, -32768}));
}

TEST_F(ModAudio, NinthPlayStealsVoicesInTurn) {
    int total = 0;
    for (int i = 0; i < 8; ++i) {
        // Each voice gets its own power of two, so the total shows exactly which voices sound.
        // Both samples of a clip are equal, which makes the total independent of the loop
        // position.
        const int16_t v = static_cast<int16_t>(1 << i);
        ASSERT_EQ(gba_mod_audio_play(register_clip({v, v}), 100, 1), 1);
        total += v;
    }
    EXPECT_EQ(mix({0})[0], total);
    ASSERT_EQ(gba_mod_audio_play(register_clip({1000, 1000}), 100, 1), 1);
    // All eight voices are busy, so the new clip takes the first one, worth 1: 255 + 1000 - 1 =
    // 1254. The play after it takes the voice worth 2.
    total += 1000 - 1;
    EXPECT_EQ(mix({0})[0], total);
    ASSERT_EQ(gba_mod_audio_play(register_clip({3000, 3000}), 100, 1), 1);
    total += 3000 - 2;
    EXPECT_EQ(mix({0})[0], total);
    gba_mod_audio_stop_all();
    EXPECT_EQ(mix({0})[0], 0);
}

TEST_F(ModAudio, ClipValidationAndDisabling) {
    const int16_t data[2] = {5, 5};
    EXPECT_EQ(gba_mod_audio_register_pcm_s16_mono(data, 2, 44100), 0u);
    EXPECT_EQ(gba_mod_audio_register_pcm_s16_mono(data, 0, 65536), 0u);
    EXPECT_EQ(gba_mod_audio_register_pcm_s16_mono(nullptr, 2, 65536), 0u);
    EXPECT_EQ(gba_mod_audio_set_enabled(0, 1), 0);
    EXPECT_EQ(gba_mod_audio_set_enabled(65, 1), 0);
    EXPECT_EQ(gba_mod_audio_play(65, 100, 0), 0);

    const uint32_t id = gba_mod_audio_register_pcm_s16_mono(data, 2, 65536);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(gba_mod_audio_play(id, 100, 1), 0);  // registered clips start disabled
    ASSERT_EQ(gba_mod_audio_set_enabled(id, 1), 1);
    ASSERT_EQ(gba_mod_audio_play(id, 100, 1), 1);
    EXPECT_EQ(mix({0})[0], 5);
    ASSERT_EQ(gba_mod_audio_set_enabled(id, 0), 1);  // disabling frees its voices
    ASSERT_EQ(gba_mod_audio_set_enabled(id, 1), 1);
    // Enabling again does not bring back the voice that was playing; the clip needs a new play.
    EXPECT_EQ(mix({0})[0], 0);
    ASSERT_EQ(gba_mod_audio_play(id, 100, 1), 1);
    gba_mod_audio_stop(id);
    EXPECT_EQ(mix({0})[0], 0);
    gba_mod_audio_reset();  // disables every clip
    EXPECT_EQ(gba_mod_audio_play(id, 100, 1), 0);
}

TEST_F(ModAudio, StreamTokensAndActivations) {
    StreamSource src;
    EXPECT_EQ(gba_mod_audio_stream_register_s16_mono(pull, &src), 0u);  // no activation open
    begin_stream_activation();
    EXPECT_EQ(gba_mod_audio_stream_register_s16_mono(nullptr, &src), 0u);
    const uint64_t token = gba_mod_audio_stream_register_s16_mono(pull, &src);
    EXPECT_GT(token, 0xFFFFu);
    // Inside one activation the same callback and user pointer give the same token instead of a
    // second stream.
    EXPECT_EQ(gba_mod_audio_stream_register_s16_mono(pull, &src), token);
    end_stream_activation();
    end_stream_activation();  // extra ends are ignored

    EXPECT_EQ(gba_mod_audio_stream_play(token, 100), 0);  // not enabled yet
    EXPECT_EQ(gba_mod_audio_stream_set_enabled(token ^ 1, 1), 0);

    // A later activation may not re-register the stream of an older one.
    begin_stream_activation();
    EXPECT_EQ(gba_mod_audio_stream_register_s16_mono(pull, &src), 0u);
    end_stream_activation();

    gba_mod_audio_reset();
    EXPECT_EQ(gba_mod_audio_stream_stop(token), 0);
    begin_stream_activation();
    // The reset lets the same pair register again, but under a new token, so a holder of the old
    // one cannot steer the new stream.
    const uint64_t fresh = gba_mod_audio_stream_register_s16_mono(pull, &src);
    end_stream_activation();
    EXPECT_NE(fresh, 0u);
    EXPECT_NE(fresh, token);
}

TEST_F(ModAudio, StreamEndsAndMisbehaviour) {
    StreamSource empty;
    play_stream(empty, 100);
    EXPECT_EQ(mix({1, 2}), (std::vector<int16_t>{1, 2}));
    mix({1, 2});
    EXPECT_EQ(empty.calls, 1);  // a first answer of 0 stops it at once

    gba_mod_audio_reset();
    StreamSource long_src;
    long_src.data.assign(5000, 7);
    play_stream(long_src, 200);
    std::vector<int16_t> game(3000, 1);
    const std::vector<int16_t> out = mix(game);
    // Pulls are cut into pieces of at most 1024 samples: 3000 = 1024 + 1024 + 952. The source
    // holds 5000, so none of them comes up short.
    EXPECT_EQ(long_src.asked, (std::vector<uint32_t>{1024, 1024, 952}));
    for (int16_t v : out) ASSERT_EQ(v, 15);

    gba_mod_audio_reset();
    begin_stream_activation();
    const uint64_t token = gba_mod_audio_stream_register_s16_mono(greedy, nullptr);
    end_stream_activation();
    gba_mod_audio_stream_set_enabled(token, 1);
    gba_mod_audio_stream_play(token, 100);
    EXPECT_EQ(mix({4, 4}), (std::vector<int16_t>{4, 4}));  // claiming too much is ignored and stops it
    // A stream stopped for a bad answer stays registered and enabled, so it can be played again;
    // disabling is what makes play fail.
    EXPECT_EQ(gba_mod_audio_stream_play(token, 100), 1);
    EXPECT_EQ(gba_mod_audio_stream_set_enabled(token, 0), 1);
    EXPECT_EQ(gba_mod_audio_stream_play(token, 100), 0);
}

// Runs last in this file: it takes every remaining clip slot.
TEST_F(ModAudio, ZzAllSixtyFourSlotsTaken) {
    const int16_t data[1] = {1};
    uint32_t last = 0;
    // Earlier tests may have taken some slots, so the loop runs until the failure value 0 and only
    // the last id is checked. A clip test run later in the same process would get no slot.
    for (;;) {
        const uint32_t id = gba_mod_audio_register_pcm_s16_mono(data, 1, 65536);
        if (id == 0) break;
        last = id;
    }
    EXPECT_EQ(last, 64u);
}

}  // namespace

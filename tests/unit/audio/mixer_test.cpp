// The Copper Mixer over simulated buffers: which half each update writes
// and with what, the play cursor accounting that ends a sound, the channel
// table, the buffer controls and the back end built on it.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <thread>

#include "audio/audio_api.h"
#include "audio/copper_mixer.h"
#include "audio/mixer_simulation.h"
#include "audio/sound_reader.h"
#include "audio_test_support.h"
#include "test_support.h"

namespace {

using ZTAudio::CopperMixer;
using ZTAudio::kMixerBufferBytes;
using ZTAudio::SimulatedBuffer;
using ZTAudio::SoundData;
using ZTAudio::SoundDataPtr;
// Each channel buffer is treated as two halves of H bytes: the mixer refills one half while the
// device plays the other.
constexpr uint32_t H = ZTAudio::kMixerHalfBytes;

// 16-bit PCM whose every byte pair tells its position.
SoundDataPtr Pcm(int64_t bytes, int channels = 1, int rate = 44100) {
  auto s = std::make_shared<SoundData>();
  s->kind = ZTAudio::kSoundDecoded;
  s->channels = channels;
  s->sample_rate = rate;
  s->data.resize(size_t(bytes));
  for (int64_t i = 0; i + 1 < bytes; i += 2) {
    // The pair at byte i holds i/2*3+1 cut to 16 bits, so bytes 2 and 3 hold 4. With an odd
    // length, the last byte stays zero from resize.
    const uint16_t v = uint16_t(i / 2 * 3 + 1);
    s->data[size_t(i)] = uint8_t(v);
    s->data[size_t(i + 1)] = uint8_t(v >> 8);
  }
  s->size = bytes;
  return s;
}

SoundDataPtr Ogg(int64_t frames, int channels = 2) {
  auto s = std::make_shared<SoundData>();
  s->kind = ZTAudio::kSoundCompressed;
  s->channels = channels;
  s->sample_rate = 44100;
  s->data = ZTTest::OggTone(frames, channels);
  // `size` is the decoded length, 2 bytes per sample per channel: 15000 stereo frames give 60000.
  s->size = frames * 2 * channels;
  return s;
}

// What a sound decodes to, whole.
std::vector<uint8_t> Decoded(const SoundData &sound) {
  auto stream = ZTAudio::CreateStreamDecoder(sound);
  std::vector<uint8_t> out, chunk(65536);
  // Reads in 64 KiB chunks until ReadStream returns 0 and appends only the bytes each read
  // returned.
  while (uint32_t got = ZTAudio::ReadStream(*stream, chunk.data(), uint32_t(chunk.size())))
    out.insert(out.end(), chunk.begin(), chunk.begin() + got);
  return out;
}

class MixerTest : public ZTTest::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    // Every test in this fixture moves the play cursor and then calls Update itself.
    ASSERT_TRUE(mixer.Start(64, nullptr, false));
  }
  void TearDown() override {
    mixer.Stop();
    EngineFixture::TearDown();
  }

  // Checks that half `half` of `buffer` holds the sound from byte `from` on:
  // wrapped when looping, zeros after its end otherwise.
  static void ExpectHalf(const SimulatedBuffer &buffer, int half, const std::vector<uint8_t> &sound, int64_t from,
                         bool looping) {
    const int64_t size = int64_t(sound.size());
    for (uint32_t i = 0; i < H; ++i) {
      const int64_t at = from + i;
      // A looping sound wraps with at % size. A one-shot gives zeros past its end, so half 1 of a
      // 1000-byte sound read from byte H expects all zeros.
      const uint8_t expected = looping ? sound[size_t(at % size)] : at < size ? sound[size_t(at)] : 0;
      const uint8_t got = buffer.bytes[size_t(half) * H + i];
      if (got != expected) {
        ADD_FAILURE() << "half " << half << " byte " << i << " (sound byte " << at << "): " << int(got)
                      << " != " << int(expected);
        // Stops at the first wrong byte, so a bad half yields one failure line instead of H of
        // them.
        return;
      }
    }
  }

  ZTAudio::SimulatedMixerDevice device;
  CopperMixer mixer{device};
};

// Each step moves the play cursor to `cursor` and runs one update. `half` is
// the half that update writes (-1: none), holding the sound from byte `from`.
struct Step {
  uint32_t cursor;
  int half;
  int64_t from;
  // `remaining` is -1 for a looping sound; `played` counts bytes the cursor has passed since the
  // start.
  int64_t remaining, played;
  bool playing;
};

// A cursor below the previous one means the buffer wrapped, which adds the bytes from the old
// cursor to the buffer end plus the new cursor. In the first case, 50000 to 10000 adds 38200 +
// 10000, so played goes to 98200 and remaining to 100000 - 98200 = 1800. The sound ends when
// played reaches its 100000 bytes at cursor 11800.
TEST_F(MixerTest, CursorSequences) {
  struct Case {
    const char *name;
    int64_t bytes;
    bool looping;
    std::vector<Step> steps;
  } cases[] = {
      {"long sound: halves in turn, the cursor wraps, it ends on its last byte",
       100000,
       false,
       {{1000, 1, H, 99000, 1000, true},
        {20000, -1, 0, 80000, 20000, true},
        {50000, 0, 2 * H, 50000, 50000, true},
        {10000, 1, 3 * H, 1800, 98200, true},  // wrapped: 38200 + 10000 played
        {11799, -1, 0, 1, 99999, true},
        {11800, -1, 0, 0, 100000, false}}},
      {"shorter than a half: zeros after it, ends after exactly its bytes",
       1000,
       false,
       {{600, 1, 1000, 400, 600, true}, {999, -1, 0, 1, 999, true}, {1000, -1, 0, 0, 1000, false}}},
      {"looping: continues across its end sample-exact, keeps its id",
       30000,
       true,
       {{100, 1, H, -1, 100, true}, {H, 0, 2 * H, -1, H, true}, {100, 1, 3 * H, -1, 2 * H + 100, true}}},
      {"stalled update misses half 1: the sound goes on in half 0, in order",
       300000,
       false,
       {{50000, 0, H, 294100, 50000, true}, {10000, 1, 2 * H, 245900, 98200, true}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const SoundDataPtr sound = Pcm(c.bytes);
    // The arguments are volume, pan, pitch and looping.
    const int id = mixer.Play(sound, 1, 0, 1, c.looping);
    ASSERT_NE(id, 0);
    // Each case stops its voice at the end and reads buffers[0] again, so the test relies on the
    // first mono channel being taken again.
    SimulatedBuffer &buffer = *device.buffers[0];
    // Play fills half 0 at once, before any Update runs.
    ExpectHalf(buffer, 0, sound->data, 0, c.looping);
    for (const Step &step : c.steps) {
      SCOPED_TRACE(step.cursor);
      const int locks = buffer.locks;
      // The lock count and a copy of the bytes let the step check for exactly one lock per refill
      // and an untouched other half.
      const std::vector<uint8_t> before = buffer.bytes;
      buffer.play = step.cursor;
      mixer.Update();
      EXPECT_EQ(mixer.IsPlaying(id), step.playing);
      // Once the sound has ended, its channel state no longer matters, so the remaining steps are
      // skipped.
      if (!step.playing) break;
      EXPECT_EQ(buffer.locks - locks, step.half < 0 ? 0 : 1);
      if (step.half >= 0) {
        ExpectHalf(buffer, step.half, sound->data, step.from, c.looping);
        // The half being played is never touched.
        EXPECT_TRUE(std::equal(before.begin() + (1 - step.half) * H, before.begin() + (2 - step.half) * H,
                               buffer.bytes.begin() + (1 - step.half) * H));
      }
      const CopperMixer::ChannelState state = mixer.Inspect(id);
      EXPECT_EQ(state.remaining, step.remaining);
      EXPECT_EQ(state.played, step.played);
    }
    // Frees the channel for the next case; stopping a voice that already ended has no effect.
    mixer.StopVoice(id);
  }
}

// A compressed looping stream rewinds its decoder and goes on with the very
// next sample; stereo halves are a quarter second.
TEST_F(MixerTest, LoopingCompressedStreamIsSampleExact) {
  // Decoded() reads the whole stream, so pcm is what every half must repeat, wrapped, from round *
  // H.
  const SoundDataPtr sound = Ogg(15000);  // 60000 bytes: shorter than a half
  const std::vector<uint8_t> pcm = Decoded(*sound);
  ASSERT_EQ(pcm.size(), 60000u);
  const int id = mixer.Play(sound, 1, 0, 1, true);
  ASSERT_NE(id, 0);
  // Stereo sounds are placed from index kMixerMonoChannels on, and that buffer must be a 2-channel
  // one.
  SimulatedBuffer &buffer = *device.buffers[ZTAudio::kMixerMonoChannels];
  EXPECT_EQ(buffer.channels, 2);
  ExpectHalf(buffer, 0, pcm, 0, true);
  for (int round = 1; round <= 4; ++round) {
    // Putting the cursor just inside half 0, then half 1, makes round r refill half r % 2 with the
    // stream continuing from r * H past each rewind.
    buffer.play = (round % 2) ? 4 : H + 4;
    mixer.Update();
    ExpectHalf(buffer, round % 2, pcm, int64_t(round) * H, true);
  }
  EXPECT_TRUE(mixer.IsPlaying(id));
}

// A channel used before starts its accounting over: the first update counts
// only what the new sound played.
TEST_F(MixerTest, ReusedChannelCountsFromItsOwnStart) {
  // The first sound leaves the channel with 60000 bytes counted. If that count were kept, the
  // cursor at 1000 would look like a wrap from 60000.
  const int first = mixer.Play(Pcm(200000), 1, 0, 1, false);
  device.buffers[0]->play = 30000;
  mixer.Update();
  device.buffers[0]->play = 60000;
  mixer.Update();
  mixer.StopVoice(first);
  const int second = mixer.Play(Pcm(200000), 1, 0, 1, false);
  device.buffers[0]->play = 1000;
  mixer.Update();
  EXPECT_EQ(mixer.Inspect(second).played, 1000);
  EXPECT_EQ(mixer.Inspect(second).remaining, 199000);
}

TEST_F(MixerTest, ChannelTable) {
  // Forty mono sounds fill the mono channels of a 64-channel start; the 41st is refused with id 0.
  for (int i = 0; i < 40; ++i) ASSERT_NE(mixer.Play(Pcm(1000), 1, 0, 1, false), 0) << i;
  EXPECT_EQ(mixer.Play(Pcm(1000), 1, 0, 1, false), 0);  // the 41st mono sound
  // Stereo sounds draw on a separate pool, so the stereo sound still plays with the mono channels
  // full.
  const int stereo = mixer.Play(Pcm(1000, 2), 1, 0, 1, false);
  EXPECT_NE(stereo, 0);
  EXPECT_EQ(mixer.Inspect(stereo).channel_count, 2);
  EXPECT_EQ(mixer.Play(Pcm(6000, 6), 1, 0, 1, false), 0);  // 5.1 never plays
  EXPECT_EQ(mixer.PlayingCount(), 41);

  // At most 256 channels, whatever is asked for.
  ZTAudio::SimulatedMixerDevice big;
  CopperMixer many(big);
  // Asking for 1000 channels gives 256 channel buffers plus the keep-alive one.
  ASSERT_TRUE(many.Start(1000, nullptr, false));
  EXPECT_EQ(big.buffers.size(), 257u);  // and the keep-alive buffer
}

TEST_F(MixerTest, PlayIdsWrapPastZero) {
  EXPECT_EQ(ZTAudio::NextPlayId(1), 2);
  // Ids wrap from INT_MAX to INT_MIN instead of overflowing.
  EXPECT_EQ(ZTAudio::NextPlayId(INT_MAX), INT_MIN);
  // Starting from -2, the next ids are -1 and then 1, which skips 0 because Play uses 0 to mean
  // failure.
  mixer.SetLastPlayId(-2);
  const int a = mixer.Play(Pcm(1000), 1, 0, 1, false);
  const int b = mixer.Play(Pcm(1000), 1, 0, 1, false);
  EXPECT_EQ(a, -1);
  EXPECT_EQ(b, 1);
  EXPECT_TRUE(mixer.IsPlaying(a));
  EXPECT_FALSE(mixer.IsPlaying(0));
}

TEST_F(MixerTest, StoppingAndTheKeepAliveBuffer) {
  SimulatedBuffer &keep_alive = *device.KeepAlive();
  // The keep-alive buffer plays only while no channel does.
  EXPECT_TRUE(keep_alive.playing);
  const int a = mixer.Play(Pcm(1000), 1, 0, 1, false);
  const int b = mixer.Play(Pcm(200000), 1, 0, 1, false);
  EXPECT_FALSE(keep_alive.playing);
  mixer.StopVoice(b);
  // Stopping a voice twice, or an id never issued, changes nothing.
  mixer.StopVoice(b);
  mixer.StopVoice(12345);
  EXPECT_EQ(mixer.PlayingCount(), 1);
  EXPECT_FALSE(keep_alive.playing);
  EXPECT_FALSE(device.buffers[1]->playing);
  // Putting the cursor at a's 1000-byte length makes a's played count reach its size.
  device.buffers[0]->play = 1000;  // a ends by itself
  mixer.Update();
  EXPECT_FALSE(mixer.IsPlaying(a));
  EXPECT_EQ(mixer.PlayingCount(), 0);
  EXPECT_TRUE(keep_alive.playing);

  // Releasing a sound stops every channel playing it.
  const SoundDataPtr shared = Pcm(200000);
  const int c = mixer.Play(shared, 1, 0, 1, false);
  const int d = mixer.Play(shared, 1, 0, 1, false);
  // StopSound stops both channels on the shared sound and drops the mixer's references, so only
  // the test's pointer remains.
  mixer.StopSound(*shared);
  EXPECT_FALSE(mixer.IsPlaying(c) || mixer.IsPlaying(d));
  EXPECT_EQ(shared.use_count(), 1);
  EXPECT_TRUE(keep_alive.playing);
}

TEST(MixerControls, VolumePanAndFrequency) {
  struct {
    float master, volume;
    int expected;
  } volumes[] = {{1, 1, 0},          {1, 0, -10000},  {1, 0.5f, -1000},         {0.5f, 0.5f, -2000},
                 {0, 1, -10000},     {2, 1, 0},       {0.5f, 0.00098f, -10000},  // a fade's tail
                 {1, 0.001f, -9966}, {1, -1, -10000}, {1, NAN, -10000}};
  for (const auto &v : volumes)
    EXPECT_EQ(ZTAudio::MixerVolume(v.master, v.volume), v.expected) << v.master << " x " << v.volume;
  struct {
    float pan;
    int expected;
  } pans[] = {{-1, -10000}, {1, 10000}, {0.5f, 5000}, {0, 0}, {3, 10000}, {-3, -10000}};
  for (const auto &p : pans) EXPECT_EQ(ZTAudio::MixerPan(p.pan), p.expected) << p.pan;
  struct {
    int rate;
    float pitch;
    uint32_t expected;
  } frequencies[] = {{44100, 1, 44100},  {22050, 1.5f, 33075}, {44100, 0.25f, 11025},
                     {96000, 3, 200000}, {300, 0.25f, 100},    {44100, -1, 100}};
  for (const auto &f : frequencies)
    EXPECT_EQ(ZTAudio::MixerFrequency(f.rate, f.pitch), f.expected) << f.rate << " x " << f.pitch;
}

TEST_F(MixerTest, ControlsReachTheBuffer) {
  // Pitch 2 at 22050 Hz gives 44100, volume 0.5 gives -1000, and pan -0.25 gives -2500.
  const int id = mixer.Play(Pcm(200000, 1, 22050), 0.5f, -0.25f, 2.0f, false);
  SimulatedBuffer &buffer = *device.buffers[0];
  EXPECT_EQ(buffer.volume, -1000);
  EXPECT_EQ(buffer.pan, -2500);
  EXPECT_EQ(buffer.frequency, 44100u);
  // The master volume reaches a channel that is already playing: 0.5 * 0.5 = 0.25 gives -2000.
  mixer.SetMasterVolume(0.5f);
  EXPECT_EQ(buffer.volume, -2000);
  // With master 0.5 still applied, the product 0.00049 is below the floor and clamps to -10000.
  mixer.SetVolume(id, 0.00098f);
  EXPECT_EQ(buffer.volume, -10000);
  mixer.SetPitch(id, 100);
  EXPECT_EQ(buffer.frequency, 200000u);
  mixer.SetPan(id, 1);
  EXPECT_EQ(buffer.pan, 10000);
  // Pausing stops the buffer, but the voice still counts as playing.
  mixer.SetPaused(id, true);
  EXPECT_FALSE(buffer.playing);
  EXPECT_TRUE(mixer.IsPlaying(id));
  mixer.SetPaused(id, false);
  EXPECT_TRUE(buffer.playing);
}

TEST_F(MixerTest, SuspendStopsEverythingAndResumeRestartsAllButPaused) {
  const int a = mixer.Play(Pcm(200000), 1, 0, 1, false);
  const int b = mixer.Play(Pcm(200000), 1, 0, 1, false);
  mixer.SetPaused(b, true);
  // Suspending stops every buffer, the keep-alive one included.
  mixer.SetSuspended(true);
  EXPECT_FALSE(device.buffers[0]->playing || device.buffers[1]->playing || device.KeepAlive()->playing);
  // A sound started while suspended still gets an id, but its buffer waits for resume.
  EXPECT_EQ(mixer.Play(Pcm(1000), 1, 0, 1, false) != 0, true);
  EXPECT_FALSE(device.buffers[2]->playing);
  // Resuming restarts every channel except the paused one. The keep-alive stays off because
  // channels play.
  mixer.SetSuspended(false);
  EXPECT_TRUE(device.buffers[0]->playing);
  EXPECT_FALSE(device.buffers[1]->playing);
  EXPECT_TRUE(device.buffers[2]->playing);
  EXPECT_TRUE(mixer.IsPlaying(a));
  EXPECT_FALSE(device.KeepAlive()->playing);
}

TEST_F(MixerTest, MusicHasAChannelOfItsOwn) {
  mixer.PlayMusic(Pcm(1000, 2), 0.5f);
  // A stereo track plays on the buffer at kMixerMonoChannels.
  SimulatedBuffer &music = *device.buffers[ZTAudio::kMixerMonoChannels];
  EXPECT_TRUE(music.playing);
  EXPECT_EQ(music.volume, -1000);
  // Music loops, so a cursor past its end does not end it.
  music.play = 5000;  // past its end: music loops
  mixer.Update();
  EXPECT_TRUE(music.playing);
  mixer.SetMusicVolume(1);
  EXPECT_EQ(music.volume, 0);
  mixer.SetMusicPaused(true);
  EXPECT_FALSE(music.playing);
  mixer.SetMusicPaused(false);
  EXPECT_TRUE(music.playing);
  // A mono track moves to a mono buffer and stops the stereo one it replaces.
  mixer.PlayMusic(Pcm(1000, 1), 1);  // a new track replaces the old one
  EXPECT_FALSE(music.playing);
  EXPECT_TRUE(device.buffers[0]->playing);
  mixer.StopMusic();
  EXPECT_FALSE(device.buffers[0]->playing);
  EXPECT_EQ(mixer.PlayingCount(), 0);
}

// Damaged and empty sounds end: no fill loops forever, no read goes past
// the data, and the rest of the buffer is zeros.
TEST_F(MixerTest, BadSoundsEndWithZeros) {
  SoundDataPtr damaged = [] {
    auto s = std::make_shared<SoundData>(*Ogg(100000));
    // Flips every 97th byte in the second half of the stream.
    for (size_t i = s->data.size() / 2; i < s->data.size(); i += 97) s->data[i] ^= 0x5a;
    return s;
  }();
  auto early = std::make_shared<SoundData>(*Ogg(10000));
  early->size = 10000000;  // claims far more than the stream holds
  auto empty = std::make_shared<SoundData>();
  empty->kind = ZTAudio::kSoundDecoded;
  empty->channels = 1;
  empty->sample_rate = 44100;
  struct {
    const char *name;
    SoundDataPtr sound;
    bool looping;
  } cases[] = {
      {"damaged stream", damaged, false},
      {"stream ends before its size", early, false},
      {"no samples", empty, false},
      {"no samples, looping", empty, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const int id = mixer.Play(c.sound, 1, 0, 1, c.looping);
    ASSERT_NE(id, 0);
    // Takes whichever buffer is playing, since the cases mix compressed stereo and mono sounds.
    SimulatedBuffer &buffer = *device.Playing().at(0);
    int updates = 0;
    // Advances half a half per update. A sound still playing after 200 updates counts as a fill
    // that never ends.
    for (; mixer.IsPlaying(id) && updates < 200; ++updates) {
      buffer.Advance(H / 2);
      mixer.Update();
    }
    EXPECT_FALSE(mixer.IsPlaying(id)) << updates;
    // Ending on its own must already have freed the channel; this stop only cleans up after a
    // failed expectation.
    mixer.StopVoice(id);
  }
  EXPECT_EQ(mixer.PlayingCount(), 0);
}

TEST(MixerStart, FailuresReleaseEverything) {
  struct {
    const char *name;
    bool fail_open;
    int fail_create_at;
    bool fail_keep_alive_lock;
    const char *failure;
  } cases[] = {
      {"no device", true, -1, false, nullptr},
      {"a channel buffer", false, 5, false, "CreateSoundBuffer"},
      {"the keep-alive buffer", false, 64, false, "CreateSoundBuffer"},
      {"locking the keep-alive buffer", false, -1, true, "Lock"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ZTAudio::SimulatedMixerDevice device;
    device.fail_open = c.fail_open;
    device.fail_create_at = c.fail_create_at;
    if (c.fail_keep_alive_lock) {
      // The 65th buffer is the keep-alive one: fail its lock as it is made.
      struct LockFails : ZTAudio::SimulatedMixerDevice {
        std::unique_ptr<ZTAudio::MixerBuffer> CreateBuffer(int channels, uint32_t bytes) override {
          auto b = SimulatedMixerDevice::CreateBuffer(channels, bytes);
          // The base call has already appended the new buffer, so a size of 65 marks the
          // keep-alive one.
          if (buffers.size() == 65) buffers.back()->fail_lock = true;
          return b;
        }
      };
      LockFails failing;
      CopperMixer mixer(failing);
      EXPECT_FALSE(mixer.Start(64, nullptr, true));
      ASSERT_EQ(failing.failures.size(), 1u);
      EXPECT_STREQ(failing.failures[0], c.failure);
      EXPECT_FALSE(failing.open);
      // Every buffer made before the failure must be released, and the device closed.
      for (auto &b : failing.buffers) EXPECT_TRUE(b->released);
      continue;
    }
    CopperMixer mixer(device);
    EXPECT_FALSE(mixer.Start(64, nullptr, true));
    EXPECT_FALSE(device.open);
    // A failed open records no failure entry, so only the other cases check it.
    if (c.failure) {
      ASSERT_EQ(device.failures.size(), 1u);
      EXPECT_STREQ(device.failures[0], c.failure);
    }
    for (auto &b : device.buffers) EXPECT_TRUE(b->released);
    // After a failed Start, Play refuses with id 0.
    EXPECT_EQ(mixer.Play(Pcm(1000), 1, 0, 1, false), 0);
  }
}

// The update thread refills on its own and is gone once Stop returns.
TEST(MixerThread, RefillsAndStopsJoined) {
  ZTAudio::SimulatedMixerDevice device;
  CopperMixer mixer(device);
  ASSERT_TRUE(mixer.Start(64, nullptr, true));
  ASSERT_NE(mixer.Play(Pcm(1000), 1, 0, 1, false), 0);
  // The cursor never moves: the thread writes the second half, then waits.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Inspect(1) expects the voice just started to have id 1. The wait ends on a second lock, on the
  // channel going, or after 5 seconds.
  while (mixer.Inspect(1).found && device.buffers[0]->locks < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Stop joins the thread, so the lock count can no longer change when it is checked.
  mixer.Stop();
  EXPECT_EQ(device.buffers[0]->locks, 2);
  EXPECT_FALSE(device.open);
  for (auto &b : device.buffers) EXPECT_TRUE(b->released);
}

class CmixBackEndTest : public ZTTest::EngineFixture {
 protected:
  bool Logged(const std::string &text) {
    // Substring match over the engine's log history.
    for (const std::string &line : HistoryTexts())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(CmixBackEndTest, PreparesWhatItCanPlay) {
  auto backend = ZTAudio::CreateMixerImplementation(std::make_unique<ZTAudio::SimulatedMixerDevice>());
  ASSERT_TRUE(backend->Initialize());
  EXPECT_STREQ(backend->Name(), "Tallow Copper Mixer");
  SoundData surround = *Pcm(6000, 6);
  SoundData mp3, flac, empty = *Pcm(0);
  mp3.path = "snd/tune.MP3";
  flac.path = "snd/tune.flac";
  EXPECT_TRUE(backend->PrepareSound(surround));  // prepares, never plays
  // A six-channel sound is prepared, but Play returns 0 for it.
  EXPECT_EQ(backend->Play(std::make_shared<SoundData>(surround), 1, 0, 1), 0);
  EXPECT_FALSE(backend->PrepareSound(flac));
  EXPECT_FALSE(backend->PrepareSound(empty));
  // The mp3 path is accepted with its extension in capitals, while flac and an empty sound are
  // refused.
  EXPECT_TRUE(backend->PrepareSound(mp3));
  EXPECT_TRUE(Logged("SoundImplementation CMIX pretending it can load mp3."));
  // The mp3 plays as a short silence that ends by itself.
  const int id = backend->Play(std::make_shared<SoundData>(mp3), 1, 0, 1);
  EXPECT_NE(id, 0);
  EXPECT_TRUE(backend->IsPlaying(id));
  backend->Shutdown();
  // Shutdown ends every voice, so the mp3 no longer counts as playing.
  EXPECT_FALSE(backend->IsPlaying(id));
}

// The device binds to the main window at start (none yet: null) and again
// whenever the engine's window changes.
TEST_F(CmixBackEndTest, RebindsToTheNewWindow) {
  // Clears the engine's window so that the device sees null when it starts.
  ZTAudio::WindowChanged(nullptr);
  auto device = std::make_unique<ZTAudio::SimulatedMixerDevice>();
  ZTAudio::SimulatedMixerDevice *seen = device.get();
  auto backend = ZTAudio::CreateMixerImplementation(std::move(device));
  ASSERT_TRUE(backend->Initialize());
  EXPECT_EQ(seen->window, nullptr);
  // Once the back end is handed to the audio API, WindowChanged reaches its device.
  ZTAudio::StartSoundWith(std::move(backend));
  int window = 0;
  ZTAudio::WindowChanged(&window);
  EXPECT_EQ(seen->window, &window);
  EXPECT_TRUE(Logged("SoundImplementation CMIX acknowledging window change."));
  ZTAudio::StopSound();
  EXPECT_TRUE(Logged("SoundImplementation CMIX Shutdown."));
  // Resets the engine's window so later tests start from null.
  ZTAudio::WindowChanged(nullptr);
}

TEST_F(CmixBackEndTest, ChosenWhenForcedAndSilentWhenItCannotStart) {
  struct {
    const char *name;
    ZTAudio::ImplementationFactory mixer;
    const char *line;
  } cases[] = {
      {"mixer starts",
       [] { return ZTAudio::CreateMixerImplementation(std::make_unique<ZTAudio::SimulatedMixerDevice>()); },
       "Sound Implementation initialized."},
      {"no device",
       [] {
         auto device = std::make_unique<ZTAudio::SimulatedMixerDevice>();
         device->fail_open = true;
         return ZTAudio::CreateMixerImplementation(std::move(device));
       },
       "No Sound Implementation available. Null Sound Implementation used."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Stop();
    // Restarts the engine fixture with FORCE_ALT_SOUND_IMP so that the alternative factory is
    // chosen.
    Start(true, 0, "FORCE_ALT_SOUND_IMP");
    // The first factory is null, so only c.mixer can be used; a device that fails to open falls
    // back to the null back end.
    ZTAudio::SetImplementationFactories(nullptr, c.mixer);
    ZTAudio::StartSound();
    EXPECT_TRUE(Logged("Loaded CMIX sound implementation"));
    EXPECT_TRUE(Logged(c.line));
    ZTAudio::StopSound();
  }
  // Restores the default factories for later tests.
  ZTAudio::SetImplementationFactories(ZTAudio::CreateXAudio2Implementation, ZTAudio::CreateAlternativeImplementation);
}

}  // namespace

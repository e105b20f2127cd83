// The Copper Mixer: every voice plays on its own looping device buffer
// (MixerBuffer) and the mixer streams 16-bit PCM into it, double-buffered:
// while one half plays, the other is refilled. The device does the mixing;
// volume, pan and pitch are the buffer's own controls.
//
//   CopperMixer mixer(device);
//   mixer.Start(64, window);                       // channel buffers, keep-alive, 25 ms update thread
//   int id = mixer.Play(sound, 1, 0, 1, false);    // 0: no free channel of the sound's channel count
//   mixer.SetVolume(id, 0.5f); ... mixer.StopVoice(id);
//   mixer.Stop();                                  // joins the thread, releases the buffers and device
//
// Channels: the first 40 are mono, the rest stereo (64 by default, at most
// 256). A play takes a free channel of the sound's channel count; sounds with
// other channel counts never play. Play ids count up from 1 and skip 0.
// Without a thread (Start(..., false)) tests drive Update themselves.
// Threads: any; one lock guards the whole state, the update thread included.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/mixer_buffer.h"
#include "audio/sound_data.h"
#include "audio/sound_reader.h"

namespace ZTAudio {

constexpr int kMixerSampleRate = 44100;
constexpr uint32_t kMixerBufferBytes = kMixerSampleRate * 2;  // a second of mono, half a second of stereo
constexpr uint32_t kMixerHalfBytes = kMixerBufferBytes / 2;
constexpr int kMixerDefaultChannels = 64;
constexpr int kMixerMaxChannels = 256;
constexpr int kMixerMonoChannels = 40;
constexpr int kMixerUpdateMilliseconds = 25;

// Buffer volume in hundredths of a decibel for master × volume: 0 at full
// level, -10000 (silence) at 0, about -1000 per halving; never below -10000.
int MixerVolume(float master, float volume);
int MixerPan(float pan);                         // -1..1 to -10000..10000
uint32_t MixerFrequency(int rate, float pitch);  // 100..200000 Hz
int NextPlayId(int previous);                    // after -1 comes 1

class CopperMixer {
 public:
  explicit CopperMixer(MixerDevice &device);
  ~CopperMixer();

  bool Start(int channel_count, void *window, bool with_thread = true);
  void Stop();
  void WindowChanged(void *window);

  int Play(const SoundDataPtr &sound, float volume, float pan, float pitch, bool looping);
  void StopVoice(int id);
  void StopSound(const SoundData &sound);  // every channel playing it
  void SetVolume(int id, float volume);
  void SetPan(int id, float pan);
  void SetPitch(int id, float pitch);
  void SetPaused(int id, bool paused);
  void SetLooping(int id, bool looping);
  bool IsPlaying(int id);
  void SetMasterVolume(float volume);
  void SetSuspended(bool suspended);

  // Music plays looping on a channel of its own channel count.
  void PlayMusic(const SoundDataPtr &sound, float volume);
  void StopMusic();
  void SetMusicVolume(float volume);
  void SetMusicPaused(bool paused);

  // One pass of the update thread: accounts what played and refills.
  void Update();

  // What a channel looks like, for tests and benchmarks.
  struct ChannelState {
    bool found = false;
    int channel_count = 0;
    int64_t remaining = 0;  // -1 while looping
    int64_t played = 0;
    bool paused = false;
  };
  ChannelState Inspect(int id);
  int PlayingCount();
  bool KeepAlivePlaying();
  void SetLastPlayId(int id);

 private:
  struct Channel;
  Channel *Find(int id);
  void StopChannel(Channel &c);
  static int64_t Remaining(const Channel &c);
  void Refill(Channel &c);
  bool FillHalf(Channel &c);
  uint32_t ReadSound(Channel &c, uint8_t *out, uint32_t bytes);
  void ApplyVolume(Channel &c);
  void PlayKeepAlive(bool on);
  void ThreadMain();
  void Release();

  MixerDevice &device_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Channel>> channels_;
  std::unique_ptr<MixerBuffer> keep_alive_;
  bool keep_alive_playing_ = false;
  bool running_ = false, suspended_ = false, opened_ = false;
  float master_volume_ = 1.0f;
  int playing_count_ = 0;
  int last_id_ = 0;
  int music_id_ = 0;

  std::thread thread_;
  std::mutex thread_mutex_;
  std::condition_variable wake_;
  bool stop_thread_ = false;
};

}  // namespace ZTAudio

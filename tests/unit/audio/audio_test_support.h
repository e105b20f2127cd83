// Test helpers for sound: WAV bytes with any header, Ogg files, and a back
// end that records what the audio API asks of it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "audio/sound_implementation.h"

namespace ZTTest {

struct WavHeader {
  const char *riff = "RIFF";
  const char *fmt = "fmt ";
  const char *data = "data";
  uint32_t fmt_length = 16;
  uint16_t channels = 2;
  uint32_t byte_rate = 44100 * 4;
  uint16_t bits = 16;
  uint32_t size = 0;  // the data size field
};
std::vector<uint8_t> WavBytes(const WavHeader &header, size_t sample_bytes);

// A stereo 44100 Hz tone as Ogg Vorbis, exactly `frames` long.
std::vector<uint8_t> OggTone(int64_t frames, int channels = 2, int rate = 44100, int serial = 1);

class RecordingBackend : public ZTAudio::SoundImplementation {
 public:
  struct Call {
    std::string what;
    int voice;
    float value;
  };
  const char *Name() override { return "Recording"; }
  bool Initialize() override { return initialise_ok; }
  bool PrepareSound(ZTAudio::SoundData &) override { return true; }
  void ReleaseSound(const ZTAudio::SoundData &) override { calls.push_back({"release", 0, 0}); }
  void SetMasterVolume(float v) override { calls.push_back({"master", 0, v}); }
  int Play(const ZTAudio::SoundDataPtr &, float volume, float pan, float pitch) override;
  void Stop(int voice) override;
  void SetPan(int voice, float v) override { calls.push_back({"pan", voice, v}); }
  void SetVolume(int voice, float v) override { calls.push_back({"volume", voice, v}); }
  void SetPaused(int voice, bool v) override { calls.push_back({"paused", voice, float(v)}); }
  void SetLooping(int voice, bool v) override { calls.push_back({"looping", voice, float(v)}); }
  void SetPitch(int voice, float v) override { calls.push_back({"pitch", voice, v}); }
  bool IsPlaying(int voice) override;
  void PlayMusic(const ZTAudio::SoundDataPtr &sound, float v) override;
  void StopMusic() override { calls.push_back({"stop music", 0, 0}); }
  void SetMusicVolume(float v) override { calls.push_back({"music volume", 0, v}); }

  std::vector<Call> Named(const std::string &what) const;
  std::vector<Call> calls;
  std::vector<int> finished;                // voices that no longer play
  std::vector<ZTAudio::SoundDataPtr> held;  // what a device would still read
  bool initialise_ok = true;
  bool refuse_play = false;
  int next_voice = 1;
  float last_volume = 0, last_pan = 0, last_pitch = 0;
};

}  // namespace ZTTest

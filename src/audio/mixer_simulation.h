// A sound device in memory for the mixer's tests and benchmarks: buffers
// are plain byte arrays whose play cursor the caller moves, and every
// control the mixer sets is kept for inspection.
//
//   ZTAudio::SimulatedMixerDevice device;
//   ZTAudio::CopperMixer mixer(device);
//   mixer.Start(64, nullptr, false);               // no thread: the test calls Update
//   int id = mixer.Play(sound, 1, 0, 1, false);
//   device.Playing()[0]->Advance(4410); mixer.Update();
//
// Buffers are listed in creation order (channels, then the keep-alive one)
// and outlive the mixer's handles, so a test can look at a released one.
// Threads: as the mixer's lock allows.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/mixer_buffer.h"

namespace ZTAudio {

struct SimulatedBuffer {
  int channels = 0;
  std::vector<uint8_t> bytes;
  uint32_t play = 0;
  uint32_t write_lead = 0;  // how far the write cursor runs ahead of play
  bool playing = false, released = false, fail_lock = false;
  int volume = 0, pan = 0, locks = 0;
  uint32_t frequency = 0;

  void Advance(uint32_t n);  // only while playing; wraps
};

class SimulatedMixerDevice : public MixerDevice {
 public:
  bool Open(void *window) override;
  bool SetWindow(void *window) override;
  std::unique_ptr<MixerBuffer> CreateBuffer(int channels, uint32_t bytes) override;
  void ReportFailure(const char *step) override { failures.push_back(step); }
  void Close() override { open = false; }

  std::vector<SimulatedBuffer *> Playing() const;  // channel buffers now playing, keep-alive excluded
  SimulatedBuffer *KeepAlive() const { return buffers.empty() ? nullptr : buffers.back().get(); }

  std::vector<std::shared_ptr<SimulatedBuffer>> buffers;
  std::vector<const char *> failures;
  bool open = false, fail_open = false;
  int fail_create_at = -1;  // the index of the buffer whose creation fails
  void *window = nullptr;
};

}  // namespace ZTAudio

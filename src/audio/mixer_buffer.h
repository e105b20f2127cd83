// What the mixer needs from a sound device: looping PCM buffers it fills
// half by half while the device plays them, with the device's own volume,
// pan and frequency controls. DirectSound implements it in the product
// (directsound_win32.cpp); SimulatedMixerDevice (mixer_simulation.h) lets
// tests and benchmarks move the play cursor by hand.
//
//   auto buffer = device.CreateBuffer(2, 88200);  // 16-bit, 44100 Hz, stereo
//   buffer->Lock(&bytes, &size); ...write...; buffer->Unlock();
//   buffer->SetPosition(0); buffer->Play();      // loops until stopped
//   buffer->Cursors(&play, &write);               // where the device reads now
//
// Threads: the mixer calls a device and its buffers under its one lock.
#pragma once
#include <cstdint>
#include <memory>

namespace ZTAudio {

class MixerBuffer {
 public:
  virtual ~MixerBuffer() = default;
  // The byte the device plays now and the first byte it is safe to write.
  virtual bool Cursors(uint32_t *play, uint32_t *write) = 0;
  // The whole buffer, for writing until Unlock.
  virtual bool Lock(uint8_t **bytes, uint32_t *size) = 0;
  virtual void Unlock() = 0;
  virtual void Play() = 0;  // looping, from the current position
  virtual void Stop() = 0;
  virtual void SetPosition(uint32_t byte) = 0;
  virtual void SetVolume(int hundredths_db) = 0;  // -10000..0
  virtual void SetPan(int pan) = 0;               // -10000 (left) .. 10000 (right)
  virtual void SetFrequency(uint32_t hertz) = 0;  // 100..200000
  virtual void Restore() {}                       // after the device lost the memory
};

class MixerDevice {
 public:
  virtual ~MixerDevice() = default;
  // Opens the device for a window (null: the desktop). False after a
  // reported failure, or silently when the device does not exist at all.
  virtual bool Open(void *window) = 0;
  virtual bool SetWindow(void *window) = 0;  // reports its own failure
  // A 16-bit 44100 Hz buffer of `bytes`, or null after a reported failure.
  virtual std::unique_ptr<MixerBuffer> CreateBuffer(int channels, uint32_t bytes) = 0;
  // Reports the last failure of a buffer operation under a step name.
  virtual void ReportFailure(const char *step) = 0;
  virtual void Close() = 0;  // buffers are released before
};

}  // namespace ZTAudio

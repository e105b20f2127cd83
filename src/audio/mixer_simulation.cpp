/*
 * Stands in for a real sound device in tests: each buffer handed to the mixer is a thin Buffer
 * over a SimulatedBuffer that the device also keeps in `buffers`, so every control the mixer sets
 * lands in state the test can read. The test moves a play cursor with Advance and shapes failures
 * through fail_open, fail_create_at and fail_lock. Destroying a handle only marks its state as
 * released.
 */
#include "audio/mixer_simulation.h"

namespace ZTAudio {
namespace {

class Buffer : public MixerBuffer {
 public:
  explicit Buffer(std::shared_ptr<SimulatedBuffer> state) : s_(std::move(state)) {}
  ~Buffer() override { s_->released = true; }
  bool Cursors(uint32_t *play, uint32_t *write) override {
    *play = s_->play;
    *write = uint32_t((s_->play + s_->write_lead) % s_->bytes.size());
    return true;
  }
  bool Lock(uint8_t **bytes, uint32_t *size) override {
    // Lets a test make the mixer's fill fail; each successful Lock is counted in `locks`.
    if (s_->fail_lock) return false;
    ++s_->locks;
    *bytes = s_->bytes.data();
    *size = uint32_t(s_->bytes.size());
    return true;
  }
  void Unlock() override {}
  void Play() override { s_->playing = true; }
  void Stop() override { s_->playing = false; }
  // Wraps the byte into the buffer, so a position past the end never leaves the cursor out of
  // range.
  void SetPosition(uint32_t byte) override { s_->play = byte % uint32_t(s_->bytes.size()); }
  void SetVolume(int v) override { s_->volume = v; }
  void SetPan(int pan) override { s_->pan = pan; }
  void SetFrequency(uint32_t hertz) override { s_->frequency = hertz; }

 private:
  std::shared_ptr<SimulatedBuffer> s_;
};

}  // namespace

void SimulatedBuffer::Advance(uint32_t n) {
  // The sum is taken in 64 bits so a large step cannot overflow before the modulo; an empty buffer
  // is skipped to avoid a modulo by zero.
  if (playing && !bytes.empty()) play = uint32_t((uint64_t(play) + n) % bytes.size());
}

bool SimulatedMixerDevice::Open(void *w) {
  if (fail_open) return false;
  open = true;
  window = w;
  return true;
}

bool SimulatedMixerDevice::SetWindow(void *w) {
  window = w;
  return true;
}

std::unique_ptr<MixerBuffer> SimulatedMixerDevice::CreateBuffer(int channels, uint32_t bytes) {
  // fail_create_at is compared with the number of buffers created so far, that is the index of the
  // one about to be made; the failure is recorded under the same step name DirectSound logs.
  if (int(buffers.size()) == fail_create_at) {
    failures.push_back("CreateSoundBuffer");
    return nullptr;
  }
  auto state = std::make_shared<SimulatedBuffer>();
  state->channels = channels;
  state->bytes.assign(bytes, 0xAA);  // not silence: unwritten bytes show
  buffers.push_back(state);
  return std::make_unique<Buffer>(state);
}

std::vector<SimulatedBuffer *> SimulatedMixerDevice::Playing() const {
  std::vector<SimulatedBuffer *> out;
  // Stopping at size minus 1 leaves out the last buffer created, the mixer's keep-alive one;
  // released buffers are skipped even if they were still playing.
  for (size_t i = 0; i + 1 < buffers.size(); ++i)
    if (buffers[i]->playing && !buffers[i]->released) out.push_back(buffers[i].get());
  return out;
}

}  // namespace ZTAudio

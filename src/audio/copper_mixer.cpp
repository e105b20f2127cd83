#include "audio/copper_mixer.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

namespace ZTAudio {

// Positions below count bytes since the channel's play started, in the
// buffer's own terms (position p lies at p % buffer size): `written` is how
// far the sound has been written ahead, `played` how far the play cursor has
// gone. The half at `written` is the next to fill.
struct CopperMixer::Channel {
  int id = 0;  // 0: free
  int channel_count = 1;
  std::unique_ptr<MixerBuffer> buffer;
  SoundDataPtr sound;
  StreamDecoderPtr stream;
  bool playing = false, paused = false, looping = false;
  float volume = 1, pan = 0, pitch = 1;
  uint32_t last_play_cursor = 0;
  int next_half = 0;
  int64_t written = 0, played = 0;
  int64_t read = 0;     // bytes read from the sound since it started or rewound
  int64_t end_at = -1;  // where the sound's last byte was written; -1 before
  int64_t remaining = 0;
};

int MixerVolume(float master, float volume) {
  float v = master * volume;
  if (!(v > 0)) return -10000;  // NaN too
  if (v >= 1) return 0;
  const long level = std::lround(std::log10(double(v)) * 3321.928);
  return level < -10000 ? -10000 : int(level);
}

int MixerPan(float pan) {
  if (std::isnan(pan)) return 0;
  if (pan < -1) pan = -1;
  if (pan > 1) pan = 1;
  return int(pan * 10000);
}

uint32_t MixerFrequency(int rate, float pitch) {
  const double hertz = double(rate) * double(pitch);
  if (!(hertz >= 100)) return 100;
  if (hertz > 200000) return 200000;
  return uint32_t(hertz);
}

int NextPlayId(int previous) { return previous == -1 ? 1 : int(uint32_t(previous) + 1u); }

CopperMixer::CopperMixer(MixerDevice &device) : device_(device) {}
CopperMixer::~CopperMixer() { Stop(); }

bool CopperMixer::Start(int channel_count, void *window, bool with_thread) {
  Stop();
  std::lock_guard<std::mutex> lock(mutex_);
  if (channel_count > kMixerMaxChannels) channel_count = kMixerMaxChannels;
  if (channel_count < 0) channel_count = 0;
  if (!device_.Open(window)) return false;
  opened_ = true;
  for (int i = 0; i < channel_count; ++i) {
    auto c = std::make_unique<Channel>();
    c->channel_count = i < kMixerMonoChannels ? 1 : 2;
    c->buffer = device_.CreateBuffer(c->channel_count, kMixerBufferBytes);
    if (!c->buffer) {
      Release();
      return false;
    }
    channels_.push_back(std::move(c));
  }
  // A silent looping buffer keeps the device's output open while no voice
  // plays, so the first sound after a quiet spell starts without a wake-up.
  keep_alive_ = device_.CreateBuffer(2, kMixerBufferBytes);
  uint8_t *bytes = nullptr;
  uint32_t size = 0;
  if (keep_alive_ && !keep_alive_->Lock(&bytes, &size)) {
    device_.ReportFailure("Lock");
    keep_alive_.reset();
  }
  if (!keep_alive_) {
    Release();
    return false;
  }
  memset(bytes, 0, size);
  keep_alive_->Unlock();
  if (with_thread) {
    stop_thread_ = false;
    try {
      thread_ = std::thread([this] { ThreadMain(); });
    } catch (...) {
      Release();
      return false;
    }
  }
  PlayKeepAlive(true);
  running_ = true;
  return true;
}

// Joins the update thread first, so no update can start once the buffers go.
void CopperMixer::Stop() {
  {
    std::lock_guard<std::mutex> lock(thread_mutex_);
    stop_thread_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id())
      thread_.detach();
    else
      thread_.join();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  Release();
}

void CopperMixer::Release() {
  running_ = false;
  suspended_ = false;
  for (auto &c : channels_) {
    if (c->id) c->buffer->Stop();
  }
  channels_.clear();
  if (keep_alive_) keep_alive_->Stop();
  keep_alive_.reset();
  keep_alive_playing_ = false;
  playing_count_ = 0;
  music_id_ = 0;
  if (opened_) device_.Close();
  opened_ = false;
}

void CopperMixer::ThreadMain() {
  std::unique_lock<std::mutex> lock(thread_mutex_);
  while (!stop_thread_) {
    lock.unlock();
    Update();
    lock.lock();
    wake_.wait_for(lock, std::chrono::milliseconds(kMixerUpdateMilliseconds), [this] { return stop_thread_; });
  }
}

void CopperMixer::WindowChanged(void *window) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (opened_) device_.SetWindow(window);
}

CopperMixer::Channel *CopperMixer::Find(int id) {
  if (id == 0) return nullptr;
  for (auto &c : channels_)
    if (c->id == id) return c.get();
  return nullptr;
}

void CopperMixer::PlayKeepAlive(bool on) {
  if (!keep_alive_ || keep_alive_playing_ == on) return;
  keep_alive_playing_ = on;
  if (on)
    keep_alive_->Play();
  else
    keep_alive_->Stop();
}

void CopperMixer::ApplyVolume(Channel &c) { c.buffer->SetVolume(MixerVolume(master_volume_, c.volume)); }

uint32_t CopperMixer::ReadSound(Channel &c, uint8_t *out, uint32_t bytes) {
  if (c.stream) return ReadStream(*c.stream, out, bytes);
  // A sound without data (an mp3 nobody decodes) plays its length as silence.
  const int64_t left = c.sound->size - c.read;
  uint32_t n = left <= 0 ? 0 : left < bytes ? uint32_t(left) : bytes;
  n -= n % uint32_t(2 * c.channel_count);
  memset(out, 0, n);
  return n;
}

// Writes the half at `written`: the sound's next bytes, rewound at its end
// when looping, zeros after the end otherwise. A sound that gives nothing
// right after a rewind has ended too, so a fill always finishes.
bool CopperMixer::FillHalf(Channel &c) {
  uint8_t *bytes = nullptr;
  uint32_t size = 0;
  if (!c.buffer->Lock(&bytes, &size)) return false;
  if (size < kMixerBufferBytes) {
    c.buffer->Unlock();
    return false;
  }
  const int half = int((c.written / kMixerHalfBytes) % 2);
  uint8_t *out = bytes + size_t(half) * kMixerHalfBytes;
  uint32_t filled = 0;
  while (filled < kMixerHalfBytes) {
    uint32_t got = c.end_at < 0 ? ReadSound(c, out + filled, kMixerHalfBytes - filled) : 0;
    if (got == 0 && c.end_at < 0 && c.looping && c.read > 0) {
      c.read = 0;
      if (!c.stream || RewindStream(*c.stream)) continue;
    }
    if (got == 0) {
      if (c.end_at < 0) c.end_at = c.written + filled;
      memset(out + filled, 0, kMixerHalfBytes - filled);
      break;
    }
    filled += got;
    c.read += got;
  }
  c.buffer->Unlock();
  c.written += kMixerHalfBytes;
  c.next_half = half ^ 1;
  return true;
}

// Bytes until the sound's end passes the play cursor: exact once its last
// byte is written, else what the sound has left to read; -1 while looping.
int64_t CopperMixer::Remaining(const Channel &c) {
  if (c.end_at >= 0) return c.end_at - c.played;
  if (c.looping) return -1;
  if (c.sound->size < 0) return std::numeric_limits<int64_t>::max();  // a stream of unknown length
  return c.written + (c.sound->size - c.read) - c.played;
}

void CopperMixer::Refill(Channel &c) {
  uint32_t play = 0, write = 0;
  if (!c.buffer->Cursors(&play, &write)) return;
  play %= kMixerBufferBytes;
  int64_t moved = int64_t(play) - int64_t(c.last_play_cursor);
  if (moved < 0) moved += kMixerBufferBytes;
  c.last_play_cursor = play;
  c.played += moved;
  // A late update whose cursor already plays the half it should have
  // filled: that half is lost, so the sound goes on in the half after it
  // instead of the cursor coming round to the old bytes again.
  if (c.played > c.written) {
    const int64_t aligned = (c.played / kMixerHalfBytes + 1) * kMixerHalfBytes;
    c.written = aligned;
  }
  c.remaining = Remaining(c);
  if (c.remaining != -1 && c.remaining <= 0) {
    StopChannel(c);
    return;
  }
  // The next half is written once the cursor plays the half before it. The
  // write cursor is not waited for: a late fill that loses a few
  // milliseconds beats skipping a whole half.
  if (c.written - c.played > int64_t(kMixerHalfBytes)) return;
  FillHalf(c);
}

void CopperMixer::Update() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!running_ || suspended_) return;
  for (auto &c : channels_)
    if (c->id && c->playing && !c->paused) Refill(*c);
}

int CopperMixer::Play(const SoundDataPtr &sound, float volume, float pan, float pitch, bool looping) {
  if (!sound) return 0;
  const int count = sound->kind == kSoundNoData ? 1 : sound->channels;
  if (count != 1 && count != 2) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!running_) return 0;
  Channel *free = nullptr;
  for (auto &c : channels_)
    if (!c->id && c->channel_count == count) {
      free = c.get();
      break;
    }
  if (!free) return 0;
  Channel &c = *free;
  if (sound->kind != kSoundNoData) {
    c.stream = CreateStreamDecoder(*sound);
    if (!c.stream) return 0;
  }
  last_id_ = NextPlayId(last_id_);
  c.id = last_id_;
  c.sound = sound;
  c.volume = volume < 0 ? 0 : volume > 1 ? 1 : volume;
  c.pan = std::isnan(pan) ? 0 : pan < -1 ? -1 : pan > 1 ? 1 : pan;
  c.pitch = pitch;
  c.looping = looping;
  c.paused = false;
  // Cursor accounting starts over: nothing of this sound has played yet.
  c.last_play_cursor = 0;
  c.next_half = 0;
  c.written = c.played = c.read = 0;
  c.end_at = -1;
  c.buffer->Stop();
  c.buffer->SetPosition(0);
  if (!FillHalf(c)) {
    c.id = 0;
    c.stream.reset();
    c.sound.reset();
    return 0;
  }
  c.remaining = Remaining(c);
  ApplyVolume(c);
  c.buffer->SetFrequency(MixerFrequency(sound->sample_rate > 0 ? sound->sample_rate : kMixerSampleRate, pitch));
  c.buffer->SetPan(MixerPan(c.pan));
  if (!suspended_) c.buffer->Play();
  c.playing = true;
  ++playing_count_;
  PlayKeepAlive(false);
  return c.id;
}

void CopperMixer::StopChannel(Channel &c) {
  if (!c.id) return;
  c.buffer->Stop();
  if (c.id == music_id_) music_id_ = 0;
  c.id = 0;
  c.playing = c.paused = false;
  c.stream.reset();
  c.sound.reset();
  if (--playing_count_ <= 0) {
    playing_count_ = 0;
    if (!suspended_) PlayKeepAlive(true);
  }
}

void CopperMixer::StopVoice(int id) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Channel *c = Find(id)) StopChannel(*c);
}

void CopperMixer::StopSound(const SoundData &sound) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto &c : channels_)
    if (c->id && c->sound.get() == &sound) StopChannel(*c);
}

void CopperMixer::SetVolume(int id, float volume) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Channel *c = Find(id)) {
    c->volume = volume;
    ApplyVolume(*c);
  }
}

void CopperMixer::SetPan(int id, float pan) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Channel *c = Find(id)) {
    c->pan = pan;
    c->buffer->SetPan(MixerPan(pan));
  }
}

void CopperMixer::SetPitch(int id, float pitch) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Channel *c = Find(id)) {
    c->pitch = pitch;
    const int rate = c->sound->sample_rate > 0 ? c->sound->sample_rate : kMixerSampleRate;
    c->buffer->SetFrequency(MixerFrequency(rate, pitch));
  }
}

void CopperMixer::SetPaused(int id, bool paused) {
  std::lock_guard<std::mutex> lock(mutex_);
  Channel *c = Find(id);
  if (!c || c->paused == paused) return;
  c->paused = paused;
  if (paused)
    c->buffer->Stop();
  else if (!suspended_)
    c->buffer->Play();
}

void CopperMixer::SetLooping(int id, bool looping) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Channel *c = Find(id)) c->looping = looping;
}

bool CopperMixer::IsPlaying(int id) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Channel *c = Find(id);
  return c && c->playing;
}

void CopperMixer::SetMasterVolume(float volume) {
  std::lock_guard<std::mutex> lock(mutex_);
  master_volume_ = std::isnan(volume) ? 0 : volume < 0 ? 0 : volume > 1 ? 1 : volume;
  for (auto &c : channels_)
    if (c->id) ApplyVolume(*c);
}

// Suspending stops every buffer; resuming restores them, restarts the
// channels that are not paused on their own and refills them at once.
void CopperMixer::SetSuspended(bool suspended) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!running_ || suspended_ == suspended) return;
  suspended_ = suspended;
  if (suspended) {
    for (auto &c : channels_)
      if (c->id) c->buffer->Stop();
    if (keep_alive_playing_) {
      keep_alive_->Stop();
      keep_alive_playing_ = false;
    }
    return;
  }
  for (auto &c : channels_) {
    if (!c->id || c->paused) continue;
    c->buffer->Restore();
    c->buffer->Play();
    Refill(*c);
  }
  if (playing_count_ == 0) PlayKeepAlive(true);
}

void CopperMixer::PlayMusic(const SoundDataPtr &sound, float volume) {
  StopMusic();
  const int id = Play(sound, volume, 0, 1, true);
  std::lock_guard<std::mutex> lock(mutex_);
  music_id_ = id;
}

void CopperMixer::StopMusic() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Channel *c = Find(music_id_)) StopChannel(*c);
  music_id_ = 0;
}

void CopperMixer::SetMusicVolume(float volume) {
  int id;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    id = music_id_;
  }
  if (id) SetVolume(id, volume);
}

void CopperMixer::SetMusicPaused(bool paused) {
  int id;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    id = music_id_;
  }
  if (id) SetPaused(id, paused);
}

CopperMixer::ChannelState CopperMixer::Inspect(int id) {
  std::lock_guard<std::mutex> lock(mutex_);
  ChannelState state;
  if (const Channel *c = Find(id)) {
    state.found = true;
    state.channel_count = c->channel_count;
    state.remaining = c->remaining;
    state.played = c->played;
    state.paused = c->paused;
  }
  return state;
}

int CopperMixer::PlayingCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return playing_count_;
}

bool CopperMixer::KeepAlivePlaying() {
  std::lock_guard<std::mutex> lock(mutex_);
  return keep_alive_playing_;
}

void CopperMixer::SetLastPlayId(int id) {
  std::lock_guard<std::mutex> lock(mutex_);
  last_id_ = id;
}

}  // namespace ZTAudio

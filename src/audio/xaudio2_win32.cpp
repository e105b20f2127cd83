// The XAudio2 2.9 back end: 128 effect voices and one music voice, each a
// slot with its own source voice and a 192 KiB buffer for decoded streams.
//
// XAudio2 reads submitted memory in place, so a slot keeps its sound data
// (and for streams its buffer parts) until XAudio2 reports the buffers done.
// Streams are cut into kParts parts of the slot buffer; a part is refilled
// only after XAudio2 has finished with it. The update thread is a plain
// thread, not an engine worker: shutdown does not wait for it.
#include <windows.h>
// after windows.h
#include <mmdeviceapi.h>
#include <xaudio2.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "audio/sound_implementation.h"
#include "audio/sound_reader.h"
#include "diagnostics/log.h"

namespace ZTAudio {
namespace {

constexpr int kEffectSlots = 128;
constexpr int kMusicSlot = kEffectSlots;
constexpr int kSlotCount = kEffectSlots + 1;
constexpr uint32_t kBufferBytes = 0x30000;
constexpr int kParts = 4;
constexpr uint32_t kPartBytes = kBufferBytes / kParts;
constexpr float kMaxFrequencyRatio = 2.0f;  // above the API's pitch cap of 1.5: XAudio2 clamps silently
constexpr DWORD kDrainTimeoutMs = 250;      // a flushed voice that never drains is destroyed

const GUID kClsidMMDeviceEnumerator = {0xbcde0395, 0xe52f, 0x467c, {0x8e, 0x3d, 0xc4, 0x57, 0x92, 0x91, 0x69, 0x2e}};
const GUID kIidIMMDeviceEnumerator = {0xa95664d2, 0x9614, 0x4f35, {0xa7, 0x46, 0xde, 0x8d, 0xb6, 0x36, 0x17, 0xe6}};

using CreateFunction = HRESULT(WINAPI *)(IXAudio2 **, UINT32, XAUDIO2_PROCESSOR);
using CreateWithVersionFunction = HRESULT(WINAPI *)(IXAudio2 **, UINT32, XAUDIO2_PROCESSOR, DWORD);

HMODULE XAudio2Library() {
  static HMODULE library = LoadLibraryExW(L"xaudio2_9.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  return library;
}

HRESULT LastErrorResult() {
  const DWORD error = GetLastError();
  return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

// Wine's XAudio2 dereferences null in CreateMasteringVoice when there is no
// output device, so ask for one first.
HRESULT DefaultRenderEndpoint() {
  IMMDeviceEnumerator *enumerator = nullptr;
  HRESULT hr = CoCreateInstance(kClsidMMDeviceEnumerator, nullptr, CLSCTX_ALL, kIidIMMDeviceEnumerator,
                                reinterpret_cast<void **>(&enumerator));
  if (FAILED(hr)) return hr;
  IMMDevice *device = nullptr;
  hr = enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &device);
  if (SUCCEEDED(hr) && !device) hr = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
  if (device) device->Release();
  enumerator->Release();
  return hr;
}

HRESULT CreateEngine(IXAudio2 **engine) {
  HMODULE library = XAudio2Library();
  if (!library) return LastErrorResult();
  if (auto create = reinterpret_cast<CreateWithVersionFunction>(
          reinterpret_cast<void *>(GetProcAddress(library, "XAudio2CreateWithVersionInfo"))))
    return create(engine, 0, XAUDIO2_DEFAULT_PROCESSOR, 0x0A000008);
  auto create = reinterpret_cast<CreateFunction>(reinterpret_cast<void *>(GetProcAddress(library, "XAudio2Create")));
  if (!create) return LastErrorResult();
  return create(engine, 0, XAUDIO2_DEFAULT_PROCESSOR);
}

HRESULT CreateMaster(IXAudio2 *engine, IXAudio2MasteringVoice **master) {
  HRESULT hr = DefaultRenderEndpoint();
  if (SUCCEEDED(hr))
    hr = engine->CreateMasteringVoice(master, 2, XAUDIO2_DEFAULT_SAMPLERATE, 0, nullptr, nullptr,
                                      AudioCategory_GameEffects);
  return hr;
}

// An engine and mastering voice the warm-up thread made; the back end takes
// them over (both live in the multithreaded apartment, so any thread may).
bool TakeWarmEngine(IXAudio2 **engine, IXAudio2MasteringVoice **master);

struct Slot {
  IXAudio2SourceVoice *voice = nullptr;
  int voice_channels = 0, voice_rate = 0;
  int id = 0;  // 0: free
  SoundDataPtr sound;
  StreamDecoderPtr stream;
  uint8_t *buffer = nullptr;  // kBufferBytes, 32-byte aligned, for streams
  uint64_t parts_submitted = 0;
  bool looping = false, paused = false;
  bool active = false;  // playing or paused, as the API sees it
  bool stream_done = false;
  bool draining = false;  // stopped: waits for XAudio2 to let go of the buffers
  DWORD drain_start = 0;
  float pan = 0;
};

class SoundImpXAudio2 : public SoundImplementation {
 public:
  ~SoundImpXAudio2() override { Shutdown(); }
  const char *Name() override { return "XAudio2"; }

  bool Initialize() override {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (SUCCEEDED(com)) {
      com_owned_ = true;
    } else if (com != RPC_E_CHANGED_MODE) {
      ZT_LOG(ZT_LOG_ERROR, "XAudio2: failed to initialize COM%s: 0x%X.", " (at initialization)", unsigned(com));
      Shutdown();
      return false;
    }
    // The warm-up's engine when it made one; otherwise made here, where a
    // failure is reported.
    if (!TakeWarmEngine(&engine_, &master_)) {
      HRESULT hr = CreateEngine(&engine_);
      if (FAILED(hr)) {
        ZT_LOG(ZT_LOG_ERROR, "XAudio2: failed to create engine: 0x%X.", unsigned(hr));
        Shutdown();
        return false;
      }
      hr = CreateMaster(engine_, &master_);
      if (FAILED(hr)) {
        ZT_LOG(ZT_LOG_ERROR, "XAudio2: failed to create mastering voice: 0x%X.", unsigned(hr));
        Shutdown();
        return false;
      }
    }
    running_ = true;
    try {
      thread_ = std::thread([this] { UpdateThread(); });
    } catch (...) {
      ZT_LOG(ZT_LOG_ERROR, "XAudio2: failed to start the update thread.");
      Shutdown();
      return false;
    }
    return true;
  }

  void Shutdown() override {
    running_ = false;
    if (thread_.joinable()) {
      if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
      else
        thread_.join();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    for (Slot &slot : slots_) {
      if (slot.voice) slot.voice->DestroyVoice();
      slot.voice = nullptr;
      slot.sound.reset();
      slot.stream.reset();
      _aligned_free(slot.buffer);
      slot.buffer = nullptr;
      slot.id = 0;
      slot.active = slot.draining = false;
    }
    if (master_) master_->DestroyVoice();
    master_ = nullptr;
    if (engine_) engine_->Release();
    engine_ = nullptr;
    if (com_owned_) CoUninitialize();
    com_owned_ = false;
  }

  bool PrepareSound(SoundData &record) override {
    return record.kind == kSoundNoData ||
           (record.channels >= 1 && record.channels <= XAUDIO2_MAX_AUDIO_CHANNELS &&
            record.sample_rate >= XAUDIO2_MIN_SAMPLE_RATE && record.sample_rate <= XAUDIO2_MAX_SAMPLE_RATE);
  }

  void SetMasterVolume(float volume) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (master_) master_->SetVolume(volume);
  }

  int Play(const SoundDataPtr &sound, float volume, float pan, float pitch) override {
    return PlayLooping(sound, volume, pan, pitch, false);
  }

  int PlayLooping(const SoundDataPtr &sound, float volume, float pan, float pitch, bool looping) override {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int i = 0; i < kEffectSlots; ++i)
      if (!slots_[i].active && !slots_[i].draining) return StartSlot(i, sound, volume, pan, pitch, looping);
    return 0;
  }

  void Stop(int id) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (Slot *slot = Find(id)) StopSlot(*slot);
  }
  void SetPan(int id, float pan) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (Slot *slot = Find(id)) ApplyPan(*slot, pan);
  }
  void SetVolume(int id, float volume) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (Slot *slot = Find(id)) slot->voice->SetVolume(volume);
  }
  void SetPaused(int id, bool paused) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (Slot *slot = Find(id)) Pause(*slot, paused);
  }
  void SetLooping(int id, bool looping) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (Slot *slot = Find(id)) slot->looping = looping;
  }
  void SetPitch(int id, float ratio) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (Slot *slot = Find(id)) slot->voice->SetFrequencyRatio(ratio);
  }
  bool IsPlaying(int id) override {
    std::lock_guard<std::mutex> lock(mutex_);
    Slot *slot = Find(id);
    return slot && slot->active;
  }

  void PlayMusic(const SoundDataPtr &sound, float volume) override {
    std::lock_guard<std::mutex> lock(mutex_);
    Slot &music = slots_[kMusicSlot];
    if (music.active) StopSlot(music);
    if (music.draining) Release(music);  // the new track needs the slot now
    StartSlot(kMusicSlot, sound, volume, 0, 1, true);
  }
  void StopMusic() override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (slots_[kMusicSlot].active) StopSlot(slots_[kMusicSlot]);
  }
  void SetMusicPaused(bool paused) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (slots_[kMusicSlot].active) Pause(slots_[kMusicSlot], paused);
  }
  void SetMusicVolume(float volume) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (slots_[kMusicSlot].active) slots_[kMusicSlot].voice->SetVolume(volume);
  }
  void SetSuspended(bool suspended) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!engine_) return;
    if (suspended)
      engine_->StopEngine();
    else
      engine_->StartEngine();
  }

 private:
  Slot *Find(int id) {
    const int index = (id & 0xff) - 1;
    if (id <= 0 || index < 0 || index >= kSlotCount) return nullptr;
    Slot &slot = slots_[index];
    return slot.id == id && slot.active ? &slot : nullptr;
  }

  void ApplyPan(Slot &slot, float pan) {
    slot.pan = pan;
    float matrix[2 * XAUDIO2_MAX_AUDIO_CHANNELS] = {};
    PanToOutputMatrix(slot.voice_channels, pan, matrix);
    slot.voice->SetOutputMatrix(nullptr, UINT32(slot.voice_channels), 2, matrix);
  }

  void Pause(Slot &slot, bool paused) {
    if (slot.paused == paused) return;
    slot.paused = paused;
    if (paused)
      slot.voice->Stop();
    else
      slot.voice->Start();
  }

  bool EnsureVoice(Slot &slot, const SoundData &sound) {
    if (slot.voice && slot.voice_channels == sound.channels && slot.voice_rate == sound.sample_rate) return true;
    if (slot.voice) slot.voice->DestroyVoice();
    slot.voice = nullptr;
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = WORD(sound.channels);
    format.nSamplesPerSec = DWORD(sound.sample_rate);
    format.wBitsPerSample = 16;
    format.nBlockAlign = WORD(sound.channels * 2);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    const HRESULT hr = engine_->CreateSourceVoice(&slot.voice, &format, 0, kMaxFrequencyRatio);
    if (FAILED(hr)) {
      ZT_LOG(ZT_LOG_ERROR, "XAudio2: failed to create source voice: 0x%X.", unsigned(hr));
      slot.voice = nullptr;
      return false;
    }
    slot.voice_channels = sound.channels;
    slot.voice_rate = sound.sample_rate;
    return true;
  }

  int StartSlot(int index, const SoundDataPtr &sound, float volume, float pan, float pitch, bool looping) {
    if (!engine_ || !sound || sound->kind == kSoundNoData || sound->channels < 1) return 0;
    Slot &slot = slots_[index];
    if (!EnsureVoice(slot, *sound)) return 0;
    slot.sound = sound;
    slot.looping = looping;
    slot.paused = false;
    slot.stream_done = false;
    slot.parts_submitted = 0;
    if (sound->kind == kSoundCompressed) {
      if (!slot.buffer) slot.buffer = static_cast<uint8_t *>(_aligned_malloc(kBufferBytes, 32));
      slot.stream = slot.buffer ? CreateStreamDecoder(*sound) : nullptr;
      if (!slot.stream) {
        slot.sound.reset();
        return 0;
      }
    }
    generation_ = (generation_ + 1) & 0x3fffff;
    slot.id = int(generation_ << 8) | (index + 1);
    slot.active = true;
    slot.voice->SetVolume(volume);
    slot.voice->SetFrequencyRatio(pitch);
    ApplyPan(slot, pan);
    Refill(slot);
    const HRESULT hr = slot.voice->Start();
    if (FAILED(hr)) {
      ZT_LOG(ZT_LOG_ERROR, "XAudio2: failed to start source voice: 0x%X.", unsigned(hr));
      StopSlot(slot);
      return 0;
    }
    return slot.id;
  }

  void StopSlot(Slot &slot) {
    slot.voice->Stop();
    slot.voice->FlushSourceBuffers();
    slot.active = false;
    slot.id = 0;
    slot.draining = true;
    slot.drain_start = GetTickCount();
  }

  // XAudio2 holds none of the slot's memory any more.
  void Release(Slot &slot) {
    XAUDIO2_VOICE_STATE state;
    slot.voice->GetState(&state, XAUDIO2_VOICE_NOSAMPLESPLAYED);
    if (state.BuffersQueued > 0) {
      slot.voice->DestroyVoice();  // synchronous: nothing reads the buffers afterwards
      slot.voice = nullptr;
      slot.voice_channels = slot.voice_rate = 0;
    }
    slot.sound.reset();
    slot.stream.reset();
    slot.draining = false;
  }

  bool Submit(Slot &slot, const uint8_t *bytes, uint32_t size) {
    XAUDIO2_BUFFER buffer = {};
    buffer.AudioBytes = size;
    buffer.pAudioData = bytes;
    return SUCCEEDED(slot.voice->SubmitSourceBuffer(&buffer));
  }

  // Keeps the voice fed: a decoded sound is queued whole (twice ahead when
  // looping), a stream part by part into the parts XAudio2 has finished.
  void Refill(Slot &slot) {
    XAUDIO2_VOICE_STATE state;
    slot.voice->GetState(&state, XAUDIO2_VOICE_NOSAMPLESPLAYED);
    uint32_t queued = state.BuffersQueued;
    const SoundData &sound = *slot.sound;
    if (sound.kind == kSoundDecoded) {
      const uint32_t size = uint32_t(sound.data.size());
      if (slot.parts_submitted == 0 || slot.looping) {
        while (size > 0 && queued < (slot.looping ? 2u : 1u) && Submit(slot, sound.data.data(), size)) {
          ++queued;
          ++slot.parts_submitted;
        }
      }
      if (!slot.looping) slot.stream_done = true;
    } else {
      while (!slot.stream_done && queued < uint32_t(kParts)) {
        uint8_t *part = slot.buffer + (slot.parts_submitted % kParts) * kPartBytes;
        uint32_t got = ReadStream(*slot.stream, part, kPartBytes);
        if (got == 0 && slot.looping) {
          // A stream that yields nothing right after a rewind ends the voice.
          if (RewindStream(*slot.stream)) got = ReadStream(*slot.stream, part, kPartBytes);
        }
        if (got == 0) {
          slot.stream_done = true;
          break;
        }
        if (!Submit(slot, part, got)) {
          slot.stream_done = true;
          break;
        }
        ++queued;
        ++slot.parts_submitted;
      }
    }
    if (slot.stream_done && queued == 0) {
      // Finished by itself: the voice is free for the next play.
      slot.active = false;
      slot.id = 0;
      Release(slot);
    }
  }

  void UpdateThread() {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(com) && com != RPC_E_CHANGED_MODE)
      ZT_LOG(ZT_LOG_ERROR, "XAudio2: failed to initialize COM%s: 0x%X.", " (in update thread)", unsigned(com));
    while (running_) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        for (Slot &slot : slots_) {
          if (slot.active && !slot.paused)
            Refill(slot);
          else if (slot.draining)
            Drain(slot);
        }
      }
      Sleep(5);
    }
    if (SUCCEEDED(com)) CoUninitialize();
  }

  void Drain(Slot &slot) {
    XAUDIO2_VOICE_STATE state;
    slot.voice->GetState(&state, XAUDIO2_VOICE_NOSAMPLESPLAYED);
    if (state.BuffersQueued == 0 || GetTickCount() - slot.drain_start > kDrainTimeoutMs) Release(slot);
  }

  IXAudio2 *engine_ = nullptr;
  IXAudio2MasteringVoice *master_ = nullptr;
  bool com_owned_ = false;
  std::atomic<bool> running_{false};
  std::thread thread_;
  std::mutex mutex_;
  Slot slots_[kSlotCount];
  uint32_t generation_ = 0;
};

// The warm-up thread: what it loads stays loaded, so the back end's own
// initialisation later finds the libraries mapped and the driver awake. It
// keeps its COM apartment until released, so the audio system set up through
// it lives on until the back end holds its own.
struct WarmUp {
  HANDLE thread = nullptr;
  HANDLE done = nullptr;     // set by the thread when loading is over
  HANDLE release = nullptr;  // set by the main thread: leave COM and end
  bool alternative_only = false;
  HMODULE dsound = nullptr;  // held until the back end holds its own reference
  // Made ahead for the XAudio2 back end; released by the thread if not taken.
  IXAudio2 *engine = nullptr;
  IXAudio2MasteringVoice *master = nullptr;
};
WarmUp g_warm_up;

DWORD WINAPI WarmUpThread(void *) {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  bool endpoint = false;
  if (!g_warm_up.alternative_only && SUCCEEDED(com) && XAudio2Library()) {
    endpoint = SUCCEEDED(DefaultRenderEndpoint());
    // Opening the device is most of XAudio2's start: done here, the back end
    // only takes the result. Any failure is left for the back end to meet
    // again and report in its place.
    if (endpoint && SUCCEEDED(CreateEngine(&g_warm_up.engine)) &&
        FAILED(CreateMaster(g_warm_up.engine, &g_warm_up.master))) {
      g_warm_up.engine->Release();
      g_warm_up.engine = nullptr;
      g_warm_up.master = nullptr;
    }
  }
  // Without an output device XAudio2 fails and the mixer's DirectSound is tried next.
  if (!endpoint) g_warm_up.dsound = LoadLibraryW(L"DSOUND.DLL");
  SetEvent(g_warm_up.done);
  WaitForSingleObject(g_warm_up.release, INFINITE);
  if (g_warm_up.master) g_warm_up.master->DestroyVoice();
  if (g_warm_up.engine) g_warm_up.engine->Release();
  g_warm_up.engine = nullptr;
  g_warm_up.master = nullptr;
  if (SUCCEEDED(com)) CoUninitialize();
  return 0;
}

void CloseWarmUpHandles() {
  for (HANDLE *handle : {&g_warm_up.thread, &g_warm_up.done, &g_warm_up.release}) {
    if (*handle) CloseHandle(*handle);
    *handle = nullptr;
  }
}

// Main thread. Only once the warm-up has finished loading: from then on the
// thread no longer touches them until released.
bool TakeWarmEngine(IXAudio2 **engine, IXAudio2MasteringVoice **master) {
  if (!g_warm_up.thread || WaitForSingleObject(g_warm_up.done, 0) != WAIT_OBJECT_0) return false;
  if (!g_warm_up.engine || !g_warm_up.master) return false;
  *engine = g_warm_up.engine;
  *master = g_warm_up.master;
  g_warm_up.engine = nullptr;
  g_warm_up.master = nullptr;
  return true;
}

}  // namespace

std::unique_ptr<SoundImplementation> CreateXAudio2Implementation() { return std::make_unique<SoundImpXAudio2>(); }

void BeginDeviceWarmUp(bool alternative_only) {
  if (g_warm_up.thread) return;
  g_warm_up.alternative_only = alternative_only;
  g_warm_up.done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  g_warm_up.release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (g_warm_up.done && g_warm_up.release)
    g_warm_up.thread = CreateThread(nullptr, 0, WarmUpThread, nullptr, 0, nullptr);
  if (!g_warm_up.thread) CloseWarmUpHandles();  // start-up simply goes on without it
}

void AwaitDeviceWarmUp() {
  if (g_warm_up.thread) WaitForSingleObject(g_warm_up.done, INFINITE);
}

void EndDeviceWarmUp() {
  if (!g_warm_up.thread) return;
  SetEvent(g_warm_up.release);
  WaitForSingleObject(g_warm_up.thread, INFINITE);
  CloseWarmUpHandles();
  if (g_warm_up.dsound) FreeLibrary(g_warm_up.dsound);
  g_warm_up.dsound = nullptr;
}

}  // namespace ZTAudio

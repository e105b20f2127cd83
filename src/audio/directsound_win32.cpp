// The Copper Mixer's device: DirectSound, loaded at run time from
// "DSOUND.DLL" so that a machine without it still starts (silently).
// Each mixer buffer is a DirectSound secondary buffer with volume, pan and
// frequency control; the primary buffer is set to 16-bit stereo 44100 Hz.
#include <windows.h>
// after windows.h (lean: the wave format comes from mmsystem.h)
#include <mmsystem.h>
// after mmsystem.h
#include <dsound.h>

#include "audio/copper_mixer.h"
#include "audio/sound_implementation.h"
#include "diagnostics/log.h"

namespace ZTAudio {
namespace {

using DirectSoundCreateFunction = HRESULT(WINAPI *)(LPCGUID, LPDIRECTSOUND *, LPUNKNOWN);

// Finds a DirectSound result by linear search of the table below; any code it does not list gives
// "Unknown". The HRESULT is compared as unsigned so negative failure values match the hex
// constants.
const char *DirectSoundErrorText(HRESULT hr) {
  static const struct {
    unsigned code;
    const char *text;
  } kErrors[] = {
      {0x80004001u, "Function not supported"},
      {0x80004002u, "Unsupported interface"},
      {0x8007000Eu, "Out of memory"},
      {0x80070057u, "Invalid parameter"},
      {0x8878000Au, "Audio device in use"},
      {0x8878001Eu, "Control requested is not available"},
      {0x88780032u, "Invalid call for the current state"},
      {0x88780046u, "Caller doesn't have priority"},
      {0x88780064u, "Unsupported audio format"},
      {0x88780078u, "No audio device found"},
      {0x88780096u, "Mixing buffer was lost"},
  };
  for (const auto &e : kErrors)
    if (unsigned(hr) == e.code) return e.text;
  return "Unknown";
}

// Logs a failure with its text, its raw value as a signed integer and the call that failed; the
// device's own steps and ReportFailure for buffer operations both come here.
void Report(HRESULT hr, const char *step) {
  ZT_LOG(ZT_LOG_ERROR, "CMIX DirectSound error: '%s' (%i) in '%s'", DirectSoundErrorText(hr), int(hr), step);
}

// Describes 16-bit PCM at the mixer's rate: a frame is 2 bytes per channel, so stereo gives a
// block of 4 and 4 × 44100 = 176400 bytes per second. Used for both secondary buffers and the
// primary buffer's format.
WAVEFORMATEX PcmFormat(int channels) {
  WAVEFORMATEX format = {};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = WORD(channels);
  format.nSamplesPerSec = kMixerSampleRate;
  format.wBitsPerSample = 16;
  format.nBlockAlign = WORD(2 * channels);
  format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
  return format;
}

// Owns one secondary buffer, stopped and released on destruction. Failures are not logged here but
// stored through the pointer into the device's last_error_, so the device must outlive every
// buffer, and the mixer logs them later with ReportFailure.
class DirectSoundBuffer : public MixerBuffer {
 public:
  DirectSoundBuffer(IDirectSoundBuffer *buffer, HRESULT *last_error) : buffer_(buffer), last_error_(last_error) {}
  ~DirectSoundBuffer() override {
    buffer_->Stop();
    buffer_->Release();
  }
  bool Cursors(uint32_t *play, uint32_t *write) override {
    DWORD p = 0, w = 0;
    if (!Check(buffer_->GetCurrentPosition(&p, &w))) return false;
    *play = p;
    *write = w;
    return true;
  }
  bool Lock(uint8_t **bytes, uint32_t *size) override {
    // DSBLOCK_ENTIREBUFFER makes DirectSound ignore the offset and size and lock the whole buffer
    // as one region, which is why only the first pointer is handed out.
    HRESULT hr = buffer_->Lock(0, 0, &first_, &first_bytes_, &second_, &second_bytes_, DSBLOCK_ENTIREBUFFER);
    // A lost buffer must have its memory restored before it can be locked; this retries once, and
    // if Restore fails the original DSERR_BUFFERLOST is what Check records.
    if (hr == DSERR_BUFFERLOST && SUCCEEDED(buffer_->Restore()))
      hr = buffer_->Lock(0, 0, &first_, &first_bytes_, &second_, &second_bytes_, DSBLOCK_ENTIREBUFFER);
    if (!Check(hr)) return false;
    *bytes = static_cast<uint8_t *>(first_);
    *size = first_bytes_;
    return true;
  }
  // Hands back exactly the pointers and lengths the last Lock received, which DirectSound
  // requires.
  void Unlock() override { Check(buffer_->Unlock(first_, first_bytes_, second_, second_bytes_)); }
  void Play() override { Check(buffer_->Play(0, 0, DSBPLAY_LOOPING)); }
  void Stop() override { Check(buffer_->Stop()); }
  void SetPosition(uint32_t byte) override { Check(buffer_->SetCurrentPosition(byte)); }
  void SetVolume(int hundredths_db) override { Check(buffer_->SetVolume(hundredths_db)); }
  void SetPan(int pan) override { Check(buffer_->SetPan(pan)); }
  void SetFrequency(uint32_t hertz) override { Check(buffer_->SetFrequency(hertz)); }
  void Restore() override { Check(buffer_->Restore()); }

 private:
  // Overwrites the shared error only on failure, so the last failing call's code stays until
  // another call fails.
  bool Check(HRESULT hr) {
    if (FAILED(hr)) *last_error_ = hr;
    return SUCCEEDED(hr);
  }
  IDirectSoundBuffer *buffer_;
  HRESULT *last_error_;
  void *first_ = nullptr, *second_ = nullptr;
  DWORD first_bytes_ = 0, second_bytes_ = 0;
};

class DirectSoundDevice : public MixerDevice {
 public:
  ~DirectSoundDevice() override { Close(); }

  // Returns false without logging when DSOUND.DLL cannot be loaded; later failures are logged by
  // Step. The && chain stops at the first failing step, and SetWindow must run before
  // CreatePrimary because setting the primary buffer's format needs the priority cooperative
  // level.
  bool Open(void *window) override {
    library_ = LoadLibraryW(L"DSOUND.DLL");
    if (!library_) return false;
    auto create = reinterpret_cast<DirectSoundCreateFunction>(
        reinterpret_cast<void *>(GetProcAddress(library_, "DirectSoundCreate")));
    // The library loaded but has no entry point: Close frees it and clears the handle.
    if (!create) {
      Close();
      return false;
    }
    return Step(create(nullptr, &sound_, nullptr), "DirectSoundCreate") && SetWindow(window) && CreatePrimary();
  }

  // Priority level for the window; while no window exists the desktop's
  // stands in, which is enough to play.
  bool SetWindow(void *window) override {
    if (!sound_) return false;
    HWND hwnd = window ? static_cast<HWND>(window) : GetDesktopWindow();
    return Step(sound_->SetCooperativeLevel(hwnd, DSSCL_PRIORITY), "SetCooperativeLevel");
  }

  std::unique_ptr<MixerBuffer> CreateBuffer(int channels, uint32_t bytes) override {
    WAVEFORMATEX format = PcmFormat(channels);
    DSBUFFERDESC desc = {};
    desc.dwSize = sizeof desc;
    // The volume, pan and frequency controls back the MixerBuffer setters; GETCURRENTPOSITION2
    // asks for the more accurate play cursor, GLOBALFOCUS keeps the buffer audible when the window
    // loses focus, and LOCSOFTWARE puts it in software memory.
    desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY | DSBCAPS_GETCURRENTPOSITION2 |
                   DSBCAPS_GLOBALFOCUS | DSBCAPS_LOCSOFTWARE;
    desc.dwBufferBytes = bytes;
    desc.lpwfxFormat = &format;
    IDirectSoundBuffer *buffer = nullptr;
    if (!Step(sound_->CreateSoundBuffer(&desc, &buffer, nullptr), "CreateSoundBuffer")) return nullptr;
    // The buffer receives the address of this device's last_error_, the value ReportFailure logs.
    return std::make_unique<DirectSoundBuffer>(buffer, &last_error_);
  }

  void ReportFailure(const char *step) override { Report(last_error_, step); }

  // Releases the primary buffer, then the DirectSound object, then unloads the library their code
  // lives in; each pointer is cleared, so a second Close, as from the destructor, does nothing.
  void Close() override {
    if (primary_) primary_->Release();
    primary_ = nullptr;
    if (sound_) sound_->Release();
    sound_ = nullptr;
    if (library_) FreeLibrary(library_);
    library_ = nullptr;
  }

 private:
  // The primary buffer is only used to set the output to 16-bit stereo at the mixer's rate; it is
  // kept until Close.
  bool CreatePrimary() {
    DSBUFFERDESC desc = {};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
    if (!Step(sound_->CreateSoundBuffer(&desc, &primary_, nullptr), "CreateSoundBuffer")) return false;
    WAVEFORMATEX format = PcmFormat(2);
    return Step(primary_->SetFormat(&format), "SetFormat");
  }

  // Unlike the buffers' Check, this logs at once under the step name as well as storing the error.
  bool Step(HRESULT hr, const char *step) {
    if (SUCCEEDED(hr)) return true;
    last_error_ = hr;
    Report(hr, step);
    return false;
  }

  HMODULE library_ = nullptr;
  IDirectSound *sound_ = nullptr;
  IDirectSoundBuffer *primary_ = nullptr;
  HRESULT last_error_ = S_OK;
};

}  // namespace

// Gives the mixer a DirectSound device that is not yet opened; opening happens when the mixer
// starts.
std::unique_ptr<SoundImplementation> CreateAlternativeImplementation() {
  return CreateMixerImplementation(std::make_unique<DirectSoundDevice>());
}

}  // namespace ZTAudio

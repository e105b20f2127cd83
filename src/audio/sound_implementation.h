// What a sound back end implements. The audio API keeps the sound, voice and
// music tables and calls one back end object; a back end that does not
// support an operation keeps the base behaviour (nothing, false or 0).
//
//   auto backend = ZTAudio::ChooseSoundImplementation();  // XAudio2, else the alternative, else null
//   backend->PrepareSound(record);                         // per loaded sound
//   int voice = backend->PlayLooping(data, 1, 0, 1, false);
//   backend->SetVolume(voice, 0.5f);  ...  backend->Shutdown();
//
// Voices are the back end's own small positive numbers (0: failed). Sound
// data arrives as a shared pointer: a back end keeps it as long as the device
// may read its bytes, and the audio API frees released data only once no back
// end holds it any more.
// Threads: main only (the back ends run their own threads inside).
#pragma once
#include <memory>

#include "audio/sound_data.h"

namespace ZTAudio {

class MixerDevice;

constexpr int kDeprecatedAnswer = 555;

class SoundImplementation {
 public:
  virtual ~SoundImplementation();                                      // 0
  virtual const char *Name() { return ""; }                            // 1
  virtual const char *PreferredExtension() { return nullptr; }         // 2
  virtual bool Initialize() { return false; }                          // 3
  virtual void WindowChanged(void * /*window*/) {}                     // 4
  virtual void Shutdown() {}                                           // 5
  virtual bool PrepareSound(SoundData & /*record*/) { return false; }  // 6: false refuses the sound
  virtual void ReleaseSound(const SoundData & /*record*/) {}           // 7
  virtual void SetMasterVolume(float /*volume*/) {}                    // 8
  virtual int Play(const SoundDataPtr & /*sound*/, float /*volume*/, float /*pan*/, float /*pitch*/) { return 0; }  // 9
  virtual int PlayLooping(const SoundDataPtr &sound, float volume, float pan, float pitch, bool looping);  // 10
  virtual void Stop(int /*voice*/) {}                                                                      // 11
  virtual void SetPan(int /*voice*/, float /*pan*/) {}                                                     // 12
  virtual void SetVolume(int /*voice*/, float /*volume*/) {}                                               // 13
  virtual void SetPaused(int /*voice*/, bool /*paused*/) {}                                                // 14
  virtual void SetLooping(int /*voice*/, bool /*looping*/) {}                                              // 15
  virtual void SetPitch(int /*voice*/, float /*ratio*/) {}                                                 // 16
  virtual bool IsPlaying(int /*voice*/) { return false; }                                                  // 17
  virtual int Deprecated18();                                                                              // 18
  virtual void PlayMusic(const SoundDataPtr & /*sound*/, float /*volume*/) {}  // 19: loops until stopped
  virtual void StopMusic() {}                                                  // 20
  virtual int Constant21() { return kDeprecatedAnswer; }                       // 21
  virtual int Deprecated22();                                                  // 22
  virtual int Deprecated23();                                                  // 23
  virtual int Deprecated24();                                                  // 24
  virtual int Deprecated25();                                                  // 25
  virtual int Deprecated26();                                                  // 26
  virtual int Deprecated27();                                                  // 27
  virtual void SetMusicPaused(bool /*paused*/) {}                              // 28
  virtual void SetMusicVolume(float /*volume*/) {}                             // 29
  virtual void SetSuspended(bool /*suspended*/) {}                             // 30: focus lost or regained
  virtual void FrameUpdate() {}                                                // 31: start of each frame
  virtual void FrameEnd() {}                                                   // 32: before the frame is presented
  virtual int Constant33() { return 0; }                                       // 33
};

// Silent: accepts every sound, plays nothing, reports nothing as playing.
class SoundImplementationNull : public SoundImplementation {
 public:
  const char *Name() override { return "SoundImp Null"; }
  bool Initialize() override { return true; }
  bool PrepareSound(SoundData &record) override;
};

// Pan by balance for a stereo output: the far side falls to silence as pan
// reaches -1 or 1, the near side stays at full level, so pan 0 leaves the
// sound unchanged. Mono feeds both sides; otherwise even channels go left and
// odd ones right. `matrix` holds 2 rows of `channels` levels (left row first).
void PanToOutputMatrix(int channels, float pan, float *matrix);

// The platform's back ends. Each answers null where it does not exist in
// this build. The XAudio2 one is created but not initialised.
std::unique_ptr<SoundImplementation> CreateXAudio2Implementation();
std::unique_ptr<SoundImplementation> CreateAlternativeImplementation();  // the mixer, created only
// Loading the sound libraries and waking the audio driver take long under
// some systems: BeginDeviceWarmUp does it on a thread of its own while the
// window and graphics come up, AwaitDeviceWarmUp waits until it is over (the
// back end is then initialised), and EndDeviceWarmUp lets the thread end.
// Each is a no-op without a warm-up running; none logs. Threads: main only.
void BeginDeviceWarmUp(bool alternative_only);
void AwaitDeviceWarmUp();
void EndDeviceWarmUp();
// The Copper Mixer over any device; CreateAlternativeImplementation gives it
// DirectSound.
std::unique_ptr<SoundImplementation> CreateMixerImplementation(std::unique_ptr<MixerDevice> device);

// The engine's main window, which a back end binds its device to (null while
// there is none: the mixer then binds to the desktop). Threads: main only.
void SetMainWindow(void *window);
void *MainWindow();

using ImplementationFactory = std::unique_ptr<SoundImplementation> (*)();

// Start-up's choice: XAudio2 unless the feature FORCE_ALT_SOUND_IMP is set,
// initialised here; otherwise the alternative, still to be initialised.
// Null when neither exists. Logs each step.
std::unique_ptr<SoundImplementation> ChooseSoundImplementation(
    bool force_alternative, ImplementationFactory xaudio2 = CreateXAudio2Implementation,
    ImplementationFactory alternative = CreateAlternativeImplementation, bool *initialised = nullptr);

}  // namespace ZTAudio

// SoundImpCMIX: the SoundImplementation face of the Copper Mixer. Every
// operation forwards to the mixer; the device underneath is DirectSound in
// the product and a simulated one in tests.
#include <strings.h>

#include <string>

#include "audio/copper_mixer.h"
#include "audio/sound_implementation.h"
#include "diagnostics/log.h"

namespace ZTAudio {
namespace {

// Case-insensitive test of the last four characters, so "Theme.MP3" matches and a path shorter
// than four characters never does.
bool EndsWithMp3(const std::string &path) {
  return path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".mp3") == 0;
}

// Pins the mixer behind the back-end interface; almost every call is a direct forward, and the
// only logic of its own is which records PrepareSound accepts.
class SoundImpCMIX : public SoundImplementation {
 public:
  // device_ is declared before mixer_, so it is built first and destroyed after; the mixer holds a
  // reference to it.
  explicit SoundImpCMIX(std::unique_ptr<MixerDevice> device) : device_(std::move(device)), mixer_(*device_) {}
  // Stops the mixer before the members go, so nothing plays from the device while it is torn down.
  ~SoundImpCMIX() override { mixer_.Stop(); }

  const char *Name() override { return "Tallow Copper Mixer"; }
  // With no main window yet MainWindow gives null, which the device binds to the desktop.
  bool Initialize() override { return mixer_.Start(kMixerDefaultChannels, MainWindow()); }
  void WindowChanged(void *window) override {
    ZT_LOG(ZT_LOG_SYSTEM, "SoundImplementation CMIX acknowledging window change.");
    mixer_.WindowChanged(window);
  }
  void Shutdown() override {
    ZT_LOG(ZT_LOG_SYSTEM, "SoundImplementation CMIX Shutdown.");
    mixer_.Stop();
  }

  // Sounds with data are played from their record. An mp3 has no reader:
  // it is accepted as silence of a nominal length.
  bool PrepareSound(SoundData &record) override {
    // Decoded or compressed records need bytes to be playable; an empty one falls through and is
    // refused unless it is an mp3.
    if ((record.kind == kSoundDecoded || record.kind == kSoundCompressed) && !record.data.empty()) return true;
    if (record.kind == kSoundNoData && EndsWithMp3(record.path)) {
      ZT_LOG(ZT_LOG_WARNING, "SoundImplementation CMIX pretending it can load mp3.");
      // A non-positive size becomes 1024, so the silent mp3 has a nominal length; a positive size
      // is kept.
      if (record.size <= 0) record.size = 1024;
      return true;
    }
    return false;
  }
  void ReleaseSound(const SoundData &record) override { mixer_.StopSound(record); }
  void SetMasterVolume(float volume) override { mixer_.SetMasterVolume(volume); }
  int Play(const SoundDataPtr &sound, float volume, float pan, float pitch) override {
    // A one-shot play: looping false, where PlayLooping passes its flag straight to the mixer
    // instead of the base class's Play-then-SetLooping.
    return mixer_.Play(sound, volume, pan, pitch, false);
  }
  int PlayLooping(const SoundDataPtr &sound, float volume, float pan, float pitch, bool looping) override {
    return mixer_.Play(sound, volume, pan, pitch, looping);
  }
  void Stop(int voice) override { mixer_.StopVoice(voice); }
  void SetPan(int voice, float pan) override { mixer_.SetPan(voice, pan); }
  void SetVolume(int voice, float volume) override { mixer_.SetVolume(voice, volume); }
  void SetPaused(int voice, bool paused) override { mixer_.SetPaused(voice, paused); }
  void SetLooping(int voice, bool looping) override { mixer_.SetLooping(voice, looping); }
  void SetPitch(int voice, float ratio) override { mixer_.SetPitch(voice, ratio); }
  bool IsPlaying(int voice) override { return mixer_.IsPlaying(voice); }
  void PlayMusic(const SoundDataPtr &sound, float volume) override { mixer_.PlayMusic(sound, volume); }
  void StopMusic() override { mixer_.StopMusic(); }
  void SetMusicPaused(bool paused) override { mixer_.SetMusicPaused(paused); }
  void SetMusicVolume(float volume) override { mixer_.SetMusicVolume(volume); }
  void SetSuspended(bool suspended) override { mixer_.SetSuspended(suspended); }

 private:
  std::unique_ptr<MixerDevice> device_;  // outlives the mixer
  CopperMixer mixer_;
};

}  // namespace

std::unique_ptr<SoundImplementation> CreateMixerImplementation(std::unique_ptr<MixerDevice> device) {
  return std::make_unique<SoundImpCMIX>(std::move(device));
}

}  // namespace ZTAudio

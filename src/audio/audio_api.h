// The zt->audio table: the sound table (names, reference counts, loading),
// the voice table (play ids, delays, volume slides) and the one music track
// with its fades, all on the engine side of one sound back end.
//
//   ZTAudio::StartSound();           // start-up: chooses and initialises the back end
//   zt->audio->PlaySound(zt->audio->GetSound("sfx/hit"), 1, 0, 1);
//   ZTAudio::UpdateAudio();          // once per frame: delays, slides, music, deferred frees
//   ZTAudio::StopSound();            // shutdown: the silent back end takes the place
//
// Before StartSound the silent back end answers and nothing is loaded. With
// the feature NO_SOUND every operation does nothing and answers 0.
// Threads: loading, getting and releasing sounds from any thread (under the
// engine lock "GET_SOUND"); voices, music and the updates from the main thread.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound_implementation.h"
#include "zenta.h"

namespace ZTAudio {

const zt_audio_api_t *AudioApi();

// Start-up, before the window: the sound device gets ready on a thread of its
// own while the window and graphics come up; StartSound then waits for it.
// AbandonSoundPreparation ends that thread when start-up fails before sound.
void PrepareSound();
void AbandonSoundPreparation();
void StartSound();
void StopSound();
void UpdateAudio();    // the back end's frame update, then the audio update
void EndAudioFrame();  // the back end's end of frame
void SetSuspended(bool suspended);
// The main window was created or recreated (null: it is gone); the back end
// re-binds its device to it.
void WindowChanged(void *window);

// Seams for tests: the back end factories StartSound uses, a back end to use
// as if StartSound had chosen it, and the millisecond clock.
void SetImplementationFactories(ImplementationFactory xaudio2, ImplementationFactory alternative);
void StartSoundWith(std::unique_ptr<SoundImplementation> backend);
void SetClock(int64_t (*milliseconds)());  // null restores the engine clock

// What the tables hold, for tests and the debug overlay.
int VoiceCount();
int SoundRecordCount();
int ReferenceCount(const zt_sound_t *sound);
float VoiceVolume(uint32_t play_id);  // -1 for an unknown id
float MusicVolume();
int ReleasedDataCount();  // released data a back end still holds

// The developer tools: every named record, and a reload of one from the file
// it was loaded from (false keeps the loaded data).
struct SoundListing {
  int index = 0;
  std::string name;
  int reference_count = 0;
  bool loaded = false;
  int64_t bytes = 0;
  bool streamed = false;
  std::string source;
  int64_t source_size = -1;
  uint32_t source_time = 0;
};
std::vector<SoundListing> ListSounds();
bool ReloadSound(const std::string &name);
size_t SoundTableBytes();

}  // namespace ZTAudio

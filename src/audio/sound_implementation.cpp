/*
 * Holds the shared parts of the back-end interface: the base class's default looping play, the
 * deprecated slots that all warn and answer kDeprecatedAnswer, the silent null back end, the pan
 * matrix, the process-wide main window and the start-up choice between XAudio2 and the
 * alternative. ChooseSoundImplementation initialises only the XAudio2 back end and leaves the
 * alternative for its caller.
 */
#include "audio/sound_implementation.h"

#include "diagnostics/log.h"
#include "diagnostics/popup.h"

namespace ZTAudio {
namespace {

// Shows a warning popup on each call and returns the same constant Constant21 answers.
int ReportDeprecated() {
  ZTPopup::ShowErrorPopup(ZT_LOG_WARNING, "Calling deprecated Sound Imp method!");
  return kDeprecatedAnswer;
}

}  // namespace

SoundImplementation::~SoundImplementation() = default;

// A back end that only implements Play and SetLooping gets looping this way; voice 0 means Play
// failed, so looping is set only on a real voice.
int SoundImplementation::PlayLooping(const SoundDataPtr &sound, float volume, float pan, float pitch, bool looping) {
  const int voice = Play(sound, volume, pan, pitch);
  if (voice && looping) SetLooping(voice, true);
  return voice;
}

int SoundImplementation::Deprecated18() { return ReportDeprecated(); }
int SoundImplementation::Deprecated22() { return ReportDeprecated(); }
int SoundImplementation::Deprecated23() { return ReportDeprecated(); }
int SoundImplementation::Deprecated24() { return ReportDeprecated(); }
int SoundImplementation::Deprecated25() { return ReportDeprecated(); }
int SoundImplementation::Deprecated26() { return ReportDeprecated(); }
int SoundImplementation::Deprecated27() { return ReportDeprecated(); }

bool SoundImplementationNull::PrepareSound(SoundData &record) {
  // Only a record with no data and no size gets the nominal 1024; every record is accepted, since
  // nothing is ever played.
  if (record.kind == kSoundNoData && record.size == 0) record.size = 1024;  // a nominal length
  return true;
}

// Worked example, mono at pan 0.5: left = 1 - 0.5 = 0.5 and right stays 1, so matrix holds {0.5,
// 1}. For stereo at pan -0.25 it holds {1, 0, 0, 0.75}: left row first, each input channel feeding
// one side only.
void PanToOutputMatrix(int channels, float pan, float *matrix) {
  const float left = pan > 0 ? 1 - pan : 1.0f;
  const float right = pan < 0 ? 1 + pan : 1.0f;
  for (int c = 0; c < channels; ++c) {
    matrix[c] = channels == 1 || c % 2 == 0 ? left : 0.0f;
    matrix[channels + c] = channels == 1 || c % 2 == 1 ? right : 0.0f;
  }
}

namespace {
void *g_main_window = nullptr;
}  // namespace

void SetMainWindow(void *window) { g_main_window = window; }
void *MainWindow() { return g_main_window; }

std::unique_ptr<SoundImplementation> ChooseSoundImplementation(bool force_alternative, ImplementationFactory xaudio2,
                                                               ImplementationFactory alternative, bool *initialised) {
  ZT_LOG(ZT_LOG_SYSTEM, "Loading Sound Implementation...");
  // The flag is cleared first, so it is true only when an XAudio2 back end initialised.
  if (initialised) *initialised = false;
  std::unique_ptr<SoundImplementation> chosen;
  if (!force_alternative) {
    chosen = xaudio2 ? xaudio2() : nullptr;
    // A missing factory, a null result and a failed Initialize all lead to the same fallback.
    if (chosen && chosen->Initialize()) {
      ZT_LOG(ZT_LOG_SYSTEM, "Loaded XAudio2 sound implementation");
      if (initialised) *initialised = true;
      return chosen;
    }
    ZT_LOG(ZT_LOG_SYSTEM, "Failed to load XAudio2 sound implementation, falling back to alternative implementation...");
    // The failed XAudio2 back end is destroyed before the alternative is created.
    chosen.reset();
  }
  // The alternative is returned without Initialize; null when its factory is absent or yields
  // nothing.
  chosen = alternative ? alternative() : nullptr;
  if (chosen) ZT_LOG(ZT_LOG_SYSTEM, "Loaded CMIX sound implementation");
  return chosen;
}

}  // namespace ZTAudio

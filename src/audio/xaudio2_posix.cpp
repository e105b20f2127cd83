#include "audio/sound_implementation.h"

namespace ZTAudio {

// XAudio2 and DirectSound exist only in the Windows build.
std::unique_ptr<SoundImplementation> CreateXAudio2Implementation() { return nullptr; }
std::unique_ptr<SoundImplementation> CreateAlternativeImplementation() { return nullptr; }
void BeginDeviceWarmUp(bool) {}
void AwaitDeviceWarmUp() {}
void EndDeviceWarmUp() {}

}  // namespace ZTAudio

#include "audio/sound_implementation.h"

namespace ZTAudio {

// XAudio2 exists only in the Windows build.
std::unique_ptr<SoundImplementation> CreateXAudio2Implementation() { return nullptr; }

}  // namespace ZTAudio

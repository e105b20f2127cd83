#include "renderer/platform.h"

namespace ZTRenderer {

// Host builds draw nothing themselves.
std::unique_ptr<ContextImplementation> CreatePlatformContext() { return nullptr; }

}  // namespace ZTRenderer

// What a platform supplies to the renderer back end: its window-system
// context. Windows: ContextImpWGL (context_wgl_win32.cpp). Host builds have
// none (null); tests hand the renderer a context of their own.
// Threads: main only.
#pragma once
#include <memory>

#include "renderer/renderer_implementation.h"

namespace ZTRenderer {

std::unique_ptr<ContextImplementation> CreatePlatformContext();

}  // namespace ZTRenderer

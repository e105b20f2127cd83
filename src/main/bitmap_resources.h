// The bitmap table's kind for the developer tools (reload, usage listing).
// Threads: main, when the renderer starts.
#pragma once

namespace ZTCore {

void RegisterBitmapResources();

}  // namespace ZTCore

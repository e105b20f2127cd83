// The renderer's place in start-up, the frame and shutdown: it is made
// during pre-initialisation, initialised on the engine window, begins and
// presents every frame, and goes before the window does.
// Host builds have no rendering context: no renderer is made, frames run
// without one and every call here does nothing.
// Threads: main only.
#pragma once
#include <string>

namespace ZTServices {

void CreateRenderer();  // logs nothing; null renderer without a context
bool HasRenderer();
// Initialises the renderer on the engine window at the given render size.
// False (after the graphics popup) when it could not.
bool InitializeRenderer(int width, int height, bool windowed, bool vsync);
bool RendererReady();   // no renderer at all counts as ready
std::string GpuName();  // empty until the renderer says
// The renderer's answers for the "Renderer" platform call; 0 and "" while
// no renderer is ready.
int MaxTextureSize();
std::string SupportedResolutionsText();
void SetRendererActive(bool active);

// The frame: begin (default target, depth cleared), a clear in place of the
// program's drawing, end and present. A failed present posts event 11 and
// re-initialises the renderer after the frame.
void BeginRendererFrame();
void ClearScreen(float red, float green, float blue, float alpha);
void EndRendererFrame();
void ApplyPendingRendererReinitialisation();

void ShutdownRenderer();

}  // namespace ZTServices

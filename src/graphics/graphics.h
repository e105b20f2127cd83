// The graphics subsystem as the frame loop and the root table see it: the
// program's graphics table, and the steps that tie bitmaps, the state
// stacks and the batch renderer to the renderer's life and to each frame.
//
// Usage (main thread):
//   ZTGraphics::InitializeGraphicsResources();      // start-up, before the program can call in
//   ZTGraphics::OnRendererReady(width, height);     // default shaders, white bitmap, batch buffers, stacks
//   per frame: BeginGraphicsFrame(width, height); BeginOverlayZoom(factor); program Draw;
//              EndOverlayZoom(); EndGraphicsFrame();  // flush, queued uploads
//   ZTGraphics::OnRendererShutdown();               // before the renderer is deleted
// Without a renderer every drawing operation returns at once; bitmap
// records still work (nothing reaches a GPU).
// Threads: the table as each slot says (zenta.h); these steps main only.
#pragma once
#include "zenta.h"

namespace ZTGraphics {

const zt_graphics_api_t *GraphicsTable();

void InitializeGraphicsResources();
void OnRendererReady(int width, int height);
void OnRendererShutdown();
void BeginGraphicsFrame(int width, int height);
void EndGraphicsFrame();
// world, view, projection and render target stack depths.
void GraphicsStackDepths(int depths[4]);
bool IsGraphicsReady();  // between OnRendererReady and OnRendererShutdown

// The developer's overlay zoom around the program's drawing: with a factor
// other than 1 (finite, above 0), Begin sends the drawing into the
// screen-sized render targets "OVERLAY_ZOOM_COLOR" and "OVERLAY_ZOOM_DEPTH"
// (made on first use, resized with the screen); End pops them and draws the
// picture onto the screen magnified about its top-left corner.
bool IsOverlayZoomed(float factor);
void BeginOverlayZoom(float factor);
void EndOverlayZoom();

}  // namespace ZTGraphics

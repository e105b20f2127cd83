// The services the spine calls into at each step of start-up, the frame and
// shutdown. Each belongs to its own subsystem; those not built yet say so in
// the log once (the first time they are asked) and do nothing.
#pragma once
#include <string>

#include "zenta.h"

namespace ZTServices {

enum class Status { Ok, Failed, NotAvailable };

// Services asked before the log was open are reported once it is.
void SayEarlyNotices();
void ResetNotices();               // a new run in the same process (tests)
void NotYet(const char *service);  // logs "<service>: not available yet." once

// Pre-initialisation and initialisation.
void InstallCrashHandlers();
void RemoveCrashHandlers();
void GatherSystemInformation();
Status InitializeFileSystems();
Status ReadProgramConfiguration();
void CreateRendererObject();
void AddPackages();
void PrepareDisplayMode();
Status CreateEngineWindow();
Status InitializeGraphics();
void InitializeInput();
// The sound device gets ready on a thread while the window and graphics come
// up; InitializeSound waits for it, AbandonSound ends it when start-up fails.
void PrepareSound();
void AbandonSound();
// Gamepad support loads beside the window and graphics as well.
void PrepareInput();
void InitializeSound();
void DestroyWindowAfterFailure();  // logs "Destroying window..."

// The frame.
bool PresentWaitsForVsync();  // false until a renderer presents frames
bool RendererUsable();        // no renderer built yet counts as usable so the program still runs
// Input, sound, modules, orientation, renderer frame; answers the program's
// delta for this frame (0 while an extension module pauses the program).
float FrameBeginServices(float delta);
void StackDepths(int depths[4]);  // world, view, projection, render target
// The overlay zoom factor of the "SetOverlayZoom" call: the program's drawing
// goes into the zoom targets between these two, and the pointer is mapped
// back through the same factor.
void BeginOverlayZoom();
void EndOverlayZoom();
void DrawBlackScreen();   // in place of the program's Draw (debug feature)
void FrameEndServices();  // console, letterbox, batch flush, uploads, present
void ApplyPendingDisplayChanges();

// Seam: in-process tests run the spine without a display, so without the
// window and the input back ends (as host builds always do).
void SetWindowAndInputEnabled(bool enabled);

// Shutdown.
void ShutdownServices();  // sound, input, graphics, window, online services, modules

std::string SystemLine(const char *what);  // "Unknown" until system information exists

}  // namespace ZTServices

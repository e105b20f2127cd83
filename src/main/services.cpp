/*
 * Connects each start-up, frame and shutdown step to the subsystems that do the work; most
 * functions forward to one or a few subsystem calls and turn their bool results into a Status.
 * File-local flags record which services started, so ShutdownServices stops sound and input only
 * when they ran. g_window_and_input lets tests skip the renderer, window and input.
 * CreateEngineWindow stores the chosen window request, and InitializeGraphics later reads it for
 * the renderer's size and mode, so the window has to come first. Notices for missing services are
 * given at most once per run; those raised before the log opens are queued until SayEarlyNotices
 * flushes them.
 */
#include "main/services.h"

#include <mutex>
#include <set>
#include <vector>

#include "audio/audio_api.h"
#include "diagnostics/crash_report.h"
#include "diagnostics/log.h"
#include "diagnostics/popup.h"
#include "diagnostics/settings.h"
#include "filesystem/file_system.h"
#include "filesystem/log_file.h"
#include "graphics/graphics.h"
#include "main/config.h"
#include "main/data_files.h"
#include "main/engine.h"
#include "main/graphics.h"
#include "main/platform_call_handlers.h"
#include "main/program_config.h"
#include "main/resource_tools.h"
#include "main/root_table.h"
#include "platform/cursors.h"
#include "platform/input_backends.h"
#include "platform/input_xinput.h"
#include "platform/system_info.h"
#include "platform/window.h"
#include "services/module_host.h"
#include "services/simulated_services.h"

namespace ZTServices {
namespace {

// Guards g_noticed and g_unsaid; NotYet, SayEarlyNotices and ResetNotices each take it before
// touching either.
std::mutex g_notice_mutex;
std::set<std::string> g_noticed;
std::vector<std::string> g_unsaid;  // noticed before the log was open
// True by default; cleared through SetWindowAndInputEnabled, it skips the renderer, the window and
// input, which are then reported as not available.
bool g_window_and_input = true;
// Set only once the matching start-up step ran, so ShutdownServices stops sound and input only if
// they started, then clears both for a later run.
bool g_input_started = false;
bool g_sound_started = false;
// Filled by CreateEngineWindow so that InitializeGraphics gives the renderer the same size and
// windowed mode as the window.
ZTWindow::WindowRequest g_window_request;

zt_program_t *CurrentProgram() { return ZTCore::State().program; }
bool ShutdownSignalled() { return ZTCore::IsShutdownSignalled(); }

// The window's focus decides whether the loop sleeps and whether the
// back ends read their devices.
void ActivationChanged(bool active) {
  ZTCore::State().active = active;
  ZTInput::SetInputBackendsActive(active);
  SetRendererActive(active);
}

}  // namespace

// Says once per run that a service is not part of this build yet.
void NotYet(const char *service) {
  {
    std::lock_guard<std::mutex> lock(g_notice_mutex);
    // insert answers false for a name already seen, so a repeat returns here without logging; the
    // name stays marked even while the log is still closed.
    if (!g_noticed.insert(service).second) return;
    // Before the log opens, the name is queued for SayEarlyNotices instead of logged.
    if (!ZTLog::IsOpen()) {
      g_unsaid.push_back(service);
      return;
    }
  }
  // The log call runs after the lock is released, so logging never happens while g_notice_mutex is
  // held.
  ZT_LOG(ZT_LOG_SYSTEM, "%s: not available yet.", service);
}

void SayEarlyNotices() {
  std::vector<std::string> unsaid;
  {
    std::lock_guard<std::mutex> lock(g_notice_mutex);
    // Swapping under the lock empties the queue in one step; the queued names are then logged
    // without the lock held.
    unsaid.swap(g_unsaid);
  }
  for (const std::string &service : unsaid) ZT_LOG(ZT_LOG_SYSTEM, "%s: not available yet.", service.c_str());
}

void ResetNotices() {
  std::lock_guard<std::mutex> lock(g_notice_mutex);
  // Clearing both lets every service be reported again in the next run.
  g_noticed.clear();
  g_unsaid.clear();
}

void InstallCrashHandlers() {
  // The crash code gets a function rather than the program itself, so it reads whichever program
  // is current when a crash happens.
  ZTCrash::SetProgramSource(CurrentProgram);
  ZTCrash::InstallCrashHandlers();
}
void RemoveCrashHandlers() { ZTCrash::RemoveCrashHandlers(); }
void GatherSystemInformation() { ZTSystemInfo::GatherSystemInfo(); }
Status InitializeFileSystems() {
  // A failure here only affects the final status: the file systems are still created and the log
  // sink connected.
  const bool bases = ZTFileSystem::InitializeBaseDirectories();
  // Failure to create the file systems stops here with a popup, before the log file sink and the
  // data are connected.
  if (!ZTFileSystem::CreateFileSystems()) {
    ZTPopup::RequestPopup(ZT_LOG_ERROR, ZT_POPUP_BUTTONS_DEFAULT,
                          "File System: failed to initialize individual file systems.", false);
    return Status::Failed;
  }
  ZTLog::SetFileSink(ZTFileSystem::LogFileSink());
  ZTCore::ConnectDataToFileSystem();
  // So failed base directories still give Failed, even though every later step ran.
  return bases ? Status::Ok : Status::Failed;
}
Status ReadProgramConfiguration() { return ZTCore::ReadProgramConfiguration() ? Status::Ok : Status::Failed; }
void CreateRendererObject() {
  if (g_window_and_input) CreateRenderer();
  // Whether the seam skipped creation or creation produced nothing, a missing renderer is noted
  // once.
  if (!HasRenderer()) NotYet("Renderer implementation");
}
void AddPackages() {
  ZTCore::AddConfiguredPackages();
  // The latency is set before StartModules runs.
  ZTOnline::SetSimulatedLatency(ZTCore::Config().simulated_latency_ms);
  ZTOnline::StartModules(ZTCore::RootTable());
}
void PrepareDisplayMode() { NotYet("Display modes"); }
void SetWindowAndInputEnabled(bool enabled) { g_window_and_input = enabled; }

Status CreateEngineWindow() {
  // The seam being off or a platform without window support both give NotAvailable rather than
  // Failed.
  if (!g_window_and_input || !ZTWindow::IsSupported()) {
    NotYet("Window");
    return Status::NotAvailable;
  }
  // The window reaches the engine only through these hooks, which are installed before
  // CreateEngineWindow below.
  ZTWindow::Hooks hooks;
  hooks.program = CurrentProgram;
  hooks.deliver_now = ZTCore::DeliverEventNow;
  hooks.activation_changed = ActivationChanged;
  hooks.shutdown_signalled = ShutdownSignalled;
  hooks.signal_shutdown = ZTCore::SignalShutdown;
  ZTWindow::SetWindowHooks(hooks);

  const ZTCore::EngineConfig &config = ZTCore::Config();
  const zt_program_t *program = CurrentProgram();
  // Without a program the size is default-constructed and a windowed window is asked for.
  const ZTWindow::Size program_size = program ? ZTWindow::Size{program->width, program->height} : ZTWindow::Size{};
  const bool windowed = program ? program->windowed != 0 : true;
  // The request weighs the configuration's forced resolution, the program's size and windowed
  // flag, and the desktop size.
  const ZTWindow::WindowRequest request =
      ZTWindow::ChooseWindowRequest(config.force_resolution, {config.forced_width, config.forced_height}, program_size,
                                    windowed, ZTWindow::DesktopSize());
  // The settings record the windowed mode actually chosen, which need not be the program's.
  ZTDiagnostics::GetSettings().windowed = request.windowed;
  g_window_request = request;
  const bool created =
      ZTWindow::CreateEngineWindow(request, program ? program->title : "", ZTDiagnostics::GetSettings().developer_mode);
  // The active flag and the audio's window are updated only when creation succeeded.
  if (created) ZTCore::State().active = ZTWindow::IsActive();
  if (created) ZTAudio::WindowChanged(ZTWindow::NativeWindow());
  return created ? Status::Ok : Status::Failed;
}
// Once a renderer starts it hands its adapter description to
// ZTSystemInfo::SetGpuName, which replaces the display device's name.
Status InitializeGraphics() {
  // Both a renderer object and an existing window are needed; missing either gives NotAvailable
  // rather than Failed.
  if (!HasRenderer() || !ZTWindow::WindowExists()) {
    NotYet("Graphics");
    return Status::NotAvailable;
  }
  // Vsync stays on unless the DISABLE_VSYNC feature is enabled.
  const bool vsync = !ZTCore::IsFeatureEnabled("DISABLE_VSYNC");
  if (!InitializeRenderer(g_window_request.size.width, g_window_request.size.height, g_window_request.windowed, vsync))
    return Status::Failed;
  return Status::Ok;
}
void InitializeInput() {
  if (!g_window_and_input) {
    NotYet("Input");
    return;
  }
  // The XInput back end is built here and moved into the input back ends through the unique_ptr.
  ZTInput::InitializeInputBackends(CurrentProgram(), ZTCore::Config().input_implementations,
                                   std::make_unique<ZTInput::InputImpXInput>(ZTInput::CreateXInputSystem()));
  // Nothing stays held while the native file dialog runs modally.
  ZTFileSystem::SetBeforeFileDialog(ZTCore::ClearInputStates);
  g_input_started = true;
}
void PrepareSound() { ZTAudio::PrepareSound(); }
void PrepareInput() {
  if (g_window_and_input) ZTInput::BeginXInputWarmUp();
}
void AbandonSound() { ZTAudio::AbandonSoundPreparation(); }
void InitializeSound() {
  ZTAudio::StartSound();
  // Sound resources join the developer tools only after StartSound has run.
  ZTCore::RegisterSoundResources();
  g_sound_started = true;
}

// False when the seam is off or windows are unsupported, since no window then presents frames.
bool PresentWaitsForVsync() { return g_window_and_input && ZTWindow::IsSupported(); }
bool RendererUsable() { return RendererReady(); }
// Each frame polls input, updates audio, then the modules, whose answer becomes the program's
// delta, and only then begins the renderer frame.
float FrameBeginServices(float delta) {
  ZTInput::PollInputBackends();
  ZTAudio::UpdateAudio();
  const float program_delta = ZTOnline::UpdateModules(delta);
  BeginRendererFrame();
  return program_delta;
}
void BeginOverlayZoom() {
  const float zoom = ZTCore::Config().overlay_zoom;
  // The pointer follows the zoom only when the graphics report it as zoomed; otherwise its mapping
  // stays at 1.
  ZTWindow::SetPointerZoom(ZTGraphics::IsOverlayZoomed(zoom) ? zoom : 1.0f);
  ZTGraphics::BeginOverlayZoom(zoom);
}
void EndOverlayZoom() { ZTGraphics::EndOverlayZoom(); }
void DrawBlackScreen() { ClearScreen(0.0f, 0.0f, 0.0f, 1.0f); }
void StackDepths(int depths[4]) { ZTGraphics::GraphicsStackDepths(depths); }
// Audio, renderer and input each end their frame, then cursor changes queued by other threads are
// applied on the thread running the frame.
void FrameEndServices() {
  ZTAudio::EndAudioFrame();
  EndRendererFrame();
  ZTInput::EndInputFrame();
  ZTCursor::ApplyPendingCursor();  // asked for by other threads
}
void ApplyPendingDisplayChanges() { ApplyPendingRendererReinitialisation(); }
void DestroyWindowAfterFailure() {
  // Sound preparation runs beside the window, so it is ended first; the audio is then told the
  // window is gone.
  AbandonSound();
  ZTWindow::DestroyEngineWindow();
  ZTAudio::WindowChanged(nullptr);
}
void ShutdownServices() {
  // Abandoning comes first in case preparation is still running; StopSound and the input shutdown
  // run only for what started, and clearing the flags makes a second call skip them.
  AbandonSound();
  if (g_sound_started) ZTAudio::StopSound();
  g_sound_started = false;
  if (g_input_started) ZTInput::ShutdownInputBackends();
  g_input_started = false;
  // The renderer shuts down before its window is destroyed; the audio then learns there is no
  // window, and the modules shut down last.
  ShutdownRenderer();
  ZTWindow::DestroyEngineWindow();
  ZTAudio::WindowChanged(nullptr);
  ZTOnline::ShutdownModules();
}

std::string SystemLine(const char *what) { return ZTSystemInfo::Line(what); }

}  // namespace ZTServices

/*
 * Drives the engine's life: RunEngine runs PreInitialize (configuration, file systems, log,
 * loading and checking the program record, instance check, renderer object, packages), then
 * Initialize (window, graphics, input, sound), then pumps platform messages and runs frames until
 * shutdown is signalled, and finally Shutdown. RunState from State() carries the flags each stage
 * sets and later stages test. RunFrame holds the frame mutex while services, the program's Init,
 * events, Update and Draw run, releases it briefly for waiting workers, then applies display
 * changes and popups under it again.
 */
#include "main/engine.h"

#include <cctype>
#include <cstring>

#include "diagnostics/crash_report.h"
#include "diagnostics/log.h"
#include "diagnostics/popup.h"
#include "diagnostics/settings.h"
#include "filesystem/file_system.h"
#include "filesystem/http_client.h"
#include "main/config.h"
#include "main/event_queue.h"
#include "main/platform.h"
#include "main/platform_calls.h"
#include "main/program_config.h"
#include "main/program_library.h"
#include "main/root_table.h"
#include "main/services.h"
#include "platform/cursors.h"
#include "platform/input_state.h"
#include "platform/window.h"
#include "threading/clock.h"
#include "threading/named_mutex.h"
#include "threading/thread_registry.h"
#include "threading/threading_api.h"

namespace ZTCore {
namespace {

using ZTServices::Status;

// Monotonic time taken in PreInitialize; Nanoseconds() measures from here.
int64_t g_start_nanoseconds = 0;
// Set by SetProgramLoader; when present it replaces loading the program library.
ProgramLoader g_program_loader = nullptr;
// When set, it is called instead of ReadProgramConfiguration during PreInitialize.
ConfigurationReader g_configuration_reader = nullptr;

// Timing source for DetermineFrameTimeDelta; it gives raw monotonic time, not offset by
// g_start_nanoseconds.
class EngineClock : public FrameClock {
 public:
  int64_t Nanoseconds() override { return ZTThreading::MonotonicNanoseconds(); }
  void WaitUntil(int64_t deadline) override { ZTThreading::WaitUntilNanoseconds(deadline); }
};

void LogPlatformInfo() {
  ZT_LOG(ZT_LOG_SYSTEM, "Logging Verbose Level set to %d.", ZTDiagnostics::GetSettings().verbose_level);
  ZT_LOG(ZT_LOG_SYSTEM, "Platform info:");
  ZT_LOG(ZT_LOG_SYSTEM, "  CPU: %s", ZTServices::SystemLine("CPU").c_str());
  ZT_LOG(ZT_LOG_SYSTEM, "  GPU: %s", ZTServices::SystemLine("GPU").c_str());
  ZT_LOG(ZT_LOG_SYSTEM, "  Memory: %s", ZTServices::SystemLine("Memory").c_str());
  ZT_LOG(ZT_LOG_SYSTEM, "  OS: %s", ZTServices::SystemLine("OS").c_str());
  const zt_program_t &record = Config().record;
  ZT_LOG(ZT_LOG_SYSTEM, "Program '%s' version %s.", record.title, record.version_text);
}

// Program events pass the engine's own filter (console keys, key state)
// before the program sees them.
int DeliverToProgram(zt_event_t *event) {
  // Events the engine filter takes answer 0; the program sees events only once core initialisation
  // is done and OnEvent exists.
  if (!ZTInput::FilterEvent(event)) return 0;
  zt_program_t *program = State().program;
  return program && program->OnEvent && State().core_initialised ? program->OnEvent(event) : 0;
}

// before holds the depths taken just before Draw; any of the four stacks left at a different depth
// after Draw requests its own error popup.
void CheckStackDepths(const int before[4]) {
  static const char *const messages[4] = {"zt_program_t::Draw() has made too many world transform pushes.",
                                          "zt_program_t::Draw() has made too many view transform pushes.",
                                          "zt_program_t::Draw() has made too many projection transform pushes.",
                                          "zt_program_t::Draw() has made too many render target pushes."};
  int after[4];
  ZTServices::StackDepths(after);
  for (int i = 0; i < 4; ++i)
    if (after[i] != before[i]) ZTPopup::RequestPopup(ZT_LOG_ERROR, ZT_POPUP_BUTTONS_DEFAULT, messages[i], false);
}

// Holds the loaded program library; Shutdown unloads it only while its library field is set.
ProgramLibrary g_library;
// Set only when this process opened the instance mutex without finding an existing one; released
// at shutdown.
void *g_instance_mutex = nullptr;

// Start-up ends the process here: the caller returns this code from the entry point.
bool EndProcess(int code) {
  State().exit_now = true;
  State().exit_code = code;
  return false;
}

bool LoadAndValidateProgram() {
  RunState &state = State();
  auto &settings = ZTDiagnostics::GetSettings();
  ZT_LOG(ZT_LOG_SYSTEM, "Loading program implementation...");
  zt_program_t *program = nullptr;
  // A custom loader answering null fails start-up without setting exit_now, so RunEngine follows
  // with its generic failure popup.
  if (g_program_loader) {
    program = g_program_loader();
    if (!program) return false;
  } else {
    switch (LoadProgramLibrary(g_library, ZTPlatform::ExecutableFolder())) {
      case LoadResult::Ok: program = g_library.record; break;
      case LoadResult::NotFound: {
        // Said at level 0, but never swallowed: the user must learn why nothing starts.
        const char *text = "Failed to locate Program library file. Please download and install the application again.";
        ZT_LOG(ZT_LOG_ERROR, "[POPUP] %s", text);
        ZTPopup::ShowPopupNow(ZT_LOG_INFO, ZT_POPUP_BUTTONS_DEFAULT, text);
        return EndProcess(1);
      }
      // These two failures also return false without exit_now, so RunEngine shows its generic
      // popup after this one.
      case LoadResult::NoInterface:
        ZTPopup::RequestPopup(
            2, 0, "Program library file bad: Interface not found. Please download and install the application again.",
            true);
        return false;
      case LoadResult::CreationFailed:
        ZTPopup::RequestPopup(ZT_LOG_ERROR, ZT_POPUP_BUTTONS_DEFAULT,
                              "Program library file bad: Program couldn't be created. Please download and install "
                              "the application again.",
                              true);
        return false;
    }
  }

  ZT_LOG(ZT_LOG_SYSTEM, "Validating program implementation...");
  // An incompatible program is unloaded and replaced by NullProgram before the message is shown,
  // and the process ends with code 0.
  if (!IsCompatibleVersion(program->version)) {
    const std::string message = IncompatibleVersionMessage(program->version);
    ZT_LOG(ZT_LOG_SYSTEM, "Unloading ProgImp Library.");
    UnloadProgramLibrary(g_library);
    state.program = NullProgram();
    ZT_LOG(ZT_LOG_SYSTEM, "%s", message.c_str());
    ZTPopup::RequestPopup(ZT_LOG_ERROR, ZT_POPUP_BUTTONS_DEFAULT, message.c_str(), true);
    return EndProcess(0);
  }
  zt_program_t &configured = Config().record;
  // Both records get the root table and the command line text, which points into
  // state.command_line and so stays valid only while that string is unchanged.
  configured.api = program->api = RootTable();
  configured.command_line = program->command_line = state.command_line.c_str();
  program->developer_mode = settings.developer_mode;
  ZT_LOG(ZT_LOG_SYSTEM, "Program implementation validation OK.");
  MergeProgramRecord(configured, *program);
  state.program = program;
  // A title set earlier from the configured record wins; the program's title fills only an empty
  // one.
  if (settings.title.empty()) settings.title = program->title;
  return true;
}

// One running instance per program id unless the program allows more.
bool CheckOtherInstance() {
  const zt_program_t *program = State().program;
  // Without a program or with an empty id there is no instance check.
  if (!program || !program->id[0]) return true;
  ZT_LOG(ZT_LOG_SYSTEM, "Checking for multiple program instances...");
  bool existed = false;
  void *mutex = ZTPlatform::OpenInstanceMutex(program->id, existed);
  if (existed) {
    ZT_LOG(ZT_LOG_SYSTEM, "Other instance detected.");
    ZTPlatform::CloseInstanceMutex(mutex);
    // A launch URI always hands over to the first instance, even when
    // ALLOW_MULTIPLE_PROGRAM_INSTANCES is enabled.
    if (!Config().launch_uri.empty() || !IsFeatureEnabled("ALLOW_MULTIPLE_PROGRAM_INSTANCES")) {
      ZT_LOG(ZT_LOG_SYSTEM, "Multiple instances not allowed, terminating...");
      // The first instance takes over; without its window this one goes on.
      return !ZTWindow::FindOtherInstanceWindow(program->title, Config().launch_uri);
    }
    return true;
  }
  // Kept open until shutdown, so later processes find that it existed.
  g_instance_mutex = mutex;
  if (!Config().launch_uri.empty()) PostPlatformMessage("launch-uri", Config().launch_uri.c_str());
  ZT_LOG(ZT_LOG_SYSTEM, "No other instances running.");
  return true;
}

void ResolveLocale() {
  EngineConfig &config = Config();
  // Only the literal "auto" asks the platform; its answer is lower-cased, so "EN-US" becomes
  // "en-us", and a null answer leaves "auto".
  if (config.locale == "auto") {
    const char *language = CallPlatform("GetLanguage", "auto");
    config.locale = language ? language : "auto";
    for (char &c : config.locale) c = char(tolower((unsigned char)c));
  }
  if (config.locale.empty()) {
    ZT_LOG(ZT_LOG_SYSTEM, "Locale not set.");
  } else {
    ZT_LOG(ZT_LOG_SYSTEM, "Locale resolved to '%s'.", config.locale.c_str());
    // The program's locale points into config.locale, so reassigning that string would leave the
    // program holding a stale pointer.
    if (State().program) State().program->locale = config.locale.c_str();
  }
}

void CloseInstanceMutex() {
  if (g_instance_mutex) ZTPlatform::CloseInstanceMutex(g_instance_mutex);
  g_instance_mutex = nullptr;
}

}  // namespace

RunState &State() {
  static RunState state;
  return state;
}

void SetProgramLoader(ProgramLoader loader) { g_program_loader = loader; }
void SetConfigurationReader(ConfigurationReader reader) { g_configuration_reader = reader; }

ShutdownWait &ShutdownWaitSettings() {
  static ShutdownWait wait;
  return wait;
}

int64_t Nanoseconds() { return ZTThreading::MonotonicNanoseconds() - g_start_nanoseconds; }
int64_t Milliseconds() { return Nanoseconds() / 1000000; }

void SignalShutdown() {
  RunState &state = State();
  // exchange makes the log line appear once however many callers signal, while quit_requested is
  // set on every call.
  if (!state.shutdown_signalled.exchange(true)) {
    const zt_date_time_t t = ZTThreading::LocalDateTimeNow();
    ZT_LOG(ZT_LOG_SYSTEM, "Signalling shutdown at %d-%d-%d %.2d:%.2d.%2d", t.year, t.month, t.day, t.hour, t.minute,
           t.second);
  }
  if (state.program) state.program->quit_requested = 1;
}

bool IsShutdownSignalled() { return State().shutdown_signalled.load(); }

// Delivers at once, then frees the event's texts whether or not the program handled it.
int DeliverEventNow(zt_event_t *event) {
  const int answer = DeliverToProgram(event);
  FreeEventTexts(*event);
  return answer;
}

bool PreInitialize() {
  RunState &state = State();
  ZTThreading::MarkMainThread();
  ZTServices::ResetNotices();
  ZTInput::ResetInputState();
  state.active = true;
  state.exit_now = false;
  state.exit_code = 0;
  RootTable();
  // ResetConfig clears command_features and reinstalls the feature callback before
  // ParseCommandLine fills the config.
  ResetConfig();
  ParseCommandLine(state.command_line);
  g_start_nanoseconds = ZTThreading::MonotonicNanoseconds();
  ZTThreading::CreateEngineLocks();
  ZTThreading::CreateFrameMutex();
  ZTPopup::ResetPopups();
  ZTLog::SetEchoToStdout(ZTPlatform::HasStandardOutput());

  ZTServices::GatherSystemInformation();
  Status file_systems = ZTServices::InitializeFileSystems();
  // A file system failure is only reported here; start-up goes on, but user folders are then not
  // set and the configuration is read only through a custom reader.
  if (file_systems == Status::Failed) {
    ZTPopup::RequestPopup(ZT_LOG_ERROR, ZT_POPUP_BUTTONS_DEFAULT,
                          "File System: failed to initialize one or more critical base paths.", false);
  }
  // A custom reader's outcome is not checked; otherwise a failed configuration read ends
  // pre-initialisation, and it is attempted only when the file systems came up Ok.
  if (g_configuration_reader)
    g_configuration_reader();
  else if (file_systems == Status::Ok && ZTServices::ReadProgramConfiguration() == Status::Failed)
    return false;

  auto &settings = ZTDiagnostics::GetSettings();
  EngineConfig &config = Config();
  ValidateProgramRecord(config.record);
  config.developer_folder = DeveloperFolderName(config.record.developer_name);
  config.program_folder = ProgramFolderName(config.record.user_dir_name);
  // Without every base folder the user folders would land at the drive root.
  if (file_systems == Status::Ok) {
    ZTFileSystem::SetUserDirectories(config.developer_folder, config.program_folder);
    ZTCrash::SetDumpFolder(ZTFileSystem::BaseDirectory(ZTFileSystem::SCHEME_CACHE));
  }
  // Derived from the feature lists, so --features MULTIMOUSE alone sets multi_pointer.
  config.record.multi_pointer = IsFeatureEnabled("MULTITOUCH") || IsFeatureEnabled("MULTIMOUSE");
  config.record.no_sound = IsFeatureEnabled("NO_SOUND");
  settings.program_id = config.record.id;
  // The instance check comes after the log opens: a running instance's log
  // must not be truncated by the one about to be turned away.
  settings.other_instance_running = config.record.id[0] && ZTPlatform::InstanceMutexExists(config.record.id);
  // strnlen bounds the copies because id and version_text are fixed arrays that need not hold a
  // terminator.
  ZTFileSystem::Http::SetIdentity(
      std::string(config.record.id, strnlen(config.record.id, sizeof config.record.id)),
      std::string(config.record.version_text, strnlen(config.record.version_text, sizeof config.record.version_text)));
  ZTFileSystem::Http::SetShutdownCheck(IsShutdownSignalled);
  settings.title = config.record.title;
  // Only a positive limit sets the frame period; 0 keeps the default.
  if (config.fps_limit > 0) state.timing.frame_period = FramePeriodForLimit(config.fps_limit);
  // Without a renderer nothing waits for the display, so the frame rate
  // limit paces the frames instead.
  state.timing.vsync = !IsFeatureEnabled("DISABLE_VSYNC") && ZTServices::PresentWaitsForVsync();

  ZTLog::OpenLog();
  ZTServices::SayEarlyNotices();
  LogPlatformInfo();

  if (!LoadAndValidateProgram()) return false;

  // A turned-away instance unloads the program and ends with code 0 before any renderer or window
  // exists.
  if (!CheckOtherInstance()) {
    UnloadProgramLibrary(g_library);
    return EndProcess(0);
  }
  ZT_LOG(ZT_LOG_SYSTEM, "Loading renderer implementation...");
  ZTServices::CreateRendererObject();
  ResolveLocale();
  ZT_LOG(ZT_LOG_SYSTEM, "Adding packages...");
  ZTServices::AddPackages();
  ZTCursor::SetHideCursorFeature(IsFeatureEnabled("HIDE_CURSOR"));
  ZT_LOG(ZT_LOG_SYSTEM, "Preinitialization complete.");
  state.pre_initialised = true;
  return true;
}

bool Initialize() {
  RunState &state = State();
  ZT_LOG(ZT_LOG_SYSTEM, "Endianness: %d.", 1234);
  ZTServices::PrepareDisplayMode();
  ZTServices::PrepareSound();
  ZTServices::PrepareInput();
  // Sound prepared above is abandoned when the window fails; a graphics failure instead destroys
  // the window.
  if (ZTServices::CreateEngineWindow() == Status::Failed) {
    ZTServices::AbandonSound();
    ZTPopup::RequestPopup(ZT_LOG_ERROR, ZT_POPUP_BUTTONS_DEFAULT,
                          "Unable to create window. Please try rebooting your system.", true);
    return false;
  }
  if (ZTServices::InitializeGraphics() == Status::Failed) {
    ZTServices::DestroyWindowAfterFailure();
    return false;
  }
  ZTServices::InitializeInput();
  ZTServices::InitializeSound();  // the silent back end with NO_SOUND
  // Developer mode is copied from settings again here, after the copy made while loading the
  // program.
  if (state.program) state.program->developer_mode = ZTDiagnostics::GetSettings().developer_mode;
  state.draw_black_screen = IsFeatureEnabled("DEBUG_DRAW_BLACK_SCREEN_INSTEAD_OF_PROGRAM");
  // From here DeliverToProgram passes events on and RunFrame runs the program.
  state.core_initialised = true;
  ZTFileSystem::SetEngineInitialised(true);
  ValidateProgramDatabase();  // developer mode only; the log is open by now
  return true;
}

void RunFrame() {
  RunState &state = State();
  static EngineClock clock;
  const bool developer_mode = ZTDiagnostics::GetSettings().developer_mode;
  // The delta is computed on every call, so the timing state is updated even on frames that return
  // early below.
  const float delta = DetermineFrameTimeDelta(state.timing, clock, developer_mode);
  if (!state.core_initialised || !state.program) return;
  zt_program_t *program = state.program;
  zt_mutex_t *frame_mutex = ZTThreading::FrameMutex();

  ZTThreading::LockMutex(frame_mutex);
  // With no usable renderer the whole program part of the frame is skipped, including the first
  // Init.
  if (ZTServices::RendererUsable()) {
    const float program_delta = ZTServices::FrameBeginServices(delta);
    ZTServices::BeginOverlayZoom();
    // Init runs once, inside the first rendered frame and under the frame mutex; the flag is set
    // before the call, so a failed Init is not retried and the program's Shutdown still runs
    // later.
    if (!state.program_initialised) {
      ZT_LOG(ZT_LOG_SYSTEM, "Initializing Program '%s'..", program->title);
      state.program_initialised = true;
      if (program->Init && program->Init())
        ZT_LOG(ZT_LOG_SYSTEM, "Program initialization OK. Running program '%s' version %s.", program->title,
               program->version_text);
      else
        ZTPopup::RequestPopup(ZT_LOG_ERROR, ZT_POPUP_BUTTONS_DEFAULT, "Program initialization failed.", false);
    }
    DeliverEvents(DeliverToProgram);
    // A program delta of 0 or less from FrameBeginServices skips Update but not Draw, which gets
    // the raw delta.
    if (program_delta > 0.0f && program->Update) program->Update(program_delta);
    int depths[4];
    ZTServices::StackDepths(depths);
    if (state.draw_black_screen)
      ZTServices::DrawBlackScreen();
    else if (program->Draw)
      program->Draw(delta);
    CheckStackDepths(depths);
    ZTServices::EndOverlayZoom();
    ZTServices::FrameEndServices();
  }
  ZTThreading::UnlockMutex(frame_mutex);

  // Workers waiting in LockEngine get their chance between frames.
  if (ZTThreading::RunningThreadCount() > 0) ZTThreading::SleepMilliseconds(1);

  ZTThreading::LockMutex(frame_mutex);
  // Display changes and popups are handled outside the program's part of the frame, after the
  // short gap for workers.
  ZTServices::ApplyPendingDisplayChanges();
  ZTPopup::ShowPendingPopups();
  ZTThreading::UnlockMutex(frame_mutex);

  // Frames that returned early before core initialisation are not counted; with --frames 3 the
  // third counted frame signals shutdown, and == makes it happen once.
  ++state.frame_number;
  const int limit = Config().frame_count_limit;
  if (limit > 0 && state.frame_number == uint64_t(limit)) {
    ZT_LOG(ZT_LOG_SYSTEM, "Ran %d frames as asked on the command line.", limit);
    SignalShutdown();
  }
}

void Shutdown() {
  RunState &state = State();
  ZT_LOG(ZT_LOG_SYSTEM, "ZENTA Shutdown.");
  // Signalling first sets quit_requested and lets code polling IsShutdownSignalled, such as the
  // HTTP client, stop.
  SignalShutdown();
  // A worker's crash report may still be running: it ends the process itself.
  ZTCrash::WaitForReportInProgress();

  const ShutdownWait &wait = ShutdownWaitSettings();
  ZT_LOG(ZT_LOG_SYSTEM, "Waiting for threads to exit... (%d threads)", ZTThreading::RunningThreadCount());
  // Waits at most max_polls times interval_ms, so 50 polls of 100 ms give 5 seconds, then lists
  // any threads still alive and goes on regardless.
  for (int poll = 0; poll < wait.max_polls && ZTThreading::RunningThreadCount() > 0; ++poll)
    ZTThreading::SleepMilliseconds(uint32_t(wait.interval_ms));
  if (int left = ZTThreading::RunningThreadCount(); left > 0) {
    ZT_LOG(ZT_LOG_WARNING, "Time out: %d threads left running!", left);
    ZT_PRINT("List of threads alive:");
    int index = 0;
    for (const auto &thread : ZTThreading::ListThreads())
      ZT_PRINT("#%d. '%s' (id %u)", index++, thread.name.c_str(), unsigned(thread.number));
  }

  // The program's Shutdown runs only if Init was attempted, after workers had their chance to exit
  // and before the services go away.
  if (state.program_initialised && state.program && state.program->Shutdown) state.program->Shutdown();
  ZT_PRINT("Performance optimization: skipping releasing resources on exit.");
  ZT_LOG(ZT_LOG_SYSTEM, "Releasing Sound Implementation.");
  ZTServices::ShutdownServices();
  CloseInstanceMutex();
  if (g_library.library) {
    ZT_LOG(ZT_LOG_SYSTEM, "Unloading ProgImp Library.");
    UnloadProgramLibrary(g_library);
  }
  ZT_PRINT("Shutdown successful. Closing console and logging.");
  // The log closes before the file systems are destroyed, and the threading objects go last, after
  // events and popups are cleared.
  ZTLog::CloseLog();
  ZTLog::SetFileSink(nullptr);
  ZTFileSystem::DestroyFileSystems();

  ClearEvents();
  ZTPopup::ResetPopups();
  ZTThreading::DestroyFrameMutex();
  ZTThreading::DestroyEngineLocks();
  ZTThreading::DestroyThreadRegistry();
  state.program = nullptr;
  // Clearing these flags makes State() read as not started again.
  state.core_initialised = state.program_initialised = state.pre_initialised = false;
}

int RunEngine(const std::string &command_line) {
  RunState &state = State();
  state.command_line = command_line;
  // A start-up that chose to end the process returns its own code; any other failure shows the
  // generic popup and returns 0.
  if (!PreInitialize()) {
    if (state.exit_now) return state.exit_code;
    ZTPopup::RequestPopup(ZT_LOG_ERROR, ZT_POPUP_BUTTONS_DEFAULT,
                          "Failed to initialize the application. You can try the following: 1) Reboot your system, 2) "
                          "Update your drivers, 3) Restart the application.\n\nSee generated log for details.",
                          true);
    return 0;
  }
  ZT_LOG(ZT_LOG_SYSTEM, "WIN32_WINNT defined to %x.", 0xA00);
  // A core failure shows a fatal message box and returns 1 without running Shutdown.
  if (!Initialize()) {
    ZTPlatform::ShowFatalMessageBox("Core initialization failed.");
    return 1;
  }
  ZTCursor::LoadCursors();
  while (!IsShutdownSignalled()) {
    // The message pump answering false ends the loop just as a shutdown signal does.
    if (!ZTPlatform::PumpMessages()) break;
    RunFrame();
    // An inactive application sleeps 15 ms after each frame.
    if (!state.active) ZTThreading::SleepMilliseconds(15);
  }
  ZTCursor::FreeCursors();
  Shutdown();
  return 0;
}

}  // namespace ZTCore

#include "main/engine.h"

#include <cctype>
#include <cstring>
#include <ctime>

#include "diagnostics/log.h"
#include "diagnostics/popup.h"
#include "diagnostics/settings.h"
#include "filesystem/file_system.h"
#include "filesystem/http_client.h"
#include "main/config.h"
#include "main/event_queue.h"
#include "main/platform.h"
#include "main/platform_calls.h"
#include "main/program_library.h"
#include "main/root_table.h"
#include "main/services.h"
#include "threading/clock.h"
#include "threading/named_mutex.h"
#include "threading/thread_registry.h"
#include "threading/threading_api.h"

namespace ZTCore {
namespace {

using ZTServices::Status;

int64_t g_start_nanoseconds = 0;
ProgramLoader g_program_loader = nullptr;
ConfigurationReader g_configuration_reader = nullptr;

class EngineClock : public FrameClock {
 public:
  int64_t Nanoseconds() override { return ZTThreading::MonotonicNanoseconds(); }
  void SleepShortest() override { ZTThreading::SleepNanoseconds(1); }
};

struct tm LocalNow() {
  time_t t = time(nullptr);
  struct tm value {};
#ifdef _WIN32
  localtime_s(&value, &t);
#else
  localtime_r(&t, &value);
#endif
  return value;
}

void LogPlatformInfo() {
  ZTLog::Log(3, "Logging Verbose Level set to %d.", ZTDiagnostics::GetSettings().verbose_level);
  ZTLog::Log(3, "Platform info:");
  ZTLog::Log(3, "  CPU: %s", ZTServices::SystemLine("CPU").c_str());
  ZTLog::Log(3, "  GPU: %s", ZTServices::SystemLine("GPU").c_str());
  ZTLog::Log(3, "  Memory: Unknown");
  ZTLog::Log(3, "  OS: %s", ZTServices::SystemLine("OS").c_str());
  const zt_program_t &record = Config().record;
  ZTLog::Log(3, "Program '%s' version %s.", record.title, record.version_text);
}

// Program events pass the engine's own filter (console keys, key state)
// before the program sees them.
int DeliverToProgram(zt_event_t *event) {
  zt_program_t *program = State().program;
  return program && program->OnEvent ? program->OnEvent(event) : 0;
}

void CheckStackDepths(const int before[4]) {
  static const char *const messages[4] = {
      "zt_program_t::Draw() has made too many world transform pushes.",
      "zt_program_t::Draw() has made too many view transform pushes.",
      "zt_program_t::Draw() has made too many projection transform pushes.",
      "zt_program_t::Draw() has made too many render target pushes."};
  int after[4];
  ZTServices::StackDepths(after);
  for (int i = 0; i < 4; ++i)
    if (after[i] != before[i]) ZTPopup::RequestPopup(2, 0, messages[i], false);
}

ProgramLibrary g_library;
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
  ZTLog::Log(3, "Loading program implementation...");
  zt_program_t *program = nullptr;
  if (g_program_loader) {
    program = g_program_loader();
    if (!program) return false;
  } else {
    switch (LoadProgramLibrary(g_library, ExecutableFolder())) {
      case LoadResult::Ok: program = g_library.record; break;
      case LoadResult::NotFound: {
        // Said at level 0, but never swallowed: the user must learn why nothing starts.
        const char *text = "Failed to locate Program library file. Please download and install the application again.";
        ZTLog::Log(2, "[POPUP] %s", text);
        ZTPopup::ShowPopupNow(0, 0, text);
        return EndProcess(1);
      }
      case LoadResult::NoInterface:
        ZTPopup::RequestPopup(
            2, 0, "Program library file bad: Interface not found. Please download and install the application again.",
            true);
        return false;
      case LoadResult::CreationFailed:
        ZTPopup::RequestPopup(2, 0,
                              "Program library file bad: Program couldn't be created. Please download and install "
                              "the application again.",
                              true);
        return false;
    }
  }

  ZTLog::Log(3, "Validating program implementation...");
  if (!IsCompatibleVersion(program->version)) {
    const std::string message = IncompatibleVersionMessage(program->version);
    ZTLog::Log(3, "Unloading ProgImp Library.");
    UnloadProgramLibrary(g_library);
    state.program = NullProgram();
    ZTLog::Log(3, "%s", message.c_str());
    ZTPopup::RequestPopup(2, 0, message.c_str(), true);
    return EndProcess(0);
  }
  zt_program_t &configured = Config().record;
  configured.api = program->api = RootTable();
  configured.command_line = program->command_line = state.command_line.c_str();
  program->developer_mode = settings.developer_mode;
  ZTLog::Log(3, "Program implementation validation OK.");
  MergeProgramRecord(configured, *program);
  state.program = program;
  if (settings.title.empty()) settings.title = program->title;
  return true;
}

// One running instance per program id unless the program allows more.
bool CheckOtherInstance() {
  const zt_program_t *program = State().program;
  if (!program || !program->id[0]) return true;
  ZTLog::Log(3, "Checking for multiple program instances...");
  bool existed = false;
  void *mutex = ZTPlatform::OpenInstanceMutex(program->id, existed);
  if (existed) {
    ZTLog::Log(3, "Other instance detected.");
    ZTPlatform::CloseInstanceMutex(mutex);
    if (!Config().launch_uri.empty() || !IsFeatureEnabled("ALLOW_MULTIPLE_PROGRAM_INSTANCES")) {
      ZTLog::Log(3, "Multiple instances not allowed, terminating...");
      // Bringing the other instance's window forward comes with the window.
      return false;
    }
    return true;
  }
  g_instance_mutex = mutex;
  if (!Config().launch_uri.empty()) PostPlatformMessage("launch-uri", Config().launch_uri.c_str());
  ZTLog::Log(3, "No other instances running.");
  return true;
}

void ResolveLocale() {
  EngineConfig &config = Config();
  if (config.locale == "auto") {
    const char *language = CallPlatform("GetLanguage", "auto");
    config.locale = language ? language : "auto";
    for (char &c : config.locale) c = char(tolower((unsigned char)c));
  }
  if (config.locale.empty()) {
    ZTLog::Log(3, "Locale not set.");
  } else {
    ZTLog::Log(3, "Locale resolved to '%s'.", config.locale.c_str());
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
  if (!state.shutdown_signalled.exchange(true)) {
    struct tm t = LocalNow();
    ZTLog::Log(3, "Signalling shutdown at %d-%d-%d %.2d:%.2d.%2d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
               t.tm_hour, t.tm_min, t.tm_sec);
  }
  if (state.program) state.program->quit_requested = 1;
}

bool IsShutdownSignalled() { return State().shutdown_signalled.load(); }

bool PreInitialize() {
  RunState &state = State();
  ZTThreading::MarkMainThread();
  ZTServices::ResetNotices();
  state.exit_now = false;
  state.exit_code = 0;
  RootTable();
  ResetConfig();
  ParseCommandLine(state.command_line);
  g_start_nanoseconds = ZTThreading::MonotonicNanoseconds();
  ZTThreading::CreateEngineLocks();
  ZTThreading::CreateFrameMutex();
  ZTPopup::ResetPopups();
  ZTLog::SetEchoToStdout(ZTPlatform::HasStandardOutput());

  ZTServices::GatherSystemInformation();
  Status file_systems = ZTServices::InitializeFileSystems();
  if (file_systems == Status::Failed) {
    ZTPopup::RequestPopup(2, 0, "File System: failed to initialize one or more critical base paths.", false);
  }
  if (g_configuration_reader)
    g_configuration_reader();
  else if (file_systems == Status::Ok && ZTServices::ReadProgramConfiguration() == Status::Failed)
    return false;

  auto &settings = ZTDiagnostics::GetSettings();
  EngineConfig &config = Config();
  ValidateProgramRecord(config.record);
  config.developer_folder = DeveloperFolderName(config.record.developer_name);
  config.program_folder = ProgramFolderName(config.record.user_dir_name);
  if (file_systems != Status::NotAvailable) ZTFileSystem::SetUserDirectories(config.developer_folder, config.program_folder);
  settings.program_id = config.record.id;
  ZTFileSystem::Http::SetIdentity(std::string(config.record.id, strnlen(config.record.id, sizeof config.record.id)),
                                  std::string(config.record.version_text, strnlen(config.record.version_text,
                                                                                  sizeof config.record.version_text)));
  ZTFileSystem::Http::SetShutdownCheck(IsShutdownSignalled);
  settings.title = config.record.title;
  if (config.fps_limit > 0) state.timing.frame_period = FramePeriodForLimit(config.fps_limit);
  // Without a renderer nothing waits for the display, so the frame rate
  // limit paces the frames instead.
  state.timing.vsync = !IsFeatureEnabled("DISABLE_VSYNC") && ZTServices::PresentWaitsForVsync();

  ZTLog::OpenLog();
  ZTServices::SayEarlyNotices();
  LogPlatformInfo();

  if (!LoadAndValidateProgram()) return false;

  if (!CheckOtherInstance()) {
    UnloadProgramLibrary(g_library);
    return EndProcess(0);
  }
  ZTLog::Log(3, "Loading renderer implementation...");
  ZTServices::CreateRendererObject();
  ResolveLocale();
  ZTLog::Log(3, "Adding packages...");
  ZTServices::AddPackages();
  ZTLog::Log(3, "Preinitialization complete.");
  state.pre_initialised = true;
  return true;
}

bool Initialize() {
  RunState &state = State();
  ZTLog::Log(3, "Endianness: %d.", 1234);
  ZTServices::PrepareDisplayMode();
  if (ZTServices::CreateEngineWindow() == Status::Failed) {
    ZTPopup::RequestPopup(2, 0, "Unable to create window. Please try rebooting your system.", true);
    return false;
  }
  if (ZTServices::InitializeGraphics() == Status::Failed) {
    ZTLog::Log(3, "Destroying window...");
    return false;
  }
  ZTServices::InitializeInput();
  if (IsFeatureEnabled("NO_SOUND"))
    ZTLog::Log(3, "Sounds disabled. Null Sound Implementation used.");
  else
    ZTServices::InitializeSound();
  if (state.program) state.program->developer_mode = ZTDiagnostics::GetSettings().developer_mode;
  state.core_initialised = true;
  ZTFileSystem::SetEngineInitialised(true);
  return true;
}

void RunFrame() {
  RunState &state = State();
  static EngineClock clock;
  const bool developer_mode = ZTDiagnostics::GetSettings().developer_mode;
  const float delta = DetermineFrameTimeDelta(state.timing, clock, developer_mode);
  if (!state.core_initialised || !state.program) return;
  zt_program_t *program = state.program;
  zt_mutex_t *frame_mutex = ZTThreading::FrameMutex();

  ZTThreading::LockMutex(frame_mutex);
  if (ZTServices::RendererUsable()) {
    ZTServices::FrameBeginServices(delta);
    if (!state.program_initialised) {
      ZTLog::Log(3, "Initializing Program '%s'..", program->title);
      state.program_initialised = true;
      if (program->Init && program->Init())
        ZTLog::Log(3, "Program initialization OK. Running program '%s' version %s.", program->title,
                   program->version_text);
      else
        ZTPopup::RequestPopup(2, 0, "Program initialization failed.", false);
    }
    DeliverEvents(DeliverToProgram);
    if (delta > 0.0f && program->Update) program->Update(delta);
    int depths[4];
    ZTServices::StackDepths(depths);
    if (program->Draw) program->Draw(delta);
    CheckStackDepths(depths);
    ZTServices::FrameEndServices();
  }
  ZTThreading::UnlockMutex(frame_mutex);

  // Workers waiting in LockEngine get their chance between frames.
  if (ZTThreading::RunningThreadCount() > 0) ZTThreading::SleepMilliseconds(1);

  ZTThreading::LockMutex(frame_mutex);
  ZTServices::ApplyPendingDisplayChanges();
  ZTPopup::ShowPendingPopups();
  ZTThreading::UnlockMutex(frame_mutex);

  ++state.frame_number;
  const int limit = Config().frame_count_limit;
  if (limit > 0 && state.frame_number == uint64_t(limit)) {
    ZTLog::Log(3, "Ran %d frames as asked on the command line.", limit);
    SignalShutdown();
  }
}

void Shutdown() {
  RunState &state = State();
  ZTLog::Log(3, "ZENTA Shutdown.");
  SignalShutdown();

  const ShutdownWait &wait = ShutdownWaitSettings();
  ZTLog::Log(3, "Waiting for threads to exit... (%d threads)", ZTThreading::RunningThreadCount());
  for (int poll = 0; poll < wait.max_polls && ZTThreading::RunningThreadCount() > 0; ++poll)
    ZTThreading::SleepMilliseconds(uint32_t(wait.interval_ms));
  if (int left = ZTThreading::RunningThreadCount(); left > 0) {
    ZTLog::Log(1, "Time out: %d threads left running!", left);
    ZTLog::Print("List of threads alive:");
    int index = 0;
    for (const auto &thread : ZTThreading::ListThreads())
      ZTLog::Print("#%d. '%s' (id %u)", index++, thread.name.c_str(), unsigned(thread.number));
  }

  if (state.program_initialised && state.program && state.program->Shutdown) state.program->Shutdown();
  ZTLog::Print("Performance optimization: skipping releasing resources on exit.");
  ZTLog::Log(3, "Releasing Sound Implementation.");
  ZTServices::ShutdownServices();
  CloseInstanceMutex();
  if (g_library.library) {
    ZTLog::Log(3, "Unloading ProgImp Library.");
    UnloadProgramLibrary(g_library);
  }
  ZTLog::Print("Shutdown successful. Closing console and logging.");
  ZTLog::CloseLog();
  ZTLog::SetFileSink(nullptr);
  ZTFileSystem::DestroyFileSystems();

  ClearEvents();
  ZTPopup::ResetPopups();
  ZTThreading::DestroyFrameMutex();
  ZTThreading::DestroyEngineLocks();
  ZTThreading::DestroyThreadRegistry();
  state.program = nullptr;
  state.core_initialised = state.program_initialised = state.pre_initialised = false;
}

int RunEngine(const std::string &command_line) {
  RunState &state = State();
  state.command_line = command_line;
  if (!PreInitialize()) {
    if (state.exit_now) return state.exit_code;
    ZTPopup::RequestPopup(2, 0,
                          "Failed to initialize the application. You can try the following: 1) Reboot your system, 2) "
                          "Update your drivers, 3) Restart the application.\n\nSee generated log for details.",
                          true);
    return 0;
  }
  ZTLog::Log(3, "WIN32_WINNT defined to %x.", 0xA00);
  if (!Initialize()) {
    ZTPlatform::ShowFatalMessageBox("Core initialization failed.");
    return 1;
  }
  while (!IsShutdownSignalled()) {
    if (!ZTPlatform::PumpMessages()) break;
    RunFrame();
    if (!state.active) ZTThreading::SleepMilliseconds(15);
  }
  Shutdown();
  return 0;
}

}  // namespace ZTCore

// A Windows program that drives the engine's spine in process for the
// end-to-end tests: real message boxes, a worker's popup, a stuck thread.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "diagnostics/platform.h"
#include "diagnostics/settings.h"
#include "main/config.h"
#include "main/engine.h"
#include "main/platform.h"
#include "main/services.h"
#include "threading/thread_registry.h"
#include "zenta.h"

namespace {

zt_program_t g_program;
int g_frame = 0;

// Flushes after each line, so the process reading stdout sees it before a message box blocks this
// thread.
void Say(const char *format, int value) {
  printf(format, value);
  printf("\n");
  fflush(stdout);
}

// Installed as the configuration reader. It turns on developer mode, keeps logging off the file,
// and fills the engine's own record as a configuration file would.
void DeveloperConfiguration() {
  auto &settings = ZTDiagnostics::GetSettings();
  settings.developer_mode = true;
  settings.verbose_level = 0;
  settings.file_logging = false;
  // What prog.xml would give the engine's own record.
  zt_program_t &record = ZTCore::Config().record;
  strcpy(record.id, "popup-probe");
  strcpy(record.title, "Popup Probe");
  strcpy(record.user_dir_name, "Popup Probe");
  strcpy(record.version_text, "1.2.3");
  strcpy(record.developer_name, "ZENTA Tests");
}

int Init() { return 1; }
void Shutdown() { Say("Shutdown callback %d", g_frame); }
void Update(float) {}
void Draw(float) { Say("draw %d", ++g_frame); }
int OnEvent(zt_event_t *) { return 0; }

zt_program_t *Program() {
  // Clears the whole record on every call, so WorkerProgram and StuckProgram each start from the
  // same base before swapping one callback.
  memset(&g_program, 0, sizeof g_program);
  g_program.version = ZT_VERSION;
  strcpy(g_program.title, "Popup Probe");
  strcpy(g_program.version_text, "1.0.0");
  g_program.Init = Init;
  g_program.Shutdown = Shutdown;
  g_program.Update = Update;
  g_program.Draw = Draw;
  g_program.OnEvent = OnEvent;
  return &g_program;
}

// A worker asks for a popup during frame 2.
void WorkerDraw(float seconds) {
  Draw(seconds);
  // Only frame 2 starts the worker. The loop then holds this Draw until every created thread has
  // ended, so the worker's popup and its printed result fall inside frame 2.
  if (g_frame != 2) return;
  g_program.api->threading->CreateThread(
      "Asker", [](void *) { Say("worker result=%d", g_program.api->ShowErrorPopup(1, "A worker's warning")); }, nullptr,
      0);
  while (ZTThreading::RunningThreadCount() > 0) Sleep(1);
}

// Installed in worker mode, so the output shows which frame had been drawn when the box appeared
// and whether it was answered with OK.
ZTPopup::Answer ShowAndReport(const ZTPopup::MessageBoxRequest &request) {
  Say("box shown after draw %d", g_frame);
  ZTPopup::Answer answer = ZTPopup::SystemMessageBox(request);
  Say("box result=%d", answer == ZTPopup::Answer::Ok ? 1 : 0);
  return answer;
}

// A thread that never ends: shutdown waits for it, then lists it.
int StuckInit() {
  g_program.api->threading->CreateThread(
      "Stuck",
      [](void *) {
        // Never returns, so RunningThreadCount stays above zero when shutdown waits, and the
        // registry still holds the thread when it is listed.
        for (;;) Sleep(1000);
      },
      nullptr, 0);
  return 1;
}

zt_program_t *WorkerProgram() {
  Program()->Draw = WorkerDraw;
  return &g_program;
}

zt_program_t *StuckProgram() {
  Program()->Init = StuckInit;
  return &g_program;
}

int StartEngineOnly() {
  ZTCore::SetProgramLoader(Program);
  ZTCore::SetConfigurationReader(DeveloperConfiguration);
  if (!ZTCore::PreInitialize()) return 2;
  return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int argc = 0;
  wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::wstring mode = argc > 1 ? argv[1] : L"";
  // Here only PreInitialize runs, with no frames, and RequestPopup is called directly. The printed
  // result lets the caller compare it with the button pressed.
  if (mode == L"ok" || mode == L"cancel") {
    if (int failed = StartEngineOnly()) return failed;
    int result = ZTPopup::RequestPopup(1, 0, mode == L"ok" ? "Probe: press OK" : "Probe: press Cancel", true);
    Say("returned result=%d", result);
    return 0;
  }
  ZTCore::SetConfigurationReader(DeveloperConfiguration);
  // Set before RunEngine, so both engine modes below run without a window or input.
  ZTServices::SetWindowAndInputEnabled(false);  // popups and threads only
  if (mode == L"worker") {
    ZTPopup::SetMessageBoxFunction(ShowAndReport);
    ZTCore::SetProgramLoader(WorkerProgram);
    return ZTCore::RunEngine("popup_probe.exe --frames 3");
  }
  if (mode == L"stuck") {
    ZTCore::SetProgramLoader(StuckProgram);
    return ZTCore::RunEngine("popup_probe.exe --frames 2");
  }
  // An unknown mode exits with 3, apart from the 2 of a failed PreInitialize.
  return 3;
}

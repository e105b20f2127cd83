// The spine: start-up, the frame loop and shutdown.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "main/frame_time.h"
#include "zenta.h"

namespace ZTCore {

struct RunState {
  FrameTiming timing;
  bool active = true;  // the window has focus and is not minimised
  std::atomic<bool> shutdown_signalled{false};
  bool core_initialised = false;
  bool program_initialised = false;
  bool pre_initialised = false;
  bool draw_black_screen = false;  // DEBUG_DRAW_BLACK_SCREEN_INSTEAD_OF_PROGRAM: a black clear instead of Draw
  uint64_t frame_number = 0;
  zt_program_t *program = nullptr;
  std::string command_line;
  bool exit_now = false;  // start-up decided the process ends with exit_code
  int exit_code = 0;
};
RunState &State();

bool PreInitialize();
bool Initialize();
void RunFrame();
void Shutdown();

// The whole process after the platform set-up: what the entry point runs.
// Returns the exit code.
int RunEngine(const std::string &command_line);

// Hands one event through the engine's filter to the program's OnEvent now;
// the program's answer, 0 when it never saw the event.
int DeliverEventNow(zt_event_t *event);

void SignalShutdown();
bool IsShutdownSignalled();
int64_t Milliseconds();  // since pre-initialisation
int64_t Nanoseconds();

// Seams for tests that drive the spine in process.
using ProgramLoader = zt_program_t *(*)();
void SetProgramLoader(ProgramLoader loader);  // null: the program library
using ConfigurationReader = void (*)();
void SetConfigurationReader(ConfigurationReader reader);  // null: prog.xml and developer.xml
struct ShutdownWait {
  int interval_ms = 200;
  int max_polls = 60;
};
ShutdownWait &ShutdownWaitSettings();

}  // namespace ZTCore

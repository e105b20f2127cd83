#include "main/services.h"

#include <mutex>
#include <set>
#include <vector>

#include "diagnostics/log.h"
#include "diagnostics/popup.h"
#include "filesystem/file_system.h"
#include "filesystem/log_file.h"
#include "main/data_files.h"
#include "main/program_config.h"

namespace ZTServices {
namespace {

std::mutex g_notice_mutex;
std::set<std::string> g_noticed;
std::vector<std::string> g_unsaid;  // noticed before the log was open

}  // namespace

// Says once per run that a service is not part of this build yet.
void NotYet(const char *service) {
  {
    std::lock_guard<std::mutex> lock(g_notice_mutex);
    if (!g_noticed.insert(service).second) return;
    if (!ZTLog::IsOpen()) {
      g_unsaid.push_back(service);
      return;
    }
  }
  ZTLog::Log(ZT_LOG_SYSTEM, "%s: not available yet.", service);
}

void SayEarlyNotices() {
  std::vector<std::string> unsaid;
  {
    std::lock_guard<std::mutex> lock(g_notice_mutex);
    unsaid.swap(g_unsaid);
  }
  for (const std::string &service : unsaid) ZTLog::Log(ZT_LOG_SYSTEM, "%s: not available yet.", service.c_str());
}

void ResetNotices() {
  std::lock_guard<std::mutex> lock(g_notice_mutex);
  g_noticed.clear();
  g_unsaid.clear();
}

void InstallCrashHandlers() { NotYet("Crash handling"); }
void RemoveCrashHandlers() {}
void GatherSystemInformation() { NotYet("System information"); }
Status InitializeFileSystems() {
  const bool bases = ZTFileSystem::InitializeBaseDirectories();
  if (!ZTFileSystem::CreateFileSystems()) {
    ZTPopup::RequestPopup(ZT_LOG_ERROR, ZT_POPUP_BUTTONS_DEFAULT,
                          "File System: failed to initialize individual file systems.", false);
    return Status::Failed;
  }
  ZTLog::SetFileSink(ZTFileSystem::LogFileSink());
  ZTCore::ConnectDataToFileSystem();
  return bases ? Status::Ok : Status::Failed;
}
Status ReadProgramConfiguration() {
  return ZTCore::ReadProgramConfiguration() ? Status::Ok : Status::Failed;
}
void CreateRendererObject() { NotYet("Renderer implementation"); }
void AddPackages() {
  ZTCore::AddConfiguredPackages();
  NotYet("Extension modules");
}
void PrepareDisplayMode() { NotYet("Display modes"); }
Status CreateEngineWindow() {
  NotYet("Window");
  return Status::NotAvailable;
}
Status InitializeGraphics() {
  NotYet("Graphics");
  return Status::NotAvailable;
}
void InitializeInput() { NotYet("Input"); }
void InitializeSound() { NotYet("Sound"); }

bool PresentWaitsForVsync() { return false; }
bool RendererUsable() { return true; }
void FrameBeginServices(float) {}
void StackDepths(int depths[4]) {
  for (int i = 0; i < 4; ++i) depths[i] = 0;
}
void FrameEndServices() {}
void ApplyPendingDisplayChanges() {}
void ShutdownServices() {}

std::string SystemLine(const char *) { return "Unknown"; }

}  // namespace ZTServices

#include "main/root_table.h"

#include <cstdlib>
#include <ctime>
#include <random>

#include "diagnostics/log.h"
#include "diagnostics/popup.h"
#include "main/config.h"
#include "main/engine.h"
#include "main/event_queue.h"
#include "main/platform.h"
#include "threading/threading_api.h"

namespace ZTCore {
namespace {

void *Allocate(size_t size) {
  void *p = malloc(size ? size : 1);
  if (!p) ZTLog::Log(2, "Failed to allocate %u bytes of memory.", unsigned(size));
  return p;
}

void Free(void *pointer) { free(pointer); }

uint64_t GetRandom64() {
  uint64_t value;
  if (ZTPlatform::SystemRandom(&value, sizeof value)) return value;
  static std::mt19937_64 fallback{std::random_device{}()};
  return fallback();
}

int GetMilliseconds() { return int(Milliseconds()); }
int64_t GetNanoseconds() { return Nanoseconds(); }
int64_t GetTimestamp() { return int64_t(time(nullptr)); }
int IsDeveloperMode() { return ZTLog::IsDeveloperMode(); }
int ApiIsShutdownSignalled() { return IsShutdownSignalled(); }
int ApiIsFeatureEnabled(const char *name) { return IsFeatureEnabled(name); }

zt_api_t BuildTable() {
  zt_api_t t{};
  t.Allocate = Allocate;
  t.Free = Free;
  t.GetRandom64 = GetRandom64;
  t.GetMilliseconds = GetMilliseconds;
  t.GetNanoseconds = GetNanoseconds;
  t.GetTimestamp = GetTimestamp;
  t.IsDeveloperMode = IsDeveloperMode;
  t.IsShutdownSignalled = ApiIsShutdownSignalled;
  t.ShowErrorPopup = ZTPopup::ShowErrorPopup;
  t.Log = ZTLog::Log;
  t.Print = ZTLog::Print;
  t.IsFeatureEnabled = ApiIsFeatureEnabled;
  t.PostEvent = PostEvent;
  t.InitEvent = InitEvent;
  t.SignalShutdown = SignalShutdown;
  t.threading = ZTThreading::ThreadingApi();
  return t;
}

}  // namespace

const zt_api_t *RootTable() {
  static const zt_api_t table = BuildTable();
  return &table;
}

}  // namespace ZTCore

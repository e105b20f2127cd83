/*
 * Builds the engine's two built-in service modules and hands each out as a lazily created
 * singleton. Each module creates a service implementation in Initialize only when its feature is
 * enabled, returns it from GetImplementation by service kind, and drops it in Shutdown.
 * DestroyBuiltinModules deletes both singletons, and a later accessor call creates a fresh one.
 */
#include "services/builtin_modules.h"

#include <cstring>
#include <memory>

#include "services/local_leaderboards.h"
#include "services/simulated_services.h"

namespace ZTOnline {
namespace {

// False when there is no API or it lacks IsFeatureEnabled, so a missing engine reads as every
// feature being off.
bool Feature(const zt_api_t *zt, const char *name) { return zt && zt->IsFeatureEnabled && zt->IsFeatureEnabled(name); }

// Shared no-op defaults: interface version 2, never asks to pause, and has nothing to update per
// frame.
class BuiltinModule : public ExtensionModule {
 public:
  void Destroy(unsigned) override {}
  uint32_t GetInterfaceVersion() override { return 2; }
  uint32_t GetEngineVersion() override { return ZT_VERSION; }
  bool MustPause() override { return false; }
  void Update(float) override {}
};

class ExtensionModuleLocalFallbacks final : public BuiltinModule {
 public:
  const char *GetName() override { return "Local Fallbacks"; }
  // Repeated calls keep an existing implementation. With LOCAL_LEADERBOARDS off it still returns
  // true, and GetImplementation then gives null.
  bool Initialize(const zt_api_t *zt) override {
    if (Feature(zt, "LOCAL_LEADERBOARDS") && !leaderboards_)
      leaderboards_ = std::make_unique<LocalLeaderboardsImplementation>();
    return true;
  }
  void Shutdown() override { leaderboards_.reset(); }
  const char *Call(const char *, const char *) override { return nullptr; }
  BaseImplementation *GetImplementation(int kind) override {
    return kind == ZT_SERVICE_LEADERBOARDS ? leaderboards_.get() : nullptr;
  }

 private:
  std::unique_ptr<LocalLeaderboardsImplementation> leaderboards_;
};

class ExtensionModuleSimulated final : public BuiltinModule {
 public:
  const char *GetName() override { return "Simulation"; }
  // Each service is created independently under its own feature, so any subset of the three can
  // exist.
  bool Initialize(const zt_api_t *zt) override {
    if (Feature(zt, "SIMULATED_CLOUD") && !cloud_) cloud_ = std::make_unique<SimulatedCloudImplementation>();
    if (Feature(zt, "SIMULATED_LEADERBOARDS") && !leaderboards_)
      leaderboards_ = std::make_unique<SimulatedLeaderboardsImplementation>();
    if (Feature(zt, "SIMULATED_SOCIAL") && !social_) social_ = std::make_unique<SimulatedSocialImplementation>();
    return true;
  }
  void Shutdown() override {
    cloud_.reset();
    leaderboards_.reset();
    social_.reset();
  }
  // Answers GetPlayerOnlineID only while simulated leaderboards exist; every other name, and a
  // null name, gives null.
  const char *Call(const char *name, const char *) override {
    if (leaderboards_ && name && strcmp(name, "GetPlayerOnlineID") == 0) return "SimulatedPlayer";
    return nullptr;
  }
  BaseImplementation *GetImplementation(int kind) override {
    switch (kind) {
      case ZT_SERVICE_CLOUD: return cloud_.get();
      case ZT_SERVICE_LEADERBOARDS: return leaderboards_.get();
      case ZT_SERVICE_SOCIAL: return social_.get();
      default: return nullptr;
    }
  }

 private:
  std::unique_ptr<SimulatedCloudImplementation> cloud_;
  std::unique_ptr<SimulatedLeaderboardsImplementation> leaderboards_;
  std::unique_ptr<SimulatedSocialImplementation> social_;
};

// Owners of the singletons; only DestroyBuiltinModules resets them.
std::unique_ptr<ExtensionModuleLocalFallbacks> g_local;
std::unique_ptr<ExtensionModuleSimulated> g_simulated;

}  // namespace

ExtensionModule *LocalFallbacksModule() {
  if (!g_local) g_local = std::make_unique<ExtensionModuleLocalFallbacks>();
  return g_local.get();
}

ExtensionModule *SimulatedModule() {
  if (!g_simulated) g_simulated = std::make_unique<ExtensionModuleSimulated>();
  return g_simulated.get();
}

void DestroyBuiltinModules() {
  g_local.reset();
  g_simulated.reset();
}

}  // namespace ZTOnline

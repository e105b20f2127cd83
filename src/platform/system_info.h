// Facts about the machine, gathered once at pre-initialisation: memory,
// desktop size, processor, graphics adapter, operating system and a device
// identifier. The graphics adapter's name is replaced by the renderer's
// description once graphics are up.
//
// Usage:
//   ZTSystemInfo::GatherSystemInfo();        // pre-initialisation
//   ZTSystemInfo::SetGpuName(description);   // the renderer, after it starts
//   ZTSystemInfo::Current(), SystemInfoText(), Line("CPU")
// - Missing CPU and GPU names read "Unknown"; memory 0 reads "Unknown".
// - Without a network adapter the device identifier is "TIME<seconds>x<random>".
// Underneath: GlobalMemoryStatusEx, GetSystemMetrics, cpuid, EnumDisplayDevices,
// RtlGetVersion and NetBIOS (system_info_win32.cpp); host builds leave
// everything unknown (system_info_posix.cpp).
// Threads: gather and SetGpuName on the main thread; the readers on any.
#pragma once
#include <cstdint>
#include <string>

namespace ZTSystemInfo {

struct SystemInfo {
  uint64_t memory_bytes = 0;  // 0: unknown
  int desktop_width = 0;
  int desktop_height = 0;
  std::string cpu;        // at most 48 characters
  std::string gpu;        // at most 127
  std::string os;         // at most 255
  std::string unique_id;  // at most 255; empty until first asked for
};

void GatherSystemInfo();
// The device identifier, asked of the port on the first "UniqueId" request:
// NetBIOS loads a stack of network libraries that start-up need not wait for.
std::string GatherDeviceId();
// The seam the renderer fills with its adapter description.
void SetGpuName(const char *description);
SystemInfo Current();
// "CPU: %s\nGPU: %s\nMemory: %llu GB|Unknown\nOS: %s"; the pointer stays
// valid, its text changes when the information does.
const char *SystemInfoText();
// One value for the log and the platform calls: "CPU", "GPU", "OS",
// "Memory" ("%llu GB (%llu bytes)" or "Unknown"), "UniqueId".
std::string Line(const char *what);

// Portable pieces, tested on the host.
// The cpuid brand string without surrounding spaces, tabs, CR and LF.
std::string TrimBrand(const char *brand, size_t length);
// Whole gigabytes, rounded up; 0 for 0 bytes.
uint64_t GigabytesRoundedUp(uint64_t bytes);
std::string BuildSystemInfoText(const SystemInfo &info);
std::string AdapterDeviceId(unsigned adapter_number, const uint8_t address[6]);
std::string TimeDeviceId(uint64_t seconds, unsigned random);
// The system part (what the port gathers) is stored with this.
void StoreGathered(const SystemInfo &info);

}  // namespace ZTSystemInfo

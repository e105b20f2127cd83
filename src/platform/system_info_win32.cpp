// Gathering the system information on Win32.
#include <windows.h>
// Needs windows.h first.
#include <cpuid.h>
#include <nb30.h>

#include <cstring>
#include <ctime>
#include <random>

#include "platform/system_info.h"
#include "threading/unicode_win32.h"

namespace ZTSystemInfo {
namespace {

using RtlGetVersionFn = LONG(WINAPI *)(OSVERSIONINFOW *);
using NetbiosFn = UCHAR(WINAPI *)(PNCB);

// Reads the processor's brand string through the extended CPUID leaves; an empty string means the
// processor offers no brand leaves.
std::string ProcessorBrand() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  // The brand needs leaves 0x80000002 to 0x80000004, so it gives up when the highest extended leaf
  // is 0x80000003 or lower.
  if (!__get_cpuid(0x80000000u, &a, &b, &c, &d) || a <= 0x80000003u) return "";
  // Three leaves of four 32-bit registers give 48 bytes; the 49th stays zero so the text is always
  // terminated.
  char brand[49] = {};
  for (unsigned leaf = 0; leaf < 3; ++leaf) {
    unsigned r[4] = {};
    __get_cpuid(0x80000002u + leaf, &r[0], &r[1], &r[2], &r[3]);
    memcpy(brand + leaf * 16, r, 16);
  }
  return TrimBrand(brand, 48);
}

// Walks the display adapters in order until the enumeration fails, and returns the description of
// the one flagged primary, or "" if none is.
std::string PrimaryDisplayName() {
  DISPLAY_DEVICEW device;
  for (DWORD i = 0;; ++i) {
    // The structure is cleared for each index, so cb must be set again before every call.
    memset(&device, 0, sizeof device);
    device.cb = sizeof device;
    if (!EnumDisplayDevicesW(nullptr, i, &device, 0)) return "";
    if (device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) {
      device.DeviceString[127] = 0;
      return ZTUnicode::Narrow(device.DeviceString);
    }
  }
}

// GetVersionEx answers as an old Windows without a manifest; the kernel's
// own query tells the truth.
std::string OperatingSystem() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto query = ntdll
                   ? reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void *>(GetProcAddress(ntdll, "RtlGetVersion")))
                   : nullptr;
  OSVERSIONINFOW version;
  memset(&version, 0, sizeof version);
  version.dwOSVersionInfoSize = sizeof version;
  // RtlGetVersion returns a zero status on success; any other status gives "".
  if (!query || query(&version) != 0) return "";
  char text[64];
  snprintf(text, sizeof text, "Windows %lu.%lu.%lu", version.dwMajorVersion, version.dwMinorVersion,
           version.dwBuildNumber);
  return text;
}

// The first NetBIOS adapter that answers: its number and hardware address.
std::string NetworkDeviceId() {
  // Every path past this point ends at the FreeLibrary below, after the last Netbios call.
  HMODULE netapi = LoadLibraryW(L"netapi32.dll");
  if (!netapi) return "";
  auto netbios = reinterpret_cast<NetbiosFn>(reinterpret_cast<void *>(GetProcAddress(netapi, "Netbios")));
  std::string id;
  LANA_ENUM adapters;
  NCB ncb;
  memset(&adapters, 0, sizeof adapters);
  memset(&ncb, 0, sizeof ncb);
  ncb.ncb_command = NCBENUM;
  ncb.ncb_buffer = reinterpret_cast<PUCHAR>(&adapters);
  ncb.ncb_length = sizeof adapters;
  if (netbios && netbios(&ncb) == NRC_GOODRET) {
    // MAX_LANA bounds a bad count, and the loop stops at the first adapter that yields an id.
    for (int i = 0; i < adapters.length && i < MAX_LANA && id.empty(); ++i) {
      const UCHAR lana = adapters.lana[i];
      memset(&ncb, 0, sizeof ncb);
      // Each adapter is reset before its status is asked for; one that refuses the reset is
      // skipped.
      ncb.ncb_command = NCBRESET;
      ncb.ncb_lana_num = lana;
      if (netbios(&ncb) != NRC_GOODRET) continue;
      struct {
        ADAPTER_STATUS status;
        NAME_BUFFER names[30];
      } answer;
      memset(&answer, 0, sizeof answer);
      memset(&ncb, 0, sizeof ncb);
      ncb.ncb_command = NCBASTAT;
      ncb.ncb_lana_num = lana;
      // A callname of "*" padded with spaces to NCBNAMSZ asks for the local adapter's own status.
      memset(ncb.ncb_callname, ' ', NCBNAMSZ);
      ncb.ncb_callname[0] = '*';
      ncb.ncb_buffer = reinterpret_cast<PUCHAR>(&answer);
      ncb.ncb_length = sizeof answer;
      if (netbios(&ncb) == NRC_GOODRET) id = AdapterDeviceId(lana, answer.status.adapter_address);
    }
  }
  FreeLibrary(netapi);
  return id;
}

}  // namespace

void GatherSystemInfo() {
  SystemInfo info;
  MEMORYSTATUSEX memory;
  memset(&memory, 0, sizeof memory);
  memory.dwLength = sizeof memory;
  // If the query fails, memory_bytes keeps its default.
  if (GlobalMemoryStatusEx(&memory)) info.memory_bytes = memory.ullTotalPhys;
  info.desktop_width = GetSystemMetrics(SM_CXSCREEN);
  info.desktop_height = GetSystemMetrics(SM_CYSCREEN);
  info.cpu = ProcessorBrand();
  info.gpu = PrimaryDisplayName();
  info.os = OperatingSystem();
  StoreGathered(info);
}

std::string GatherDeviceId() {
  std::string id = NetworkDeviceId();
  // An id of two characters or fewer, empty included, counts as none; the fallback builds one from
  // the current time in seconds and a random-device draw.
  if (id.size() <= 2) {
    std::random_device random;
    id = TimeDeviceId(uint64_t(time(nullptr)), random());
  }
  return id;
}

}  // namespace ZTSystemInfo

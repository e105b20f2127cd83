/*
 * Holds the one shared SystemInfo behind a mutex, with a text summary rebuilt whenever it changes.
 * StoreGathered and SetGpuName write under the lock and rebuild the text; Current copies the
 * record out; Line picks one field by name and fetches the device identifier only on its first
 * request. The formatting helpers keep no state.
 */
#include "platform/system_info.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace ZTSystemInfo {
namespace {

std::mutex g_mutex;
SystemInfo g_info;
// A fixed buffer, so SystemInfoText's pointer never changes; it starts with the all-unknown text.
char g_text[1024] = "CPU: Unknown\nGPU: Unknown\nMemory: Unknown\nOS: Unknown";

const std::string &OrUnknown(const std::string &text) {
  static const std::string unknown = "Unknown";
  return text.empty() ? unknown : text;
}

// Holding g_mutex.
void RebuildText() {
  const std::string text = BuildSystemInfoText(g_info);
  // snprintf cuts the text to 1023 characters and always terminates it.
  snprintf(g_text, sizeof g_text, "%s", text.c_str());
}

}  // namespace

std::string TrimBrand(const char *brand, size_t length) {
  const size_t n = brand ? strnlen(brand, length) : 0;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  size_t begin = 0, end = n;
  while (begin < end && blank(brand[begin])) ++begin;
  while (end > begin && blank(brand[end - 1])) --end;
  // Example: "  name \n" gives "name"; a null brand or one of blanks only gives an empty string.
  return std::string(brand ? brand + begin : "", end - begin);
}

uint64_t GigabytesRoundedUp(uint64_t bytes) {
  const uint64_t gigabyte = uint64_t(1) << 30;
  // Example: 2^30 bytes gives 1; 2^30 + 1 bytes gives 2.
  return bytes / gigabyte + (bytes % gigabyte ? 1 : 0);
}

std::string BuildSystemInfoText(const SystemInfo &info) {
  std::string text = "CPU: " + OrUnknown(info.cpu) + "\nGPU: " + OrUnknown(info.gpu) + "\nMemory: ";
  text += info.memory_bytes ? std::to_string(GigabytesRoundedUp(info.memory_bytes)) + " GB" : "Unknown";
  return text + "\nOS: " + OrUnknown(info.os);
}

std::string AdapterDeviceId(unsigned adapter_number, const uint8_t address[6]) {
  char text[32];
  // The adapter number's low byte and the six address bytes as 14 lowercase hex digits, then a
  // newline.
  snprintf(text, sizeof text, "%02x%02x%02x%02x%02x%02x%02x\n", adapter_number & 0xFF, address[0], address[1],
           address[2], address[3], address[4], address[5]);
  return text;
}

std::string TimeDeviceId(uint64_t seconds, unsigned random) {
  char text[64];
  // Example: 255 seconds and random 10 give "TIMEffxa".
  snprintf(text, sizeof text, "TIME%llxx%x", static_cast<unsigned long long>(seconds), random);
  return text;
}

void StoreGathered(const SystemInfo &info) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Memory that could not be read keeps the value it had.
  const uint64_t memory = info.memory_bytes ? info.memory_bytes : g_info.memory_bytes;
  // Saved before the overwrite, so an identifier already fetched survives a record that has none.
  const std::string known_id = g_info.unique_id;  // gathered on demand, not again
  g_info = info;
  g_info.memory_bytes = memory;
  if (g_info.unique_id.empty()) g_info.unique_id = known_id;
  // Each field is cut to the length the header gives for it.
  if (g_info.cpu.size() > 48) g_info.cpu.resize(48);
  if (g_info.gpu.size() > 127) g_info.gpu.resize(127);
  if (g_info.os.size() > 255) g_info.os.resize(255);
  if (g_info.unique_id.size() > 255) g_info.unique_id.resize(255);
  RebuildText();
}

void SetGpuName(const char *description) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // At most 127 characters are read, so the description need not be terminated within them.
  g_info.gpu = description ? std::string(description, strnlen(description, 127)) : "";
  RebuildText();
}

SystemInfo Current() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_info;
}

const char *SystemInfoText() { return g_text; }

namespace {

// The port's NetBIOS query runs once, on the first request.
std::string DeviceId() {
  static std::once_flag gathered;
  // The gather runs outside g_mutex and only the store takes it; an identifier already stored is
  // kept.
  std::call_once(gathered, [] {
    std::string id = GatherDeviceId();
    if (id.size() > 255) id.resize(255);
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_info.unique_id.empty()) g_info.unique_id = id;
  });
  return Current().unique_id;
}

}  // namespace

std::string Line(const char *what) {
  const SystemInfo info = Current();
  const std::string name = what ? what : "";
  if (name == "CPU") return OrUnknown(info.cpu);
  if (name == "GPU") return OrUnknown(info.gpu);
  if (name == "OS") return OrUnknown(info.os);
  if (name == "UniqueId") return DeviceId();
  if (name == "Memory") {
    // Example: 17179869184 bytes reads "16 GB (17179869184 bytes)".
    if (!info.memory_bytes) return "Unknown";
    return std::to_string(GigabytesRoundedUp(info.memory_bytes)) + " GB (" + std::to_string(info.memory_bytes) +
           " bytes)";
  }
  // Unknown names, and null, read "Unknown".
  return "Unknown";
}

}  // namespace ZTSystemInfo

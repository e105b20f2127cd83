#include "main/root_table.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>

#include "diagnostics/log.h"
#include "diagnostics/popup.h"
#include "filesystem/file_system.h"
#include "filesystem/http_client.h"
#include "main/buffers.h"
#include "main/config.h"
#include "main/engine.h"
#include "main/event_queue.h"
#include "main/platform.h"
#include "main/platform_calls.h"
#include "main/services.h"
#include "threading/threading_api.h"

namespace ZTCore {
namespace {

void *Allocate(size_t size) {
  void *p = malloc(size ? size : 1);
  if (!p) ZTLog::Log(2, "Failed to allocate %u bytes of memory.", unsigned(size));
  return p;
}

void Free(void *pointer) { free(pointer); }

zt_date_time_t ToDateTime(time_t t) {
  struct tm value {};
#ifdef _WIN32
  localtime_s(&value, &t);
#else
  localtime_r(&t, &value);
#endif
  return {value.tm_year + 1900, value.tm_mon + 1, value.tm_mday, value.tm_hour, value.tm_min, value.tm_sec};
}
zt_date_time_t GetLocalDateTime() { return ToDateTime(time(nullptr)); }
zt_date_time_t TimestampToDateTime(int64_t seconds) { return ToDateTime(time_t(seconds)); }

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

const zt_platform_info_t *GetPlatformInfo() {
  static const zt_platform_info_t info = {"WINDOWS", 1, 0, 0, 0};
  return &info;
}

// Operations whose services are not part of this build yet: each says so
// once in the log and answers "nothing".
void RegisterAutocompletion(const char *, const char *) { ZTServices::NotYet("Console autocompletion"); }
const char *GetSystemInfoText() {
  ZTServices::NotYet("System information");
  return "CPU: Unknown\nGPU: Unknown\nMemory: Unknown\nOS: Unknown";
}
float GetAnalogValue(int) {
  ZTServices::NotYet("Input state");
  return 0.0f;
}
int GetKeyState(int) {
  ZTServices::NotYet("Input state");
  return 0;
}
zt_point_t GetMousePosition(int) {
  ZTServices::NotYet("Input state");
  return {0, 0};
}
const char *GetVariantParameter(const char *name) { return RootVariantParameter(name); }
void Reserved17() {}
int ReinitializeWithParameters(const void *) {
  ZTServices::NotYet("Display modes");
  return 0;
}
// A reply's bytes as a buffer for the program: the third field holds the
// length the server announced (the received length when it announced none).
zt_buffer_t *ReplyBuffer(const std::string &bytes, int64_t announced) {
  zt_buffer_t *buffer = CreateBuffer(uint32_t(bytes.size()));
  if (!buffer) return nullptr;
  if (!bytes.empty()) memcpy(buffer->data, bytes.data(), bytes.size());
  buffer->capacity = announced >= 0 && announced <= 0xffffffff ? uint32_t(announced) : uint32_t(bytes.size());
  return buffer;
}

int HttpRequest(int kind, const char *url, const char *content_type, const void *body, uint32_t body_length,
                zt_buffer_t **response, volatile int *cancel_flag) {
  if (response) *response = nullptr;
  ZTFileSystem::Http::Request request;
  request.kind = kind;
  request.url = url;
  request.content_type = content_type;
  request.body = body;
  request.body_length = body_length;
  request.cancel_flag = cancel_flag;
  ZTFileSystem::Http::Reply reply;
  const int code = ZTFileSystem::Http::Perform(request, reply);
  if (reply.has_body && response) *response = ReplyBuffer(reply.body, reply.announced);
  return code;
}

int HttpRequestRaw(int kind, const char *url, const char *header_text, uint32_t header_length, const void *body,
                   uint32_t body_length, zt_buffer_t **header, zt_buffer_t **response_body, volatile int *cancel_flag) {
  if (header) *header = nullptr;
  if (response_body) *response_body = nullptr;
  ZTFileSystem::Http::Request request;
  request.kind = kind;
  request.url = url;
  request.raw = true;
  request.raw_header = header_text;
  request.raw_header_length = header_text ? header_length : 0;
  request.body = body;
  request.body_length = body_length;
  request.cancel_flag = cancel_flag;
  ZTFileSystem::Http::Reply reply;
  const int code = ZTFileSystem::Http::Perform(request, reply);
  if (code > 0 && header) *header = ReplyBuffer(reply.header, -1);
  if (reply.has_body && response_body) *response_body = ReplyBuffer(reply.body, reply.announced);
  return code;
}
void SetCursor(const char *) { ZTServices::NotYet("Cursors"); }
void SetAnalogValue(int, float) { ZTServices::NotYet("Input state"); }
void SetKeyState(int, int) { ZTServices::NotYet("Input state"); }
void SetMousePosition(int, float, float) { ZTServices::NotYet("Input state"); }
void Vibrate(int, int) { CallPlatform("IPHONE_Vibration", ""); }

// A service table that is not built yet: every slot logs once and answers 0.
constexpr int kPlaceholderSlots = 64;
const char *const kPlaceholderNames[] = {"Achievements service", "Audio",          "Cloud storage service",
                                         "File system",          "Graphics",       "Reserved table",
                                         "Leaderboards",         "Notifications service", "Social service",
                                         "Statistics service",   "User-generated content service"};
template <int Table>
intptr_t PlaceholderOperation() {
  ZTServices::NotYet(kPlaceholderNames[Table]);
  return 0;
}
template <int Table>
const void *PlaceholderTable() {
  static void *slots[kPlaceholderSlots];
  for (void *&slot : slots) slot = reinterpret_cast<void *>(&PlaceholderOperation<Table>);
  return slots;
}

zt_api_t BuildTable() {
  zt_api_t t{};
  t.RegisterAutocompletion = RegisterAutocompletion;
  t.CreateBuffer = CreateBuffer;
  t.Allocate = Allocate;
  t.CallPlatform = CallPlatform;
  t.CompressBuffer = CompressBuffer;
  t.FreeBuffer = FreeBuffer;
  t.FreeStringList = FreeStringList;
  t.Free = Free;
  t.GetLocalDateTime = GetLocalDateTime;
  t.GetSystemInfoText = GetSystemInfoText;
  t.TimestampToDateTime = TimestampToDateTime;
  t.GetAnalogValue = GetAnalogValue;
  t.GetKeyState = GetKeyState;
  t.GetMousePosition = GetMousePosition;
  t.GetPlatformInfo = GetPlatformInfo;
  t.GetVariantParameter = GetVariantParameter;
  t.GetRandom64 = GetRandom64;
  t.reserved_17 = Reserved17;
  t.GetMilliseconds = GetMilliseconds;
  t.GetNanoseconds = GetNanoseconds;
  t.GetTimestamp = GetTimestamp;
  t.IsCompressedBuffer = IsCompressedBuffer;
  t.IsDeveloperMode = IsDeveloperMode;
  t.IsShutdownSignalled = ApiIsShutdownSignalled;
  t.ShowErrorPopup = ZTPopup::ShowErrorPopup;
  t.Log = ZTLog::Log;
  t.Print = ZTLog::Print;
  t.IsFeatureEnabled = ApiIsFeatureEnabled;
  t.ReinitializeWithParameters = ReinitializeWithParameters;
  t.PostEvent = PostEvent;
  t.HttpRequest = HttpRequest;
  t.HttpRequestRaw = HttpRequestRaw;
  t.SetCursor = SetCursor;
  t.SetAnalogValue = SetAnalogValue;
  t.SetKeyState = SetKeyState;
  t.SetMousePosition = SetMousePosition;
  t.InitEvent = InitEvent;
  t.SignalShutdown = SignalShutdown;
  t.DecompressBuffer = DecompressBuffer;
  t.Vibrate = Vibrate;

  t.achievements = PlaceholderTable<0>();
  t.audio = PlaceholderTable<1>();
  t.cloud = PlaceholderTable<2>();
  t.file_system = ZTFileSystem::FileSystemApi();
  t.graphics = PlaceholderTable<4>();
  t.reserved_45 = PlaceholderTable<5>();
  t.leaderboards = PlaceholderTable<6>();
  t.notifications = PlaceholderTable<7>();
  t.social = PlaceholderTable<8>();
  t.statistics = PlaceholderTable<9>();
  t.threading = ZTThreading::ThreadingApi();
  t.ugc = PlaceholderTable<10>();
  return t;
}

}  // namespace

const zt_api_t *RootTable() {
  static const zt_api_t table = BuildTable();
  return &table;
}

}  // namespace ZTCore

/*
 * Builds the single function table the program receives. It holds small adapters that reshape
 * engine services to the table's signatures, plus the sub-tables of each service. RootTable
 * creates the table on its first call and returns the same pointer afterwards; the sub-table
 * pointers are taken at that moment. The HTTP adapters run a request through the file system's
 * HTTP client and turn the reply into buffers for the caller. A few slots only log that their
 * service is absent and answer nothing.
 */
#include "main/root_table.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>

#include "audio/audio_api.h"
#include "diagnostics/log.h"
#include "diagnostics/popup.h"
#include "filesystem/file_system.h"
#include "filesystem/http_client.h"
#include "graphics/graphics.h"
#include "main/buffers.h"
#include "main/config.h"
#include "main/engine.h"
#include "main/event_queue.h"
#include "main/placeholder_tables.h"
#include "main/platform.h"
#include "main/platform_calls.h"
#include "main/program_config.h"
#include "main/services.h"
#include "platform/cursors.h"
#include "platform/input_state.h"
#include "platform/system_info.h"
#include "platform/window.h"
#include "services/service_tables.h"
#include "threading/clock.h"
#include "threading/threading_api.h"

namespace ZTCore {
namespace {

void *Allocate(size_t size) {
  // A zero size is raised to 1 so that success never looks like the null that marks failure; a
  // failure is logged, and null is returned.
  void *p = malloc(size ? size : 1);
  if (!p) ZT_LOG(ZT_LOG_ERROR, "Failed to allocate %u bytes of memory.", unsigned(size));
  return p;
}

void Free(void *pointer) { free(pointer); }

zt_date_time_t GetLocalDateTime() { return ZTThreading::LocalDateTimeNow(); }
zt_date_time_t TimestampToDateTime(int64_t seconds) { return ZTThreading::LocalDateTime(seconds); }

uint64_t GetRandom64() {
  uint64_t value;
  // The system source is tried first; only when it fails does the fallback engine answer, seeded
  // once from std::random_device on its first use.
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
  // The platform name and fixed fields are set once, while the screen size is refreshed on every
  // call, so a pointer returned earlier shows the latest size.
  static zt_platform_info_t info = {"WINDOWS", 2, 0, 0, 0};
  const ZTSystemInfo::SystemInfo system = ZTSystemInfo::Current();
  info.screen_width = system.desktop_width;
  info.screen_height = system.desktop_height;
  return &info;
}

// Operations whose services are not part of this build yet: each says so
// once in the log and answers "nothing".
void RegisterAutocompletion(const char *, const char *) { ZTServices::NotYet("Console autocompletion"); }
const char *GetSystemInfoText() { return ZTSystemInfo::SystemInfoText(); }
zt_point_t GetMousePosition(int flag) { return ZTWindow::GetMousePosition(flag); }
void SetMousePosition(int flag, float x, float y) { ZTWindow::SetMousePosition(flag, x, y); }
// Fills a reserved slot of the table and does nothing.
void Reserved17() {}
int ReinitializeWithParameters(const void *) {
  ZTServices::NotYet("Display modes");
  return 0;
}
// A reply's bytes as a buffer for the program: the third field holds the
// length the server announced (the received length when it announced none).
zt_buffer_t *ReplyBuffer(const std::string &bytes, int64_t announced) {
  // If the buffer cannot be created the caller gets null, just as when no body arrived.
  zt_buffer_t *buffer = CreateBuffer(uint32_t(bytes.size()));
  if (!buffer) return nullptr;
  if (!bytes.empty()) memcpy(buffer->data, bytes.data(), bytes.size());
  // 300 bytes received with 1000 announced give capacity 1000; an announced -1, or a value above
  // 32 bits, gives 300.
  buffer->capacity = announced >= 0 && announced <= 0xffffffff ? uint32_t(announced) : uint32_t(bytes.size());
  return buffer;
}

int HttpRequest(int kind, const char *url, const char *content_type, const void *body, uint32_t body_length,
                zt_buffer_t **response, volatile int *cancel_flag) {
  // The output is cleared first so the caller sees null whenever no body arrives or its buffer
  // cannot be made.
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
  // Perform's status is returned unchanged, and the body is wrapped whenever the reply marks one,
  // whatever that status is.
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
  // A null header text sends zero header bytes, whatever length was passed.
  request.raw_header_length = header_text ? header_length : 0;
  request.body = body;
  request.body_length = body_length;
  request.cancel_flag = cancel_flag;
  ZTFileSystem::Http::Reply reply;
  const int code = ZTFileSystem::Http::Perform(request, reply);
  // The received header is wrapped only for a positive status; passing -1 makes its capacity its
  // own received length.
  if (code > 0 && header) *header = ReplyBuffer(reply.header, -1);
  if (reply.has_body && response_body) *response_body = ReplyBuffer(reply.body, reply.announced);
  return code;
}
void SetCursor(const char *name) { ZTCursor::SetCursor(name); }
// Both arguments are ignored; the request goes out as a platform call by a fixed name with an
// empty argument string.
void Vibrate(int, int) { CallPlatform("IPHONE_Vibration", ""); }

using Service = PlaceholderService;

}  // namespace

const zt_api_t *RootTable() {
  // Slots by name: the compiler checks their order against the header, so two
  // slots of one type cannot trade places unnoticed.
  static const zt_api_t table = {
      .RegisterAutocompletion = RegisterAutocompletion,
      .CreateBuffer = CreateBuffer,
      .Allocate = Allocate,
      .CallPlatform = CallPlatform,
      .CompressBuffer = CompressBuffer,
      .FreeBuffer = FreeBuffer,
      .FreeStringList = FreeStringList,
      .Free = Free,
      .GetLocalDateTime = GetLocalDateTime,
      .GetSystemInfoText = GetSystemInfoText,
      .TimestampToDateTime = TimestampToDateTime,
      .GetAnalogValue = ZTInput::GetAnalogValue,
      .GetKeyState = ZTInput::GetKeyState,
      .GetMousePosition = GetMousePosition,
      .GetPlatformInfo = GetPlatformInfo,
      .GetVariantParameter = VariantParameter,
      .GetRandom64 = GetRandom64,
      .reserved_17 = Reserved17,
      .GetMilliseconds = GetMilliseconds,
      .GetNanoseconds = GetNanoseconds,
      .GetTimestamp = GetTimestamp,
      .IsCompressedBuffer = IsCompressedBuffer,
      .IsDeveloperMode = IsDeveloperMode,
      .IsShutdownSignalled = ApiIsShutdownSignalled,
      .ShowErrorPopup = ZTPopup::ShowErrorPopup,
      .Log = ZTLog::Log,
      .Print = ZTLog::Print,
      .IsFeatureEnabled = ApiIsFeatureEnabled,
      .ReinitializeWithParameters = ReinitializeWithParameters,
      .PostEvent = PostEvent,
      .HttpRequest = HttpRequest,
      .HttpRequestRaw = HttpRequestRaw,
      .SetCursor = SetCursor,
      .SetAnalogValue = ZTInput::SetAnalogValue,
      .SetKeyState = ZTInput::SetKeyState,
      .SetMousePosition = SetMousePosition,
      .InitEvent = InitEvent,
      .SignalShutdown = SignalShutdown,
      .DecompressBuffer = DecompressBuffer,
      .Vibrate = Vibrate,

      .achievements = ZTOnline::AchievementsApi(),
      .audio = ZTAudio::AudioApi(),
      .cloud = ZTOnline::CloudApi(),
      .file_system = ZTFileSystem::FileSystemApi(),
      .graphics = ZTGraphics::GraphicsTable(),
      .reserved_45 = PlaceholderTable(Service::Reserved),
      .leaderboards = ZTOnline::LeaderboardsApi(),
      .notifications = ZTOnline::NotificationsApi(),
      .social = ZTOnline::SocialApi(),
      .statistics = ZTOnline::StatisticsApi(),
      .threading = ZTThreading::ThreadingApi(),
      .ugc = ZTOnline::UgcApi(),
  };
  // Every call returns a pointer to the same const table.
  return &table;
}

}  // namespace ZTCore

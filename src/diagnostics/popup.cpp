/*
 * Routes popup requests to the platform message box or a test replacement. RequestPopup logs the
 * text first. It then filters by verbose level, developer mode and the NO_POPUPS feature, drops
 * repeats of default-button texts, and queues other threads' requests in g_pending for
 * ShowPendingPopups on the main thread. ShowPopupNow builds a MessageBoxRequest and shows it at
 * once, or with NON_BLOCKING_POPUPS on a new thread that owns a heap copy. The shown texts and the
 * pending list are shared under the PRINT engine lock.
 */
#include "diagnostics/popup.h"

#include <cstdarg>
#include <cstdio>
#include <set>
#include <vector>

#include "diagnostics/log.h"
#include "diagnostics/platform.h"
#include "diagnostics/settings.h"
#include "threading/named_mutex.h"
#include "threading/thread_registry.h"
#include "threading/threading_api.h"

namespace ZTPopup {
namespace {

struct PendingPopup {
  std::string text;
  int level;
  int buttons;
};

// Both guarded by the "PRINT" engine lock.
std::set<std::string> g_shown_texts;
std::vector<PendingPopup> g_pending;
MessageBoxFunction g_message_box = nullptr;

bool Suppressed() { return ZTDiagnostics::FeatureEnabled("NO_POPUPS"); }

// Answers map to the returned ints as Ok 1, TryAgain 3, Continue 4, Yes 5, No 6, others 0; Cancel
// logs and ends the process with -1.
int MapAnswer(Answer answer) {
  switch (answer) {
    case Answer::Ok: return 1;
    case Answer::Yes: return 5;
    case Answer::No: return 6;
    case Answer::TryAgain: return 3;
    case Answer::Continue: return 4;
    case Answer::Cancel:
      // The frame mutex goes with the process; nothing waits on it past here.
      ZT_LOG(ZT_LOG_SYSTEM, "Popup cancelled: terminating.");
      ExitProcessNow(-1);
      return 0;
    default: return 0;
  }
}

int ShowBox(const MessageBoxRequest &request) {
  // A function set by SetMessageBoxFunction replaces the system box; null falls back to it.
  MessageBoxFunction show = g_message_box ? g_message_box : SystemMessageBox;
  return MapAnswer(show(request));
}

// Runs on its own thread and deletes the request that ShowPopupNow allocated for it.
void PopupThread(void *argument) {
  auto *request = static_cast<MessageBoxRequest *>(argument);
  ShowBox(*request);
  delete request;
}

}  // namespace

int ResolveButtons(int level, int buttons) {
  // A value outside the OK..CANCEL_TRY_CONTINUE range is replaced by a default chosen from the
  // level.
  if (buttons >= ZT_POPUP_BUTTONS_OK && buttons <= ZT_POPUP_BUTTONS_CANCEL_TRY_CONTINUE) return buttons;
  if (level == ZT_LOG_WARNING || level == ZT_LOG_ERROR) return ZT_POPUP_BUTTONS_OK_CANCEL;
  if (level == ZT_LOG_SYSTEM) return ZT_POPUP_BUTTONS_YES_NO_CANCEL;
  return ZT_POPUP_BUTTONS_OK;
}

std::string Caption(int level) {
  const std::string &title = ZTDiagnostics::GetSettings().title;
  std::string caption = title.empty() ? "ZENTA" : title;
  if (level == ZT_LOG_WARNING) caption += " - Warning";
  if (level == ZT_LOG_ERROR || level == ZT_LOG_SYSTEM) caption += " - Error";
  return caption;
}

int ShowPopupNow(int level, int buttons, const char *text) {
  // A suppressed popup reports 4, the value a Continue answer gives.
  if (Suppressed()) return 4;
  const auto &settings = ZTDiagnostics::GetSettings();
  const bool non_blocking = ZTDiagnostics::FeatureEnabled("NON_BLOCKING_POPUPS");
  MessageBoxRequest request{Caption(level),
                            text ? text : "",
                            ResolveButtons(level, buttons),
                            level,
                            non_blocking || !settings.windowed || !settings.window,
                            settings.window};
  if (non_blocking) {
    auto *copy = new MessageBoxRequest(request);
    // If the thread cannot start, the copy is freed and nothing is shown; either way the caller
    // gets 1 without waiting.
    if (!ZTThreading::CreateThread("Popup", PopupThread, copy, 0)) delete copy;
    return 1;
  }
  return ShowBox(request);
}

int RequestPopup(int level, int buttons, const char *text, bool force) {
  const auto &settings = ZTDiagnostics::GetSettings();
  if (level < settings.verbose_level) return 0;
  if (!text) text = "";
  ZT_LOG(level, "[POPUP] %s", text);
  {
    ZTThreading::MutexHold hold(ZTThreading::LOCK_PRINT);
    // Outside developer mode only forced requests get past here.
    if ((!settings.developer_mode && !force) || Suppressed()) return 4;
    if (buttons == ZT_POPUP_BUTTONS_DEFAULT) {
      // The insert fails for a text already shown, which then returns 1 without a box.
      if (!g_shown_texts.insert(text).second) return 1;
    }
    // Worker threads only queue the request and get 4 at once.
    if (!ZTThreading::IsMainThread()) {
      g_pending.push_back({text, level, buttons});
      return 4;
    }
  }
  // Shown after the lock is released, so a blocking box never holds the PRINT lock.
  return ShowPopupNow(level, buttons, text);
}

void ShowPendingPopups() {
  std::vector<PendingPopup> pending;
  {
    ZTThreading::MutexHold hold(ZTThreading::LOCK_PRINT);
    // One short hold takes the whole list; popups queued while these are shown wait for the next
    // call.
    pending.swap(g_pending);
  }
  for (const PendingPopup &popup : pending) ShowPopupNow(popup.level, popup.buttons, popup.text.c_str());
}

int ShowErrorPopup(int level, const char *format, ...) {
  if (!format) return 0;
  char buffer[ZTLog::kFormatBufferSize];
  va_list args;
  va_start(args, format);
  int written;
  {
    ZTThreading::MutexHold hold(ZTThreading::LOCK_PRINT);
    written = vsnprintf(buffer, sizeof buffer, format, args);
  }
  va_end(args);
  if (written < 0) return 0;
  // Formatted under the PRINT lock, then sent as a non-forced request, so it obeys every filter
  // above.
  return RequestPopup(level, 0, buffer, false);
}

void ResetPopups() {
  ZTThreading::MutexHold hold(ZTThreading::LOCK_PRINT);
  g_shown_texts.clear();
  g_pending.clear();
}

int PendingPopupCount() {
  ZTThreading::MutexHold hold(ZTThreading::LOCK_PRINT);
  return int(g_pending.size());
}

void SetMessageBoxFunction(MessageBoxFunction function) { g_message_box = function; }

}  // namespace ZTPopup

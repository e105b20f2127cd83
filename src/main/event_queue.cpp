/*
 * Keeps the program's events in one vector guarded by the RESOURCE_QUEUE lock. PostEvent copies an
 * event in by value. DeliverEvents swaps the whole vector out and passes each event to a callback,
 * then frees the heap texts the event owns. ClearEvents frees and drops whatever is still queued.
 * Texts travel as raw pointers inside the event, so the queue owns them from posting until
 * FreeEventTexts.
 */
#include "main/event_queue.h"

#include <cstdlib>
#include <cstring>

#include "threading/named_mutex.h"

namespace ZTCore {
namespace {

std::vector<zt_event_t> g_queue;  // guarded by "RESOURCE_QUEUE"

}  // namespace

// Zeroing the whole event leaves every pointer slot null, so FreeEventTexts on an event whose
// texts were never set frees only null pointers.
void InitEvent(zt_event_t *event, uint32_t type) {
  if (!event) return;
  memset(event, 0, sizeof *event);
  event->type = type;
}

void PostEvent(const zt_event_t *event) {
  if (!event) return;
  ZTThreading::MutexHold hold(ZTThreading::LOCK_RESOURCE_QUEUE);
  g_queue.push_back(*event);
}

int QueuedEventCount() {
  ZTThreading::MutexHold hold(ZTThreading::LOCK_RESOURCE_QUEUE);
  return int(g_queue.size());
}

// Which pointer slots hold heap texts depends on the type, and other types own nothing and return
// untouched. The leaderboard case reads the event through its own struct layout to reach its three
// texts. Zeroing data afterwards keeps a second call from freeing the same texts again.
void FreeEventTexts(zt_event_t &event) {
  switch (event.type) {
    case ZT_EVENT_CONSOLE_COMMAND: free(event.data.pointers[0]); break;
    case ZT_EVENT_FILE_DROPPED: free(event.data.pointers[1]); break;
    case ZT_EVENT_PLATFORM_MESSAGE:
      free(event.data.pointers[0]);
      free(event.data.pointers[1]);
      break;
    case ZT_EVENT_LEADERBOARD: {
      zt_leaderboard_event_t answer;
      memcpy(&answer, &event, sizeof answer);
      free(answer.category);
      free(answer.scores);
      free(answer.reason);
      break;
    }
    default: return;
  }
  memset(&event.data, 0, sizeof event.data);
}

// The callback's answer is ignored, and a null callback still frees every event's texts. Swapping
// under the lock holds it only briefly, so the callback can post new events without blocking on
// it.
void DeliverEvents(int (*deliver)(zt_event_t *event)) {
  std::vector<zt_event_t> events;
  {
    ZTThreading::MutexHold hold(ZTThreading::LOCK_RESOURCE_QUEUE);
    events.swap(g_queue);
  }
  for (zt_event_t &event : events) {
    if (deliver) deliver(&event);
    FreeEventTexts(event);
  }
}

void PostPlatformMessage(const char *key, const char *value) {
  zt_event_t event;
  InitEvent(&event, ZT_EVENT_PLATFORM_MESSAGE);
  // Null texts become empty copies, so the event always owns two strdup allocations for
  // FreeEventTexts to release.
  event.data.pointers[0] = strdup(key ? key : "");
  event.data.pointers[1] = strdup(value ? value : "");
  PostEvent(&event);
}

void ClearEvents() {
  ZTThreading::MutexHold hold(ZTThreading::LOCK_RESOURCE_QUEUE);
  for (zt_event_t &event : g_queue) FreeEventTexts(event);
  g_queue.clear();
}

}  // namespace ZTCore

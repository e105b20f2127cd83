// The program event queue: posted from any thread, delivered on the main
// thread once per frame in posting order.
#pragma once
#include <vector>

#include "zenta.h"

namespace ZTCore {

void InitEvent(zt_event_t *event, uint32_t type);
void PostEvent(const zt_event_t *event);
int QueuedEventCount();

// Moves the queue out under "RESOURCE_QUEUE" (events posted meanwhile wait
// for the next frame) and hands each event to `deliver`, then frees the
// texts the event owns.
void DeliverEvents(int (*deliver)(zt_event_t *event));
void FreeEventTexts(zt_event_t &event);
void ClearEvents();

// Posts a platform message event (type 63) owning copies of both texts.
void PostPlatformMessage(const char *key, const char *value);

}  // namespace ZTCore

/*
 * Maps cursor names to indices in a fixed table of system cursor names and back, and holds the
 * HIDE_CURSOR feature flag. ChooseCursor takes the flag from its caller, so the same hiding rule
 * applies wherever it is used.
 */
#include <atomic>
#include <cstring>

#include "platform/cursors.h"

namespace ZTCursor {
namespace {

const char *const kNames[kCursorCount] = {"ARROW",
                                          "FINGER_POINT",
                                          "IBEAM",
                                          "WAIT",
                                          "CROSS",
                                          "UPARROW",
                                          "SIZE_DIAGONAL_DOWN",
                                          "SIZE_DIAGONAL_UP",
                                          "SIZE_HORIZONTAL",
                                          "SIZE_VERTICAL",
                                          "SIZE_ALL",
                                          "NO",
                                          "HELP"};
// Atomic, so the flag can be set and read from different threads without a data race.
std::atomic<bool> g_hide_feature{false};

}  // namespace

int ChooseCursor(const char *name, bool hide_feature) {
  // Hiding wins over any name: the feature, a null name and "NULL" all give kHidden.
  if (hide_feature || !name || strcmp(name, "NULL") == 0) return kHidden;
  for (int i = 0; i < kCursorCount; ++i)
    if (strcmp(name, kNames[i]) == 0) return i;
  return 0;  // an unknown name shows the arrow
}

// Negative indices, kHidden included, answer null, as do indices from kCursorCount up.
const char *CursorName(int index) { return index >= 0 && index < kCursorCount ? kNames[index] : nullptr; }

void SetHideCursorFeature(bool on) { g_hide_feature = on; }
bool HideCursorFeature() { return g_hide_feature; }

}  // namespace ZTCursor

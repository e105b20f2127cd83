// Start-up shared by the fuzz targets: the minimal engine with a log that is
// open but records nothing below errors, so reports cost little.
#pragma once
#include "main/minimal_engine.h"

inline void StartFuzzEngine() {
  static bool started = (ZTCore::StartMinimalEngine(2), true);
  (void)started;
}

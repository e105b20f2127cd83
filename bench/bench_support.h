#pragma once
#include "main/minimal_engine.h"

// The minimal engine with an open in-memory log recording from
// `verbose_level` up, as during a run.
inline void StartBenchEngine(int verbose_level) { ZTCore::StartMinimalEngine(verbose_level); }

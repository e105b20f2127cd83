// The least of the engine that library code needs outside a run: unit tests,
// fuzz targets, benchmarks and the command-line tools start it instead of the
// whole start-up.
//
//   ZTCore::StartMinimalEngine(3);  // the log records level 3 and up
//   ... use the data manager, the shader tool, the file systems ...
//   ZTCore::StopMinimalEngine();  // optional for a process that just exits
//
// Starting marks the calling thread as the main thread, creates the engine
// locks and the frame mutex, resets the configuration to its defaults and
// (re)opens a log that keeps its messages in memory: no file, no echo.
// Starting again resets all of that. Threads: main only.
#pragma once
#include <string>

namespace ZTCore {

// verbose_level: the lowest level the log records; features: as if given
// with --features.
void StartMinimalEngine(int verbose_level = 2, bool developer_mode = false, const std::string &features = "");
void StopMinimalEngine();

}  // namespace ZTCore

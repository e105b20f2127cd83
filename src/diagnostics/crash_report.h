// Crash reports: when the process fails, a symbolised stack trace and a
// minidump are handed to the program's crash callback (zt_program_t::OnCrash).
//
// Usage:
//   ZTCrash::LoadDebugHelp();             // entry: dbghelp.dll loads on a thread
//   ZTCrash::InstallCrashHandlers();      // entry: filter, signals, CRT handlers
//   ZTCrash::SetProgramSource(...);       // who holds the crash callback
//   ZTCrash::SetDumpFolder(cache folder); // once the user folders are known
//   ...
//   ZTCrash::RemoveCrashHandlers(); ZTCrash::UnloadDebugHelp();
// - Without a program or without its callback a crash ends the process with
//   exit code 1 and writes nothing.
// - Without dbghelp.dll the callback gets an empty trace and no dump path.
// - Abort (22), interrupt (2), terminate (15), invalid CRT parameters and pure
//   calls become access violations and are reported as general exceptions.
// - Every crash ends the process with exit code 1; a second crash while a
//   report is being written (in the callback, in dbghelp, on another thread)
//   never produces a second report.
// Underneath: the unhandled-exception filter, a vectored handler for stack
// overflows and for program code run inside the window procedure (whose
// exceptions the system may swallow), a reporter thread created at install,
// dbghelp's SymFromAddr/SymGetLineFromAddr64/MiniDumpWriteDump
// (crash_handler_win32.cpp). Host builds install nothing.
// A report waits for the loading thread (bounded) when it has not finished.
// Threads: install, remove, load and unload on the main thread only; the
// setters and the window-procedure marks from any thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "zenta.h"

namespace ZTCrash {

enum CrashKind {
  kGeneralException = 0,
  kInvalidParameter = 1,
  kPureCall = 2,
  kSignalAbort = 3,
  kSignalInterrupt = 4,
  kSignalTerminate = 5,
  kStackOverflow = 6,
};

void LoadDebugHelp();
void UnloadDebugHelp();
void InstallCrashHandlers();
void RemoveCrashHandlers();
// Shutdown must not unload what a report on another thread is using: while
// one is being written this never returns (the reporter ends the process).
void WaitForReportInProgress();

void SetProgramSource(zt_program_t *(*program)());
// The native folder the dump file "dump.dmp" is written to ("" : no dump).
void SetDumpFolder(const std::string &folder);

// Around program code called from inside the window procedure: fatal
// exceptions raised there are reported even where the system would swallow
// them.
void EnterProgramFromWindowProcedure();
void LeaveProgramFromWindowProcedure();

// The installed C runtime handlers, for a test that calls them directly
// (the runtime may not offer a way to provoke them).
void InvalidParameterHandler(const wchar_t *expression, const wchar_t *function, const wchar_t *file, unsigned line,
                             uintptr_t reserved);
void PureCallHandler();

// Portable pieces of the report.
const char *CrashDescription(int kind);
// One trace line "%u. %s:%u %s\n" into `out`; missing texts read "Unknown".
// Returns the length written (0 when it did not fit).
size_t FormatFrame(char *out, size_t size, unsigned index, const char *file, unsigned line, const char *symbol);
// Whether a module (path or base name, any case) goes into the dump with its
// data segments: executables and the program and store modules.
bool ModuleWrittenInFull(const char *path);

}  // namespace ZTCrash

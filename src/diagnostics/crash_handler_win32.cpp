// Crash handling on Win32. Everything here runs after the process failed:
// no heap, no engine locks, static buffers only.
#include <windows.h>
// Needs windows.h first.
#include <dbghelp.h>
#include <signal.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "diagnostics/crash_report.h"
#include "threading/unicode_win32.h"

namespace ZTCrash {
namespace {

using MiniDumpWriteDumpFn = BOOL(WINAPI *)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                           PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION);
using SymCleanupFn = BOOL(WINAPI *)(HANDLE);
using SymFromAddrFn = BOOL(WINAPI *)(HANDLE, DWORD64, PDWORD64, PSYMBOL_INFO);
using SymGetLineFromAddr64Fn = BOOL(WINAPI *)(HANDLE, DWORD64, PDWORD, PIMAGEHLP_LINE64);
using SymInitializeFn = BOOL(WINAPI *)(HANDLE, PCSTR, BOOL);
using SymLoadModuleExWFn = DWORD64(WINAPI *)(HANDLE, HANDLE, PCWSTR, PCWSTR, DWORD64, DWORD, PMODLOAD_DATA, DWORD);
using SymSetOptionsFn = DWORD(WINAPI *)(DWORD);
using InvalidParameterSetter = void *(__cdecl *)(void *);

constexpr DWORD kSymbolOptions = 0x216;  // undecorated, deferred loads, lines, no error boxes
constexpr DWORD kDumpType = 0xD1;        // data segments, memory scan, indirect memory, filtered paths
constexpr int kFirstFrames = 96;         // the crash end of a deep stack...
constexpr int kLastFrames = 32;          // ...and where it started
constexpr int kMaxWalk = 1 << 20;
constexpr int kMaxSymbolModules = 32;  // modules of a trace looked up by name

struct DebugHelp {
  HMODULE module = nullptr;
  MiniDumpWriteDumpFn write_dump = nullptr;
  SymCleanupFn cleanup = nullptr;
  SymFromAddrFn from_address = nullptr;
  SymGetLineFromAddr64Fn line_from_address = nullptr;
  SymInitializeFn initialize = nullptr;
  SymLoadModuleExWFn load_module = nullptr;
  SymSetOptionsFn set_options = nullptr;
  bool symbols = false;
};
// What the report uses: filled from the loader's copy when a report starts.
DebugHelp g_help;
// dbghelp.dll loads on a thread of its own while start-up goes on; the
// loader's result is published by g_help_ready and never touched again.
DebugHelp g_loaded_help;
HANDLE g_help_loader = nullptr;
volatile LONG g_help_ready = 0;
constexpr DWORD kHelpLoadWaitMs = 10000;  // a crash under the loader lock must not wait for ever

zt_program_t *(*g_program)() = nullptr;
wchar_t g_dump_path[MAX_PATH * 2] = {};
wchar_t g_system_folder[MAX_PATH] = {};
size_t g_system_folder_length = 0;

LPTOP_LEVEL_EXCEPTION_FILTER g_previous_filter = nullptr;
void *g_vectored = nullptr;
bool g_installed = false;

// The crash mutex: the id of the thread writing the report (0: none).
volatile LONG g_reporter_thread = 0;
volatile LONG g_in_callback = 0;
// Set while program code runs inside the window procedure: a plain variable,
// readable from the exception handler without thread-local storage.
volatile DWORD g_window_procedure_thread = 0;
// A thread whose access violation was made on purpose from a signal or a
// runtime handler: its report starts at the code that raised it.
volatile DWORD g_converted_thread = 0;

// A stack overflow is reported from this thread, made at install: the
// overflowed thread has no stack left to symbolise on.
HANDLE g_reporter = nullptr;
HANDLE g_wake = nullptr;
volatile LONG g_stopping = 0;
EXCEPTION_RECORD g_overflow_record;
CONTEXT g_overflow_context;
EXCEPTION_POINTERS g_overflow_pointers;
DWORD g_overflow_thread = 0;

char g_trace[kFirstFrames * 400 + kLastFrames * 400 + 64];
alignas(SYMBOL_INFO) char g_symbol_storage[sizeof(SYMBOL_INFO) + 257];
// For a converted fault: the thread as it was where the program called the
// runtime, which the dump then shows as the place of the exception.
CONTEXT g_caller_context;
EXCEPTION_RECORD g_caller_record;
EXCEPTION_POINTERS g_caller_pointers;
bool g_have_caller = false;
DWORD64 g_first[kFirstFrames];
DWORD64 g_last[kLastFrames];
unsigned g_frame_count = 0;
bool g_trace_session = false;
// Modules given to the symbol session, one by one as the trace meets them:
// announcing every module of the process costs seconds under some loaders.
HMODULE g_symbol_modules[kMaxSymbolModules];
int g_symbol_module_count = 0;

[[noreturn]] void EndProcess() {
  TerminateProcess(GetCurrentProcess(), 1);
  for (;;) Sleep(INFINITE);
}

bool IsFatal(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_STACK_OVERFLOW:
    case EXCEPTION_NONCONTINUABLE_EXCEPTION:
    case EXCEPTION_INVALID_DISPOSITION: return true;
    default: return false;
  }
}

HMODULE ModuleOf(DWORD64 address) {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(address), &module);
  return module;
}

bool IsSystemModule(HMODULE module) {
  static wchar_t path[MAX_PATH];
  if (!module || !g_system_folder_length) return false;
  const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
  return n > g_system_folder_length && _wcsnicmp(path, g_system_folder, g_system_folder_length) == 0 &&
         (path[g_system_folder_length] == L'\\' || path[g_system_folder_length] == L'/');
}

bool Readable(DWORD64 address) {
  MEMORY_BASIC_INFORMATION info;
  if (!VirtualQuery(reinterpret_cast<void *>(address), &info, sizeof info)) return false;
  const DWORD readable = PAGE_READONLY | PAGE_READWRITE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE;
  return info.State == MEM_COMMIT && (info.Protect & readable) && !(info.Protect & PAGE_GUARD);
}

DWORD64 FunctionStart(DWORD64 pc) {
  DWORD64 image_base = 0;
  PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(pc, &image_base, nullptr);
  return function ? image_base + function->BeginAddress : 0;
}

[[noreturn]] void RaiseAccessViolation();
void __cdecl OnSignal(int);

// The frames of the handlers that turn a signal or a runtime error into a
// fault: not part of what the program did.
bool IsHandlerFrame(DWORD64 pc) {
  const DWORD64 start = FunctionStart(pc);
  if (!start) return false;
  for (DWORD64 handler :
       {reinterpret_cast<DWORD64>(&RaiseAccessViolation), reinterpret_cast<DWORD64>(&OnSignal),
        reinterpret_cast<DWORD64>(&InvalidParameterHandler), reinterpret_cast<DWORD64>(&PureCallHandler)})
    if (FunctionStart(handler) == start) return true;
  return false;
}

void Remember(DWORD64 pc) {
  if (g_frame_count < unsigned(kFirstFrames))
    g_first[g_frame_count] = pc;
  else
    g_last[(g_frame_count - kFirstFrames) % kLastFrames] = pc;
  ++g_frame_count;
}

// Walks the crashed thread's stack from its context record, so frame 0 is the
// faulting instruction whichever thread writes the report.
void WalkStack(const CONTEXT *start, bool converted) {
  static CONTEXT context;
  context = *start;
  g_frame_count = 0;
  g_have_caller = false;
  // A deliberate fault from a signal or runtime handler: its own frames and
  // the runtime's are left out, the report starts at whoever raised it.
  int skipping = converted ? 1 : 0;  // 1: handler frames, 2: runtime frames
  for (int i = 0; i < kMaxWalk && context.Rip; ++i) {
    const DWORD64 pc = context.Rip, sp = context.Rsp;
    if (skipping == 1 && !IsHandlerFrame(pc)) skipping = 2;
    if (skipping == 2 && !IsSystemModule(ModuleOf(pc))) skipping = 0;
    if (!skipping) {
      if (converted && g_frame_count == 0) {
        g_caller_context = context;
        g_have_caller = true;
      }
      Remember(pc);
    }
    DWORD64 image_base = 0;
    PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(pc, &image_base, nullptr);
    if (function) {
      void *handler_data = nullptr;
      DWORD64 establisher = 0;
      RtlVirtualUnwind(UNW_FLAG_NHANDLER, image_base, pc, function, &context, &handler_data, &establisher, nullptr);
    } else {
      // A leaf function: the return address is on top of the stack.
      if (!Readable(sp)) break;
      context.Rip = *reinterpret_cast<DWORD64 *>(sp);
      context.Rsp = sp + 8;
    }
    if (context.Rsp < sp || (context.Rsp == sp && context.Rip == pc)) break;  // no progress: a broken stack
  }
  // Everything was skipped (an engine abort deep in the runtime): list it all.
  if (converted && g_frame_count == 0) WalkStack(start, false);
}

// "Unknown [module+0xOFFSET]": a report from a machine whose dbghelp found no
// symbols can still be resolved against the build's binaries.
void ModuleOffset(DWORD64 address, char *out, size_t size) {
  static wchar_t path[MAX_PATH];
  HMODULE module = ModuleOf(address);
  if (!module || !GetModuleFileNameW(module, path, MAX_PATH)) {
    snprintf(out, size, "Unknown [0x%llx]", static_cast<unsigned long long>(address));
    return;
  }
  const wchar_t *base = path;
  for (const wchar_t *p = path; *p; ++p)
    if (*p == L'\\' || *p == L'/') base = p + 1;
  char name[MAX_PATH];
  size_t n = 0;
  for (; base[n] && n + 1 < sizeof name; ++n) name[n] = base[n] < 128 ? char(base[n]) : '?';
  name[n] = 0;
  snprintf(out, size, "Unknown [%s+0x%llx]", name,
           static_cast<unsigned long long>(address - reinterpret_cast<DWORD64>(module)));
}

// Whether a frame in this module gets a symbol lookup; the module joins the
// symbol session the first time it is met.
bool WantSymbols(HMODULE module, HANDLE process) {
  if (!module || IsSystemModule(module)) return false;
  if (!g_help.load_module) return true;  // the session already knows every module
  for (int i = 0; i < g_symbol_module_count; ++i)
    if (g_symbol_modules[i] == module) return true;
  if (g_symbol_module_count == kMaxSymbolModules) return false;
  static wchar_t path[MAX_PATH];
  if (!GetModuleFileNameW(module, path, MAX_PATH)) return false;
  g_symbol_modules[g_symbol_module_count++] = module;
  g_help.load_module(process, nullptr, path, nullptr, reinterpret_cast<DWORD64>(module), 0, nullptr, 0);
  return true;
}

void AppendFrame(size_t &used, unsigned index, DWORD64 pc, HANDLE process) {
  // Return addresses point after the call: look up the call itself. Frame 0
  // is the faulting instruction, unless the fault was made on purpose.
  const DWORD64 address = index == 0 && !g_have_caller ? pc : pc - 1;
  const char *symbol = nullptr;
  char unknown[MAX_PATH + 64];
  auto *info = reinterpret_cast<SYMBOL_INFO *>(g_symbol_storage);
  memset(g_symbol_storage, 0, sizeof g_symbol_storage);
  info->SizeOfStruct = sizeof(SYMBOL_INFO);
  info->MaxNameLen = 256;
  DWORD64 displacement = 0;
  // System modules and memory outside any module are named by offset only:
  // their symbols say little about the program, and reading them (a system
  // library may carry megabytes of debug information) is most of the cost.
  const bool look_up = WantSymbols(ModuleOf(pc), process);
  if (look_up && g_help.from_address(process, address, &displacement, info) && info->Name[0]) symbol = info->Name;
  if (!symbol) {
    ModuleOffset(pc, unknown, sizeof unknown);
    symbol = unknown;
  }
  IMAGEHLP_LINE64 line;
  memset(&line, 0, sizeof line);
  line.SizeOfStruct = sizeof line;
  DWORD line_displacement = 0;
  const bool has_line = look_up && g_help.line_from_address(process, address, &line_displacement, &line);
  used += FormatFrame(g_trace + used, sizeof g_trace - used, index, has_line ? line.FileName : nullptr,
                      has_line ? unsigned(line.LineNumber) : 0, symbol);
}

void BuildTrace() {
  g_trace[0] = 0;
  if (!g_help.symbols) return;
  const HANDLE process = GetCurrentProcess();
  // Wine's dbghelp treats a process it may inspect as a live Wine target
  // and then also lists, maps and checksums every host library loaded (the
  // graphics driver's among them), which took seconds. This switch leaves
  // it the Windows modules, which are all a report names; other dbghelps
  // ignore it.
  if (g_help.load_module) SetEnvironmentVariableW(L"DBGHELP_NOLIVE", L"1");
  g_help.set_options(kSymbolOptions);
  // With module loading at hand the session starts empty; without it, it
  // has to announce the whole process.
  g_symbol_module_count = 0;
  if (!g_help.initialize(process, nullptr, g_help.load_module ? FALSE : TRUE)) return;
  g_trace_session = true;
  size_t used = 0;
  const unsigned first = g_frame_count < unsigned(kFirstFrames) ? g_frame_count : unsigned(kFirstFrames);
  for (unsigned i = 0; i < first; ++i) AppendFrame(used, i, g_first[i], process);
  if (g_frame_count > unsigned(kFirstFrames)) {
    const unsigned kept =
        g_frame_count - kFirstFrames < unsigned(kLastFrames) ? g_frame_count - kFirstFrames : unsigned(kLastFrames);
    const unsigned start = g_frame_count - kept;
    if (start > unsigned(kFirstFrames)) {
      const int n = snprintf(g_trace + used, sizeof g_trace - used, "... %u frames left out\n", start - kFirstFrames);
      if (n > 0 && size_t(n) < sizeof g_trace - used) used += size_t(n);
    }
    for (unsigned i = start; i < g_frame_count; ++i)
      AppendFrame(used, i, g_last[(i - kFirstFrames) % kLastFrames], process);
  }
}

// Executables and the program's modules keep their data; other modules lose
// it, and one offered without data is not written at all.
BOOL CALLBACK DumpCallback(PVOID, const PMINIDUMP_CALLBACK_INPUT input, PMINIDUMP_CALLBACK_OUTPUT output) {
  if (!input || !output) return FALSE;
  switch (input->CallbackType) {
    case ModuleCallback: {
      static char name[MAX_PATH];
      size_t n = 0;
      const wchar_t *path = input->Module.FullPath;
      for (; path && path[n] && n + 1 < sizeof name; ++n) name[n] = path[n] < 128 ? char(path[n]) : '?';
      name[n] = 0;
      if (ModuleWrittenInFull(name)) return TRUE;
      if (!(output->ModuleWriteFlags & ModuleWriteDataSeg)) return FALSE;
      output->ModuleWriteFlags &= ~ModuleWriteDataSeg;
      return TRUE;
    }
    case IncludeModuleCallback:
    case IncludeThreadCallback:
    case ThreadCallback:
    case ThreadExCallback: return TRUE;
    default: return FALSE;  // memory and cancel callbacks answer no
  }
}

bool WriteDump(EXCEPTION_POINTERS *info, DWORD thread) {
  if (!g_help.write_dump || !g_dump_path[0]) return false;
  HANDLE file = CreateFileW(g_dump_path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  MINIDUMP_EXCEPTION_INFORMATION exception;
  exception.ThreadId = thread;
  exception.ExceptionPointers = info;
  exception.ClientPointers = FALSE;
  MINIDUMP_CALLBACK_INFORMATION callback;
  callback.CallbackRoutine = DumpCallback;
  callback.CallbackParam = nullptr;
  const BOOL written = g_help.write_dump(GetCurrentProcess(), GetCurrentProcessId(), file, MINIDUMP_TYPE(kDumpType),
                                         info ? &exception : nullptr, nullptr, &callback);
  CloseHandle(file);
  // A half-written dump would pass for this crash's.
  if (!written) DeleteFileW(g_dump_path);
  return written;
}

// Without a callback the report has no reader: one line on standard error
// still says where the process died (plain WriteFile, nothing that locks).
void TellStandardError(EXCEPTION_POINTERS *info, DWORD thread) {
  if (!info || !info->ExceptionRecord) return;
  const EXCEPTION_RECORD &record = *info->ExceptionRecord;
  HMODULE module = nullptr;
  wchar_t module_name[MAX_PATH] = L"?";
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     static_cast<LPCWSTR>(record.ExceptionAddress), &module);
  if (module) GetModuleFileNameW(module, module_name, MAX_PATH);
  char text[MAX_PATH + 128];
  const int length = snprintf(text, sizeof text, "Crash: exception 0x%08lX at %p (%ls + 0x%llx), thread %lu.\n",
                              record.ExceptionCode, record.ExceptionAddress, module_name,
                              static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(record.ExceptionAddress) -
                                                              reinterpret_cast<uintptr_t>(module)),
                              thread);
  DWORD written = 0;
  if (length > 0) WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, DWORD(length), &written, nullptr);
}

// The loader's dbghelp, once it is there; without it the report has no
// trace and no dump.
void TakeDebugHelp() {
  if (!g_help_ready && g_help_loader) WaitForSingleObject(g_help_loader, kHelpLoadWaitMs);
  if (g_help_ready) g_help = g_loaded_help;
}

// Holding the crash mutex: the trace, the dump, the program's callback.
void WriteReport(int kind, EXCEPTION_POINTERS *info, DWORD thread) {
  const LONG self = LONG(GetCurrentThreadId());
  const LONG owner = InterlockedCompareExchange(&g_reporter_thread, self, 0);
  // The report itself crashed (dbghelp, the callback): end at once.
  if (owner == self) EndProcess();
  // Another thread is reporting and will end the process.
  if (owner != 0)
    for (;;) Sleep(INFINITE);
  zt_program_t *program = g_program ? g_program() : nullptr;
  if (!program || !program->OnCrash) {
    TellStandardError(info, thread);
    EndProcess();
  }
  TakeDebugHelp();
  if (info && info->ContextRecord) WalkStack(info->ContextRecord, g_converted_thread == thread);
  if (g_have_caller && info && info->ExceptionRecord) {
    g_caller_record = *info->ExceptionRecord;
    g_caller_record.ExceptionRecord = nullptr;
    g_caller_record.ExceptionAddress = reinterpret_cast<void *>(g_caller_context.Rip);
    g_caller_pointers.ExceptionRecord = &g_caller_record;
    g_caller_pointers.ContextRecord = &g_caller_context;
    info = &g_caller_pointers;
  }
  BuildTrace();
  // The dump gets an empty symbol session of its own: without one it would
  // announce every module itself, and with the trace's it would copy the
  // unwind record of every function of the modules the trace loaded, one
  // small memory block each. Every module is still listed.
  if (g_trace_session) {
    g_help.cleanup(GetCurrentProcess());
    g_trace_session = g_help.load_module && g_help.initialize(GetCurrentProcess(), nullptr, FALSE);
  }
  const bool dumped = WriteDump(info, thread);
  if (g_trace_session) g_help.cleanup(GetCurrentProcess());
  InterlockedExchange(&g_in_callback, 1);
  program->OnCrash(CrashDescription(kind), g_trace, dumped ? "cache://dump.dmp" : "");
  EndProcess();
}

bool HasCallback() {
  zt_program_t *program = g_program ? g_program() : nullptr;
  return program && program->OnCrash;
}

[[noreturn]] void HandleFatal(EXCEPTION_POINTERS *info) {
  const LONG self = LONG(GetCurrentThreadId());
  if (g_reporter_thread == self) EndProcess();
  if (!HasCallback()) {
    TellStandardError(info, GetCurrentThreadId());
    EndProcess();
  }
  if (info && info->ExceptionRecord && info->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW && g_reporter) {
    // Copies, not pointers: the reporter must not depend on this thread's
    // last bytes of stack.
    g_overflow_record = *info->ExceptionRecord;
    g_overflow_record.ExceptionRecord = nullptr;
    g_overflow_context = *info->ContextRecord;
    g_overflow_pointers.ExceptionRecord = &g_overflow_record;
    g_overflow_pointers.ContextRecord = &g_overflow_context;
    g_overflow_thread = GetCurrentThreadId();
    SetEvent(g_wake);
    for (;;) Sleep(INFINITE);  // the reporter ends the process
  }
  WriteReport(kGeneralException, info, GetCurrentThreadId());
  EndProcess();
}

DWORD WINAPI ReporterThread(void *) {
  WaitForSingleObject(g_wake, INFINITE);
  if (g_stopping) return 0;
  WriteReport(kStackOverflow, &g_overflow_pointers, g_overflow_thread);
  EndProcess();
}

LONG WINAPI ExceptionFilter(EXCEPTION_POINTERS *info) { HandleFatal(info); }

LONG WINAPI VectoredHandler(EXCEPTION_POINTERS *info) {
  const DWORD code = info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionCode : 0;
  if (!IsFatal(code)) return EXCEPTION_CONTINUE_SEARCH;
  const DWORD self = GetCurrentThreadId();
  // The program's callback crashed: the report is as complete as it gets.
  if (g_in_callback && DWORD(g_reporter_thread) == self) EndProcess();
  // The filter is never reached after a stack overflow (the dispatcher
  // itself runs out of stack), and exceptions in window procedures may be
  // swallowed by the system: both are reported from here.
  if (code == EXCEPTION_STACK_OVERFLOW || g_window_procedure_thread == self) HandleFatal(info);
  return EXCEPTION_CONTINUE_SEARCH;
}

[[noreturn]] __attribute__((noinline)) void RaiseAccessViolation() {
  g_converted_thread = GetCurrentThreadId();
  volatile int *volatile nowhere = nullptr;
  *nowhere = 0;
  EndProcess();
}

void __cdecl OnSignal(int) { RaiseAccessViolation(); }

}  // namespace

void InvalidParameterHandler(const wchar_t *, const wchar_t *, const wchar_t *, unsigned, uintptr_t) {
  RaiseAccessViolation();
}
void PureCallHandler() { RaiseAccessViolation(); }

namespace {

DWORD WINAPI LoadDebugHelpNow(void *) {
  DebugHelp &help = g_loaded_help;
  help.module = LoadLibraryW(L"dbghelp.dll");
  if (help.module) {
    auto find = [&help](const char *name) { return reinterpret_cast<void *>(GetProcAddress(help.module, name)); };
    help.write_dump = reinterpret_cast<MiniDumpWriteDumpFn>(find("MiniDumpWriteDump"));
    help.cleanup = reinterpret_cast<SymCleanupFn>(find("SymCleanup"));
    help.from_address = reinterpret_cast<SymFromAddrFn>(find("SymFromAddr"));
    help.line_from_address = reinterpret_cast<SymGetLineFromAddr64Fn>(find("SymGetLineFromAddr64"));
    help.initialize = reinterpret_cast<SymInitializeFn>(find("SymInitialize"));
    help.load_module = reinterpret_cast<SymLoadModuleExWFn>(find("SymLoadModuleExW"));
    help.set_options = reinterpret_cast<SymSetOptionsFn>(find("SymSetOptions"));
    help.symbols = help.cleanup && help.from_address && help.line_from_address && help.set_options && help.initialize;
  }
  InterlockedExchange(&g_help_ready, 1);
  return 0;
}

}  // namespace

void LoadDebugHelp() {
  if (g_help_loader || g_help_ready) return;
  // Loaded beside start-up rather than in its way; it is in place long before
  // a crash is likely, and a report waits for it otherwise. Loading at crash
  // time would not do: the heap may be damaged by then.
  g_help_loader = CreateThread(nullptr, 0, LoadDebugHelpNow, nullptr, 0, nullptr);
  if (!g_help_loader) LoadDebugHelpNow(nullptr);
}

void UnloadDebugHelp() {
  if (g_help_loader) {
    WaitForSingleObject(g_help_loader, INFINITE);
    CloseHandle(g_help_loader);
    g_help_loader = nullptr;
  }
  if (g_loaded_help.module) FreeLibrary(g_loaded_help.module);
  g_loaded_help = DebugHelp{};
  g_help = DebugHelp{};
  g_help_ready = 0;
}

void InstallCrashHandlers() {
  if (g_installed) return;
  g_installed = true;
  // Runtime errors (abort's message) go to standard error, not a message box
  // that would hold the process before its signal is raised.
  _set_error_mode(_OUT_TO_STDERR);
  g_system_folder_length = GetSystemDirectoryW(g_system_folder, MAX_PATH);
  if (g_system_folder_length >= MAX_PATH) g_system_folder_length = 0;
  g_stopping = 0;
  g_wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (g_wake) g_reporter = CreateThread(nullptr, 256 * 1024, ReporterThread, nullptr, 0, nullptr);
  g_previous_filter = SetUnhandledExceptionFilter(ExceptionFilter);
  g_vectored = AddVectoredExceptionHandler(1, VectoredHandler);
  signal(SIGABRT, OnSignal);
  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);
  // Not every C runtime has these setters: look them up.
  if (HMODULE runtime = GetModuleHandleW(L"msvcrt.dll")) {
    if (auto set = reinterpret_cast<InvalidParameterSetter>(
            reinterpret_cast<void *>(GetProcAddress(runtime, "_set_invalid_parameter_handler"))))
      set(reinterpret_cast<void *>(&InvalidParameterHandler));
    if (auto set = reinterpret_cast<InvalidParameterSetter>(
            reinterpret_cast<void *>(GetProcAddress(runtime, "_set_purecall_handler"))))
      set(reinterpret_cast<void *>(&PureCallHandler));
  }
}

void WaitForReportInProgress() {
  const LONG owner = g_reporter_thread;
  if (owner != 0 && DWORD(owner) != GetCurrentThreadId())
    for (;;) Sleep(INFINITE);
}

void RemoveCrashHandlers() {
  WaitForReportInProgress();
  if (!g_installed) return;
  g_installed = false;
  signal(SIGABRT, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  if (HMODULE runtime = GetModuleHandleW(L"msvcrt.dll")) {
    if (auto set = reinterpret_cast<InvalidParameterSetter>(
            reinterpret_cast<void *>(GetProcAddress(runtime, "_set_invalid_parameter_handler"))))
      set(nullptr);
    if (auto set = reinterpret_cast<InvalidParameterSetter>(
            reinterpret_cast<void *>(GetProcAddress(runtime, "_set_purecall_handler"))))
      set(nullptr);
  }
  if (g_vectored) RemoveVectoredExceptionHandler(g_vectored);
  g_vectored = nullptr;
  SetUnhandledExceptionFilter(g_previous_filter);
  // The reporter must not keep the process alive.
  InterlockedExchange(&g_stopping, 1);
  if (g_reporter) {
    SetEvent(g_wake);
    WaitForSingleObject(g_reporter, 2000);
    CloseHandle(g_reporter);
  }
  if (g_wake) CloseHandle(g_wake);
  g_reporter = g_wake = nullptr;
}

void SetProgramSource(zt_program_t *(*program)()) { g_program = program; }

void SetDumpFolder(const std::string &folder) {
  g_dump_path[0] = 0;
  if (folder.empty()) return;
  const std::wstring path = ZTUnicode::Widen(folder + "/dump.dmp");
  if (path.size() >= sizeof g_dump_path / sizeof g_dump_path[0]) return;
  memcpy(g_dump_path, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
}

void EnterProgramFromWindowProcedure() { g_window_procedure_thread = GetCurrentThreadId(); }
void LeaveProgramFromWindowProcedure() { g_window_procedure_thread = 0; }

}  // namespace ZTCrash

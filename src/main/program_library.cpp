/*
 * Loads the program's shared library and takes its program record through one of two exported
 * entry points. It checks the record's packed interface version and merges the engine's configured
 * record into it. LoadProgramLibrary fills a ProgramLibrary whose record points either into its
 * own zeroed storage or at memory the library hands back. UnloadProgramLibrary closes the handle
 * and clears both pointers. MergeProgramRecord and ValidateProgramRecord work on that record
 * afterwards. NullProgram supplies a record whose callbacks do next to nothing.
 */
#include "main/program_library.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "diagnostics/log.h"
#include "diagnostics/popup.h"
#include "main/graphics.h"
#include "main/platform.h"

namespace ZTCore {
namespace {

int NullInit() { return 1; }
void NullShutdown() {}
void NullUpdate(float) {}
void NullDraw(float) { ZTServices::ClearScreen(0.0f, 1.0f, 0.0f, 1.0f); }  // a program that draws nothing shows green
int NullOnEvent(zt_event_t *) { return 0; }

// Start of the callback block: MergeProgramRecord treats every byte from Init to the end of
// zt_program_t as callbacks and carries them across unchanged.
constexpr size_t kCallbacksOffset = offsetof(zt_program_t, Init);

}  // namespace

LoadResult LoadProgramLibrary(ProgramLibrary &program, const std::string &folder) {
  // The copy in the given folder is tried first; the bare name in the next line leaves the search
  // to the platform loader's own rules.
  program.library = ZTPlatform::OpenSharedLibrary(folder + "/prog.dll");
  if (!program.library) program.library = ZTPlatform::OpenSharedLibrary("prog.dll");
  if (!program.library) return LoadResult::NotFound;

  // Storage is zeroed before each load so fields the entry point does not write read as zero, and
  // record is reset so a failed load keeps no pointer from an earlier one.
  memset(&program.storage, 0, sizeof program.storage);
  program.record = nullptr;
  if (auto get = reinterpret_cast<zt_get_program_interface_t>(
          ZTPlatform::SharedLibrarySymbol(program.library, "ZT_GetProgramInterface"))) {
    // Only a nonzero answer makes record point at storage; zero leaves it null, and the function
    // then reports CreationFailed.
    if (get(&program.storage, ZT_VERSION)) program.record = &program.storage;
  } else if (auto get_own = reinterpret_cast<zt_get_interface_t>(
                 ZTPlatform::SharedLibrarySymbol(program.library, "ZT_GetInterface"))) {
    // The other entry point hands back the library's own record rather than filling storage; a
    // null return also ends in CreationFailed.
    program.record = get_own();
  } else {
    // Neither entry point is exported, so the library is closed again before reporting.
    UnloadProgramLibrary(program);
    return LoadResult::NoInterface;
  }
  return program.record ? LoadResult::Ok : LoadResult::CreationFailed;
}

void UnloadProgramLibrary(ProgramLibrary &program) {
  // A second call finds a null handle and only clears the pointers.
  if (program.library) ZTPlatform::CloseSharedLibrary(program.library);
  program.library = nullptr;
  program.record = nullptr;
}

bool IsCompatibleVersion(uint32_t version) {
  // Major sits in bits 22 and up, minor in bits 12 to 21 and patch in the low 12 bits, which this
  // check ignores: (1 << 22) | (4 << 12) | 7 reads as 1.4.7 and matches any 1.4 engine.
  return (version >> 22) == ZT_VERSION_MAJOR && ((version >> 12) & 0x3FF) == ZT_VERSION_MINOR;
}

std::string IncompatibleVersionMessage(uint32_t version) {
  char text[512];
  // Unpacks the same fields as IsCompatibleVersion, patch included; snprintf cuts anything past
  // the 512-byte buffer.
  snprintf(text, sizeof text,
           "Program library uses incompatible ZENTA interface (%u.%u.%u instead of %u.%u.%u). This program cannot "
           "run.\n\nUse <app>/tools/update-local-zenta-version.bat to update sources and then rebuild your binaries.",
           version >> 22, (version >> 12) & 0x3FF, version & 0xFFF, unsigned(ZT_VERSION_MAJOR),
           unsigned(ZT_VERSION_MINOR), unsigned(ZT_VERSION_PATCH));
  return text;
}

void MergeProgramRecord(const zt_program_t &configured, zt_program_t &program) {
  // These fields stay the program's own, so they are saved before the wholesale copy and written
  // back after it.
  const uint32_t version = program.version;
  const uint8_t developer_mode = program.developer_mode;
  const int32_t width = program.width, height = program.height;
  unsigned char callbacks[sizeof(zt_program_t) - kCallbacksOffset];
  memcpy(callbacks, reinterpret_cast<const unsigned char *>(&program) + kCallbacksOffset, sizeof callbacks);

  program = configured;
  program.version = version;
  program.developer_mode = developer_mode;
  memcpy(reinterpret_cast<unsigned char *>(&program) + kCallbacksOffset, callbacks, sizeof callbacks);
  // Either configured dimension being zero restores both of the program's: configured 1920x0 over
  // a program at 1280x720 yields 1280x720.
  if (configured.width == 0 || configured.height == 0) {
    program.width = width;
    program.height = height;
  }
}

std::string DeveloperFolderName(const char *developer_name) {
  // Null or empty falls back to a fixed default name.
  return developer_name && *developer_name ? developer_name : "Tallow";
}

std::string ProgramFolderName(const char *user_dir_name) {
  if (!user_dir_name || !*user_dir_name) return "unknown";
  std::string name = user_dir_name;
  // Bytes other than ASCII letters, digits and '-' become '_' one for one: "My Game!" gives
  // "My_Game_", and a multibyte UTF-8 letter gives several underscores.
  for (char &c : name) {
    const bool keep = c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!keep) c = '_';
  }
  return name;
}

void ValidateProgramRecord(const zt_program_t &record) {
  struct Check {
    const char *field;
    const char *message;
  } checks[] = {
      {record.id, "Program doesn't have 'zt_program_t::id' set, set 'prog->id'"},
      {record.title, "Program doesn't have 'zt_program_t::title' set, set 'prog->title'"},
      {record.user_dir_name,
       "Program doesn't have 'zt_program_t::user_dir_name' set, set 'prog->user_dir_name' or 'prog->title'"},
      {record.version_text, "Program doesn't have 'zt_program_t::version' set, set 'prog->version', e.g. to \"1.0.0\""},
      {record.developer_name, "Program doesn't have 'zt_program_t::developer_name' set, set 'prog->developer_name'"},
  };
  // Each field is read at its first character, so each must point at a string; one warning popup
  // is requested per empty field, in the table's order.
  for (const Check &check : checks)
    if (!check.field[0]) ZTPopup::RequestPopup(ZT_LOG_WARNING, ZT_POPUP_BUTTONS_DEFAULT, check.message, false);
}

zt_program_t *NullProgram() {
  static zt_program_t program;
  // One static record, reset on every call: callers get the same pointer each time, and any change
  // made through it is wiped.
  memset(&program, 0, sizeof program);
  program.version = ZT_VERSION;
  program.windowed = 1;
  // Init answers 1, Update and Shutdown do nothing, Draw only clears the screen and OnEvent
  // answers 0.
  program.Init = NullInit;
  program.Shutdown = NullShutdown;
  program.Update = NullUpdate;
  program.Draw = NullDraw;
  program.OnEvent = NullOnEvent;
  return &program;
}

}  // namespace ZTCore

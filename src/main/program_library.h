// Loading prog.dll, checking its interface version and merging the
// configured program record into the program's own.
#pragma once
#include <string>

#include "zenta.h"

namespace ZTCore {

enum class LoadResult { Ok, NotFound, NoInterface, CreationFailed };

struct ProgramLibrary {
  void *library = nullptr;
  zt_program_t *record = nullptr;  // the program's record (ours, or the library's own)
  zt_program_t storage{};          // filled by ZT_GetProgramInterface
};

LoadResult LoadProgramLibrary(ProgramLibrary &program, const std::string &folder);
void UnloadProgramLibrary(ProgramLibrary &program);

bool IsCompatibleVersion(uint32_t version);
std::string IncompatibleVersionMessage(uint32_t version);

// Copies the engine's configured record over the program's, keeping the
// program's version number and callbacks; a zero configured size takes the
// program's.
void MergeProgramRecord(const zt_program_t &configured, zt_program_t &program);

// The folder names under the user data folder.
std::string DeveloperFolderName(const char *developer_name);
std::string ProgramFolderName(const char *user_dir_name);

// Popups for fields the configuration left empty (level 1).
void ValidateProgramRecord(const zt_program_t &record);

zt_program_t *NullProgram();

}  // namespace ZTCore

/*
 * Writes each translated shader type's code into its own file under the output folder, and deletes
 * the files of targets that failed. WriteTranslatedCodeFiles walks the target bits and builds each
 * path from the folder, PrecompiledCodePrefix with "/bin" removed, and the type name. It passes
 * each non-empty code entry to WriteFileAtomically, which writes a ".tmp" sibling and renames it
 * over the real path. Each write is reported in tool.log, and the return value is false if any
 * write failed.
 */
#include "shadertool/translated_code_files.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "shadertool/shader_records.h"
#include "shadertool/shader_targets.h"
#include "shadertool/translation_driver.h"

namespace ShaderTool {

bool WriteFileAtomically(const std::string &path, const std::vector<uint8_t> &code) {
  std::error_code error;
  // The result is not checked here: a folder that cannot be made makes fopen fail, which returns
  // false below.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
  const std::string temporary = path + ".tmp";
  FILE *file = fopen(temporary.c_str(), "wb");
  if (!file) return false;
  // Text entries end in the NUL that StoreText appends, so one final zero byte is dropped;
  // {'a','b',0} writes 2 bytes.
  const size_t length = !code.empty() && code.back() == 0 ? code.size() - 1 : code.size();
  bool ok = fwrite(code.data(), 1, length, file) == length;
  // fclose can fail while flushing buffered data, so it counts too; it is placed first so the file
  // is closed even after a failed fwrite.
  ok = fclose(file) == 0 && ok;
  if (ok) std::filesystem::rename(temporary, path, error);
  if (!ok || error) {
    // This deletes the partly written temporary so that no stray ".tmp" file is left beside the
    // output.
    std::filesystem::remove(temporary, error);
    return false;
  }
  return true;
}

bool WriteTranslatedCodeFiles(ShaderTranslation &tool, const TranslationRequest &request, bool run_ok,
                              const std::string &shader_name, const std::string &out_folder) {
  // A version of 0 is the driver's "not a Shader XML" case: there is nothing to write and nothing
  // failed.
  if (tool.description.version == 0) return true;
  std::string out = out_folder;
  if (!out.empty() && out.back() != '/') out += '/';
  const uint32_t translated = request.targets & tool.description.targets;
  // When the whole run failed, every translated target counts as failed, so its old files are
  // removed below.
  const uint32_t failed = run_ok ? tool.FailedTargets() : translated;
  bool written = true;
  for (uint32_t target = 1; target <= kTargetSPIRV; target <<= 1) {
    if (!(target & translated)) continue;
    std::string prefix = PrecompiledCodePrefix(shader_name, target, request.level);
    const size_t bin = prefix.find("/bin/");
    // erase(bin, 4) drops "/bin" and keeps the next slash: "a/bin/b" becomes "a/b".
    if (bin != std::string::npos) prefix.erase(bin, 4);
    const ShaderCodeSet &code = tool.TargetCode(target);
    for (int type = 0; type < kShaderTypeCount; ++type) {
      const std::string file = out + prefix + ShaderTypeName(ShaderType(type));
      if (failed & target) {
        std::error_code error;
        std::filesystem::remove(file, error);
        continue;
      }
      // A shader type with no code is skipped, and any file already there is left in place.
      if (code.code[type].empty()) continue;
      if (!WriteFileAtomically(file, code.code[type])) {
        tool.log.Writef("Error: could not write to output file '%s'.\n", file.c_str());
        written = false;
      } else {
        tool.log.Writef("Wrote '%s'.\n", file.c_str());
      }
    }
  }
  return written;
}

}  // namespace ShaderTool

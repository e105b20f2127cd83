// The translation driver: one Shader XML through preprocessing, parsing,
// checking and emission for every requested target, with its progress and
// errors in the translation log (last line "\nTranslation SUCCEEDED" or
// "\nTranslation FAILED").
//
// Usage:
//   ShaderTranslation tool;
//   TranslationRequest request;
//   request.targets = kTargetGLSL31;
//   bool ok = tool.TranslateShaderXml("shaders/sprite.xml", request);
//   tool.TargetCode(kTargetGLSL31).code[kVertexShader]   // NUL-terminated text
//   tool.ResetRun();
//
// A source whose preprocessing depends on the target (`_TARGET` and the
// other target definitions) is parsed once per target; any other source is
// parsed once and emitted for all its targets.
//
// Threads: one run at a time; the engine serialises runs with its
// "ShaderTranslator" mutex.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shadertool/parser.h"
#include "shadertool/preprocessor.h"
#include "shadertool/shader_description.h"
#include "shadertool/shader_records.h"
#include "shadertool/translation_log.h"
#include "shadertool/translator.h"

namespace ShaderTool {

class SourceReader;

struct TranslationRequest {
  std::string root_path;                 // removed from the Shader XML path when naming outputs
  std::vector<std::string> definitions;  // extra "NAME=VALUE" definitions
  uint32_t level = 0;
  uint32_t targets = 0;
  uint32_t stored_time = 0;    // newest source time of the last translation; 0 unknown
  bool compile_binary = true;  // false: binary targets yield their text
  bool debug = false;
  bool preprocess_only = false;      // list the definitions
  bool output_preprocessed = false;  // the preprocessed text instead of translated code
  bool description_read = false;     // `description` is already filled
};

class ShaderTranslation {
 public:
  ShaderTranslation();
  ~ShaderTranslation();

  bool TranslateShaderXml(const std::string &path, const TranslationRequest &request);
  // The translator of one target, made on first use and kept.
  Translator *TranslatorFor(uint32_t target);
  // Forgets the run: log, description, queued sources, code.
  void ResetRun();

  // What a run read and made.
  ShaderDescription description;
  TranslationLog log;
  const ShaderCodeSet &TargetCode(uint32_t target) const;
  ShaderCodeSet &Code() { return code_; }  // the code of the last target translated
  const std::string &OutputBaseName() const { return base_name_; }
  uint32_t NewestSourceTime() const { return newest_source_time_; }
  // Every source was up to date, nothing was translated.
  bool AllUpToDate() const { return all_up_to_date_; }
  // Targets for which some source failed in the last run.
  uint32_t FailedTargets() const { return failed_targets_; }

  // Set-up.
  SourceReader *reader = nullptr;  // null: plain files
  std::function<void *(const char *name)> find_bitmap;
  bool up_to_date_checks = false;
  // Developer debugging: every translated code also goes to
  // folder + base name + "." + type through `write_debug_file`.
  std::string debug_output_folder;
  std::function<int(const std::string &path, const std::string &text)> write_debug_file;  // 0 ok, 1 open, 2 write

 private:
  struct QueuedSource {
    ShaderSource *source;
    int index;
    bool done = false, up_to_date = false;
  };
  bool TranslateSource(QueuedSource &queued, const TranslationRequest &request, bool &parse_failed);
  bool TranslateForTarget(QueuedSource &queued, uint32_t target, const TranslationRequest &request, bool &parsed,
                          bool &parse_failed);

  std::unique_ptr<Translator> translators_[9];
  ShaderPreprocessor preprocessor_;
  ShaderProgram program_;
  std::vector<QueuedSource> queue_;
  uint32_t specific_[kShaderTypeCount] = {};
  ShaderCodeSet code_;
  ShaderCodeSet target_code_[9];
  std::string base_name_;
  uint32_t newest_source_time_ = 0;
  bool checks_on_ = false;
  bool all_up_to_date_ = false;
  uint32_t failed_targets_ = 0;
};

}  // namespace ShaderTool

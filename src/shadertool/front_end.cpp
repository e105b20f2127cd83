/*
 * Runs one source through the preprocessor, then parses the preprocessor's output for that source.
 * A failed preprocess stops the run before any parsing.
 */
#include "shadertool/front_end.h"

#include "shadertool/translation_log.h"

namespace ShaderTool {

bool ShaderFrontEnd::Check(const ShaderDescription &description, const ShaderSource &source, uint32_t target,
                           const FrontEndOptions &options, TranslationLog &log) {
  preprocessor_.SetSourceReader(options.reader);
  if (!preprocessor_.Preprocess(description, target, source, options.extra_definitions, options.list_definitions, log))
    return false;
  // Listing definitions ends the run here, with no program parsed.
  if (options.list_definitions) return true;
  return program_.Parse(description, source.type, source.file_name, preprocessor_.Output(), source.first_line, log);
}

}  // namespace ShaderTool

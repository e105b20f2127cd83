/*
 * Runs one Shader XML through reading, target feature checks, source queuing and per-target
 * preprocessing, parsing and translation. TranslateShaderXml drives a run: it checks every target,
 * queues the sources, then hands each source to TranslateSource. TranslateSource loops over that
 * source's targets and calls TranslateForTarget, which preprocesses, parses when needed, and emits
 * code through the target's Translator. Those translators are created lazily by TranslatorFor. The
 * code of each target lands in target_code_, and the latest one in code_. preprocessor_, program_,
 * checks_on_, newest_source_time_ and failed_targets_ are shared by these steps within one run.
 */
#include "shadertool/translation_driver.h"

#include <algorithm>

#include "shadertool/shader_targets.h"
#include "shadertool/shader_xml.h"

namespace ShaderTool {

namespace {

// Maps a single-bit target to its slot 0..8 in translators_ and target_code_; 1u << 3 gives 3,
// while 0, several bits or a higher bit give -1.
int TargetIndex(uint32_t target) {
  for (int i = 0; i < 9; ++i)
    if (target == (1u << i)) return i;
  return -1;
}

void StoreText(std::vector<uint8_t> &entry, const std::string &text) {
  entry.assign(text.begin(), text.end());
  // The NUL lets callers read the entry as a C string; WriteFileAtomically leaves it out of the
  // file.
  entry.push_back(0);
}

}  // namespace

ShaderTranslation::ShaderTranslation() = default;
ShaderTranslation::~ShaderTranslation() = default;

Translator *ShaderTranslation::TranslatorFor(uint32_t target) {
  const int index = TargetIndex(target);
  if (index < 0) return nullptr;
  // A translator is kept across runs once made; if CreateTranslator returns null, the slot stays
  // empty and is tried again on the next call.
  if (!translators_[index]) translators_[index] = CreateTranslator(target);
  return translators_[index].get();
}

const ShaderCodeSet &ShaderTranslation::TargetCode(uint32_t target) const {
  // For an invalid target, callers get a reference to an empty set instead of needing a check.
  static const ShaderCodeSet kEmpty;
  const int index = TargetIndex(target);
  return index < 0 ? kEmpty : target_code_[index];
}

// failed_targets_ and the cached translators are not touched here; TranslateShaderXml zeroes
// failed_targets_ itself.
void ShaderTranslation::ResetRun() {
  log.Clear();
  description = ShaderDescription{};
  queue_.clear();
  for (auto &s : specific_) s = 0;
  code_ = ShaderCodeSet{};
  for (auto &set : target_code_) set = ShaderCodeSet{};
  base_name_.clear();
  newest_source_time_ = 0;
  all_up_to_date_ = false;
}

bool ShaderTranslation::TranslateShaderXml(const std::string &path, const TranslationRequest &request) {
  log.Writef("Translating Shader XML '%s'...\n", path.c_str());
  all_up_to_date_ = false;
  failed_targets_ = 0;
  // Every return that ends a translation goes through finish, so the SUCCEEDED or FAILED line is
  // the last one in the log.
  auto finish = [&](bool ok) {
    log.Write(ok ? "\nTranslation SUCCEEDED\n" : "\nTranslation FAILED\n");
    return ok;
  };
  // With description_read set, the caller has already filled description, and it is used
  // unchanged.
  if (!request.description_read) {
    ShaderXmlOptions options;
    options.reader = reader;
    options.find_bitmap = find_bitmap;
    description = ShaderDescription{};
    if (!ReadShaderXml(path, options, description, log)) return finish(false);
  }
  // A file that is not a Shader XML is skipped and counts as success, not failure.
  if (description.version == 0) {
    log.Write("File is not a Shader XML file.\n\nTranslation SKIPPED\n");
    return true;
  }
  const uint32_t targets = request.targets & description.targets;
  if (!targets) {
    log.Write("No translation targets match the targets specified in the Shader XML.\n\nTranslation SKIPPED\n");
    return true;
  }

  bool ok = true;
  // Every requested target is checked before any translation, so one run reports all unsupported
  // features together.
  for (uint32_t target = 1; target <= kTargetSPIRV; target <<= 1) {
    if (!(target & targets)) continue;
    const TargetFeatures features = FeaturesOf(target);
    const char *name = TargetName(target);
    if (!description.buffers.empty() && !features.buffers) {
      log.Error(Format("target '%s' does not support buffers.", name));
      ok = false;
    }
    if (description.pixel_outputs.size() > 1 && !features.multiple_pixel_outputs) {
      log.Error(Format("target '%s' does not support multiple pixel outputs.", name));
      ok = false;
    }
    if (description.has_ray_tracing_group && !features.ray_tracing) {
      log.Error(Format("target '%s' does not support ray tracing.", name));
      ok = false;
    }
    for (const auto &texture : description.pixel_textures) {
      if (texture.dimension == 1 && !features.textures_3d) {
        log.Error(Format("target '%s' does not support 3D textures.", name));
        ok = false;
        // Breaking after the first match gives at most one such error per target.
        break;
      }
    }
    for (const auto &texture : description.pixel_textures) {
      if (texture.array && !features.texture_arrays) {
        log.Error(Format("target '%s' does not support texture arrays.", name));
        ok = false;
        break;
      }
    }
  }
  if (!ok) return finish(false);

  queue_.clear();
  for (auto &s : specific_) s = 0;
  uint32_t vertex_targets = 0, pixel_targets = 0;
  // Each source that matches some target adds to the vertex and pixel masks and to specific_, even
  // if its code is empty; only sources with code are queued.
  for (size_t i = 0; i < description.sources.size(); ++i) {
    ShaderSource &source = description.sources[i];
    if (!(source.targets & targets)) continue;
    if (source.type == kVertexShader) vertex_targets |= source.targets & targets;
    if (source.type == kPixelShader) pixel_targets |= source.targets & targets;
    // specific_[type] marks targets that have their own source of that type, so TranslateSource
    // skips a kTargetAll source of the same type for them.
    if (source.targets != kTargetAll) specific_[source.type] |= source.targets;
    if (source.code.empty()) continue;
    // The stored pointer points into description.sources, which must not be resized while queue_
    // is in use; the index is 1-based for the log.
    queue_.push_back(QueuedSource{&source, int(i + 1)});
  }
  // The masks differ when some target has a vertex source but no pixel source, or the reverse; for
  // example, vertex for two targets and pixel for one.
  if ((description.shader_types & 3) && vertex_targets != pixel_targets) {
    log.Error("some targets do not have both vertex and pixel shader source specified.");
    return finish(false);
  }

  // The base name of the outputs: the path without the root and without
  // its extension.
  base_name_ = path;
  // The root is removed only when the path starts with it: with root "data/",
  // "data/shaders/sprite.xml" ends up as "shaders/sprite".
  if (!request.root_path.empty() && base_name_.compare(0, request.root_path.size(), request.root_path) == 0)
    base_name_.erase(0, request.root_path.size());
  const size_t slash = base_name_.rfind('/');
  const size_t dot = base_name_.rfind('.');
  // Only a dot after the last slash starts an extension, so "a.b/c" is kept whole.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base_name_.resize(dot);

  // checks_on_ holds this run's setting; it may be switched off below for the second pass.
  checks_on_ = up_to_date_checks;
  newest_source_time_ = 0;
  int skipped = 0;
  for (QueuedSource &queued : queue_) {
    bool parse_failed = false;
    if (!TranslateSource(queued, request, parse_failed)) ok = false;
    if (queued.up_to_date) ++skipped;
  }
  // For example, with 3 sources of which 2 were skipped, those 2 are translated again with checks
  // off so that all 3 come from the same run.
  if (checks_on_ && skipped > 0 && skipped < int(queue_.size())) {
    // The sources of a shader are translated together.
    log.Write("Changes or target dependent code was detected, translating up-to-date shader sources...\n");
    checks_on_ = false;
    for (QueuedSource &queued : queue_) {
      if (!queued.up_to_date) continue;
      queued.up_to_date = false;
      queued.done = false;
      bool parse_failed = false;
      if (!TranslateSource(queued, request, parse_failed)) ok = false;
    }
  }
  // skipped counts only the first pass; an empty queue never counts as up to date.
  all_up_to_date_ = !queue_.empty() && skipped == int(queue_.size());
  return finish(ok);
}

bool ShaderTranslation::TranslateSource(QueuedSource &queued, const TranslationRequest &request, bool &parse_failed) {
  const ShaderSource &source = *queued.source;
  log.Writef("Translating %s shader code of shader source %i...\n", ShaderTypeName(source.type), queued.index);
  bool ok = true, parsed = false;
  for (uint32_t target = 1; target <= kTargetSPIRV; target <<= 1) {
    // A target is tried only if the source, the request and the description all include it.
    if (!(target & source.targets & request.targets & description.targets)) continue;
    // A source written for all targets gives way to a source of the same type made for this
    // particular target.
    if (source.targets == kTargetAll && (specific_[source.type] & target)) continue;
    if (!TranslateForTarget(queued, target, request, parsed, parse_failed)) {
      ok = false;
      failed_targets_ |= target;
    }
    // Being up to date does not depend on the target, so the remaining targets are skipped as
    // well.
    if (queued.up_to_date) break;
    if (parse_failed) {
      log.Write("parsing the source failed, skipping rest of the targets...\n");
      // A parse failure that does not depend on the target would repeat for every target, so all
      // the source's requested targets are marked failed at once.
      failed_targets_ |= source.targets & request.targets;
      break;
    }
  }
  queued.done = true;
  return ok;
}

bool ShaderTranslation::TranslateForTarget(QueuedSource &queued, uint32_t target, const TranslationRequest &request,
                                           bool &parsed, bool &parse_failed) {
  const ShaderSource &source = *queued.source;
  const char *target_name = TargetName(target);
  log.Writef("Translating for target '%s'...\n", target_name);

  // A source is parsed once unless its text depends on the target: then
  // each target gets its own parse.
  if (!parsed || preprocessor_.TargetDependent()) {
    preprocessor_.SetSourceReader(reader);
    if (!preprocessor_.Preprocess(description, target, source, request.definitions, request.preprocess_only, log)) {
      // A failure that depends on the target leaves parse_failed false, so other targets are still
      // tried.
      parse_failed = !preprocessor_.TargetDependent();
      return false;
    }
    if (checks_on_) {
      newest_source_time_ = std::max(newest_source_time_, preprocessor_.NewestFileTime());
      // Skipping needs a known stored time, a nonzero newest time, and text that does not depend
      // on the target: with stored 500 and newest 480 the source is skipped, with newest 520 it is
      // translated.
      if (request.stored_time > 0 && request.stored_time >= newest_source_time_ && newest_source_time_ > 0 &&
          !preprocessor_.TargetDependent()) {
        log.Write("Shader source is up to date, skipping translation...\n");
        queued.up_to_date = true;
        return true;
      }
    } else {
      // The time is tracked even with checks off, so NewestSourceTime covers every source that was
      // translated.
      newest_source_time_ = std::max(newest_source_time_, preprocessor_.NewestFileTime());
    }
    if (request.preprocess_only) return true;
    if (request.output_preprocessed) {
      // The preprocessed text stands in for the translated code, both in code_ and in the target's
      // slot.
      StoreText(code_.code[source.type], preprocessor_.Output());
      target_code_[TargetIndex(target)].code[source.type] = code_.code[source.type];
      return true;
    }
    parsed = program_.Parse(description, source.type, source.file_name, preprocessor_.Output(), source.first_line, log);
    if (!parsed) {
      parse_failed = !preprocessor_.TargetDependent();
      return false;
    }
  }
  // Later targets of a source parsed once reach this point without parsing again.
  if (request.preprocess_only || request.output_preprocessed) return true;

  Translator *translator = TranslatorFor(target);
  std::string code;
  const bool binary = IsBinaryTarget(target);
  if (!translator) {
    log.Error(Format("target '%s' is not supported by this build.", target_name));
    return false;
  }
  if (!translator->Translate(program_.Root(), description, request.level, target, source.type, description.version, log,
                             code))
    return false;
  // Without a compiler (the run time asks for one) a binary target's text
  // is the result, as the command-line tool writes it.
  if (binary && request.compile_binary) {
    log.Error(
        Format("target '%s' does not have a compiler set up. If this occurred at runtime, most likely the "
               "target does not support runtime compilation.",
               target_name));
    return false;
  }
  // code_ holds only the latest target's code; target_code_ keeps a copy for each target.
  StoreText(code_.code[source.type], code);
  target_code_[TargetIndex(target)].code[source.type] = code_.code[source.type];

  if (!debug_output_folder.empty() && write_debug_file) {
    // No separator is added, so debug_output_folder needs its own trailing slash.
    const std::string file =
        Format("%s%s%s.%s", debug_output_folder.c_str(), base_name_.c_str(), "", ShaderTypeName(source.type));
    const int result = write_debug_file(file, code);
    // Debug write failures go into the log but do not change this method's result.
    if (result == 1) log.Error(Format("could not open output file '%s'.", file.c_str()));
    if (result == 2) log.Error(Format("could not write to output file '%s'.", file.c_str()));
  }
  return true;
}

}  // namespace ShaderTool

// Code translated ahead of time, written where the engine looks for it:
// OUT/shaders/TARGET/BASE.TYPE (binary targets' text beside their bin/
// folder). Each file goes through a temporary file renamed into place, so a
// run that breaks off never leaves a truncated file that looks newer than
// its Shader XML; a target that failed loses its old files, so that stale
// code is never taken for the current shader.
//
// Threads: any; the files of one shader are written by one caller at a time.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace ShaderTool {

class ShaderTranslation;
struct TranslationRequest;

// `shader_name` is the engine's name of the shader ("shaders/sprite.xml");
// `run_ok` the driver's answer. False when a file could not be written
// (each failure is in the tool's log).
bool WriteTranslatedCodeFiles(ShaderTranslation &tool, const TranslationRequest &request, bool run_ok,
                              const std::string &shader_name, const std::string &out_folder);

// One file, whole, in binary mode (the same bytes on every system); the
// terminating NUL of a text entry is not written.
bool WriteFileAtomically(const std::string &path, const std::vector<uint8_t> &code);

}  // namespace ShaderTool

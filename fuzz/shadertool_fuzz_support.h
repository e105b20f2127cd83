// Shared pieces of the shader tool fuzz targets: a file
// reader that answers every include with the fuzzed text itself (so that
// self-inclusion and deep nesting get exercised), and the sprite
// description.
#pragma once
#include <string>

#include "fuzz_engine.h"
#include "shadertool/shader_description.h"
#include "shadertool/source_reader.h"

// Serves every include from the fuzzed code itself, so a file that includes itself nests as deep
// as the front end allows; time is always reported as 0.
class EchoReader : public ShaderTool::SourceReader {
 public:
  explicit EchoReader(const std::string &text) : text_(text) {}
  Result Read(const std::string &path, std::string &text, uint32_t &time) override {
    time = 0;
    // Any path containing "missing" is refused, which lets fuzzed include names reach the
    // not-found handling.
    if (path.find("missing") != std::string::npos) return Result::kNotFound;
    text = text_;
    return Result::kOk;
  }

 private:
  // Held by reference, not copied: the string given to the constructor must outlive the reader, as
  // source.code does in both fuzz targets.
  const std::string &text_;
};

// Builds the fixed description that fuzzed shaders are checked against, at version 2.4; passing
// true adds ray tracing group 0 with two buffers, one image and one payload.
inline ShaderTool::ShaderDescription FuzzDescription(bool ray_tracing) {
  using namespace ShaderTool;
  ShaderDescription d;
  d.version = ShaderXmlVersion(2, 4);
  d.definitions = {
      {"COUNT", "4", ValueKind::kInteger}, {"SCALE", "0.5", ValueKind::kFloat}, {"NAME", "light", ValueKind::kOther}};
  d.vertex_inputs = {{"position", 1, ValueBase::kFloat, 3},
                     {"color", 2, ValueBase::kFloat, 4},
                     {"texture_coordinate", 4, ValueBase::kFloat, 2}};
  ShaderConstant matrix;
  matrix.name = "world_view_proj";
  matrix.type = ParseValueType("FLOAT4X4", false, false);
  ShaderConstant lights;
  lights.name = "lights";
  lights.type = ParseValueType("FLOAT4", false, false);
  lights.array_count = 4;
  d.vertex_constants = {matrix};
  d.pixel_constants = {lights};
  // The three outputs use the same names as the three vertex inputs.
  d.vertex_outputs = {
      {"position", ParseValueType("FLOAT4", false, false), OutputClass::kPosition, 0},
      {"color", ParseValueType("FLOAT4", false, false), OutputClass::kColor, 0},
      {"texture_coordinate", ParseValueType("FLOAT2", false, false), OutputClass::kTextureCoordinate, 0}};
  PixelTexture diffuse;
  diffuse.name = "diffuse";
  diffuse.slot = 0;
  PixelTexture volume;
  volume.name = "volume";
  volume.dimension = 1;
  volume.slot = 1;
  d.pixel_textures = {diffuse, volume};
  d.pixel_outputs = {"color", "glow"};
  if (ray_tracing) {
    // The group number and the flag saying a group is present are set together.
    d.ray_tracing_group = 0;
    d.has_ray_tracing_group = true;
    d.buffers = {{"indices", ParseValueType("INDEX", true, true), 0},
                 {"normals", ParseValueType("FLOAT4[]", true, true), 1}};
    d.images = {{"result", ParseValueType("IMAGE2D", true, false)}};
    d.ray_payloads = {{"color", ParseValueType("FLOAT4", true, false), 0, true}};
  }
  return d;
}

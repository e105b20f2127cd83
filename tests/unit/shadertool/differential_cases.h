// The rows of the translation differential tests: small ZTSL pixel shaders
// with hand-written expected values, the description they share and the
// constant values every runner uploads. One row must give its one expected
// value on every target and driver that runs it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "shadertool/shader_description.h"

namespace ZTShaderTest {

struct DifferentialCase {
  const char *name;
  const char *code;  // a pixel shader's main; writes output.color
  float expected[4];
  uint32_t targets = 511;        // ShaderTool::kTargetAll
  bool back_face = false;        // draw the quad clockwise
  int pixel_x = 1, pixel_y = 1;  // read position, from the bottom-left corner
};

const std::vector<DifferentialCase> &DifferentialCases();

// The sprite description with pixel constants transform (FLOAT4X4), tint
// (FLOAT4) and palette (FLOAT4[2]).
ShaderTool::ShaderDescription DifferentialDescription();
extern const char *const kDifferentialVertexCode;

// The row's vertex and pixel code for one target, or false with the log.
bool TranslateDifferentialCase(const DifferentialCase &c, uint32_t target, std::string &vertex, std::string &pixel,
                               std::string &log);

// The constant values, each as the engine stores it: matrices row by row.
// Every runner uploads these bytes unchanged.
struct DifferentialConstants {
  static constexpr int kSize = 4;  // the render target is kSize × kSize
  float world_view_proj[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float transform[16] = {1, 0, 0, 0, 0, 2, 0, 0, 1, 1, 1, 0, 0, 0, 0, 1};
  float tint[4] = {0, 0.5f, 0.25f, 0};
  float palette[8] = {0.5f, 0, 0, 0, 1, 2, 3, 4};
  float viewport_dimensions[4] = {kSize, kSize, 0, 0};
  // The value of "_const_NAME" and its size in bytes; null when unknown.
  const float *Find(const std::string &name, size_t &bytes) const;
};

// The quad the rows draw: positions counter-clockwise in clip space (or
// clockwise for back_face rows), one colour, texture coordinates 0..1.
struct DifferentialQuad {
  float ccw[4][3] = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0}};
  float cw[4][3] = {{-1, -1, 0}, {-1, 1, 0}, {1, -1, 0}, {1, 1, 0}};
  float colors[4][4] = {
      {0.25f, 0.5f, 0.75f, 1}, {0.25f, 0.5f, 0.75f, 1}, {0.25f, 0.5f, 0.75f, 1}, {0.25f, 0.5f, 0.75f, 1}};
  float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  float clear[4] = {0.25f, 0.5f, 0.75f, 1};  // what a discarded pixel keeps
};

}  // namespace ZTShaderTest

// Runs a vertex and pixel SPIR-V pair on a Vulkan driver without a window:
// draws one quad into a small RGBA32F target and reads one pixel back.
// Clip space is the OpenGL and Direct3D one (y up, through a viewport of
// negative height) and counter-clockwise triangles face front, so a row
// drawn here sees what it sees on OpenGL.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ZTShaderTest {

struct VulkanDraw {
  const std::vector<uint32_t> *vertex = nullptr;
  const std::vector<uint32_t> *pixel = nullptr;
  std::vector<uint8_t> push_constants;                       // bytes from offset 0, both stages
  std::map<uint32_t, std::vector<uint8_t>> uniform_buffers;  // set 0: binding → contents
  // Vertex buffers for locations 0, 1 and 2: position (3 floats), colour (4)
  // and texture coordinate (2), four vertices drawn as a strip.
  const float *positions = nullptr;
  const float *colors = nullptr;
  const float *texture_coordinates = nullptr;
  float clear[4] = {};
  int pixel_x = 0, pixel_y = 0;  // from the bottom-left corner
};

class VulkanRunner {
 public:
  VulkanRunner();
  ~VulkanRunner();
  // Picks the first device whose name contains `device_name` (empty: the
  // first device). False with `error` set when there is none.
  bool Create(int size, const std::string &device_name);
  // Draws and reads the pixel; false with `error` set on any failure.
  bool Draw(const VulkanDraw &draw, float pixel[4]);
  std::string device;  // the chosen device's name
  uint32_t max_push_constants = 0;
  std::string error;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace ZTShaderTest

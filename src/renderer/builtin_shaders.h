// The shaders the renderer makes at start-up: their Shader XML texts and
// translated-code tables ("TARGET,LEVEL,\n" then code, one entry per target).
#pragma once
#include <vector>

namespace ZTRenderer {

extern const char kDistanceFieldShaderXml[];
extern const std::vector<const char *> kDistanceFieldVertexCode;
extern const std::vector<const char *> kDistanceFieldPixelCode;

}  // namespace ZTRenderer

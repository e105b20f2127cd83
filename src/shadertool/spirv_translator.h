// Vulkan GLSL, which the SPIR-V compiler takes: the GLSL 1.40+ spelling with
// explicit locations, descriptor sets, push constants for the vertex and
// pixel stages, unsigned types, buffers, images and the NV ray tracing
// stages. The compiler puts "#version 450" in front of vertex and pixel
// code and "#version 460" in front of ray tracing stages.
//
// Locations: vertex inputs by their index; vertex outputs and pixel inputs
// by the output's index in the Shader XML, so both stages agree; pixel
// outputs by their index; ray payloads by their slot. Descriptor sets: 0
// holds the pixel textures (binding = texture slot) or, in ray tracing
// stages, the constants (binding 0) and the acceleration structure
// (binding 1); 1 the buffers (binding = slot); 2 the images; 3 the ray
// tracing stages' textures (binding 2 * slot) and samplers (2 * slot + 1).
#pragma once
#include <string>

#include "shadertool/glsl_translators.h"

namespace ShaderTool {

class SPIRVTranslator : public GLSL31Translator {
 public:
  SPIRVTranslator();

 protected:
  void Prepare() override;
  std::string UserName(const std::string &name) override;
  void WriteCall(const Node *call) override;
  void WriteOperator(const Node *expression) override;
  void WriteDeclarations() override;
  void WriteBufferDeclarations() override;
  void WriteBufferReference(const Node *member) override;
  void WriteRayTextureDeclarations() override;
  void WriteConstantDeclarations() override;
  void WriteImageDeclarations() override;
  void WriteImageReference(const Node *member) override;
  void WriteInputMember(const Node *member) override;
  void WriteBuiltInMember(const Node *member) override;
  void WritePixelInputDeclarations() override;
  void WritePixelOutputDeclarations() override;
  void WriteSamplerDeclarations() override;
  void WriteTextureReference(const Node *member) override;
  void WriteVertexInputDeclarations() override;
  void WriteVertexOutputDeclarations() override;
  bool UnsupportedFunction(BuiltinFunction) const override { return false; }
  void WriteInstanceId() override { Out("gl_InstanceIndex"); }
  void WriteVertexId() override { Out("gl_VertexIndex"); }

  void WriteSampling(const Node *call);
  void WriteTrace(const Node *call);
  void AddHelper(const std::string &text);
  // Bytes the push constant block of the vertex stage takes; the pixel
  // stage's block starts there.
  uint32_t VertexPushConstantSize() const;
};

}  // namespace ShaderTool

// The HLSL family: Direct3D 9 (HLSL9, text the engine stores as is),
// Direct3D 11 and 12 (HLSL11, HLSL12) and PlayStation (PSSL), whose text
// a native compiler turns into the binary a game ships.
//
// The shader's `input` and `output` are static globals of the stage's
// input and output structs, so helper functions can read and write them;
// `main` fills `input` from its argument and returns `output`.
//
// Matrices mean what the GLSL output computes. An HLSL matrix holds the
// transpose of the GLSL one: constant buffers are row_major (the renderer
// uploads the same bytes) and constructors fill rows where GLSL fills
// columns, so `v * M` is mul(M, v) and `A * B` is mul(B, A); indexing a
// matrix picks the same vector in both.
#pragma once
#include <string>
#include <vector>

#include "shadertool/builtin_functions.h"
#include "shadertool/translator.h"

namespace ShaderTool {

struct ShaderConstant;
struct ValueType;
struct VertexOutput;

class HLSL9Translator : public Translator {
 public:
  HLSL9Translator();

 protected:
  void Reset() override;
  std::string TypeName(const Type &type) override;
  void WriteHeader() override;
  void Prepare() override;
  void WriteCall(const Node *call) override;
  void WriteFunction(const Node *function) override;
  void WriteOperator(const Node *expression) override;
  void WriteDeclarations() override;
  void WriteStruct(const Node *declaration) override;
  void WriteConstantReference(const Node *variable) override;
  void WriteFor(const Node *loop) override;
  void WriteDeclarationStatement(const Node *declaration) override;
  void WriteWhile(const Node *loop) override;
  std::string UserName(const std::string &name) override;

  // Slots 21 to 30, in slot order.
  virtual void WriteBufferDeclarations() {}
  virtual void WriteBufferReference(const Node *member);
  virtual void WriteRayTextureDeclarations() {}
  virtual void WriteConstantDeclarations();
  virtual void WriteImageDeclarations() {}
  virtual void WriteImageReference(const Node *member);
  virtual void WriteInputMember(const Node *member);
  virtual void WriteEntryPoint(const Node *main);
  virtual void WriteBuiltInMember(const Node *member);
  virtual void WriteSamplerDeclarations();

  // Target spellings that the slots share.
  virtual const char *PositionSemantic() const { return "POSITION"; }
  virtual const char *PixelOutputSemantic() const { return "COLOR"; }
  virtual bool FlatIntegers() const { return false; }  // nointerpolation int outputs
  virtual bool UnsupportedFunction(BuiltinFunction id) const;
  virtual void WriteSampling(const Node *call);
  virtual void WriteFaceInput(bool as_sign);
  virtual void WriteVertexIndex(const std::string &name);  // instance_id, vertex_id
  virtual void WriteAllAny(const Node *call);
  virtual void WriteVertexInputRead(const std::string &name, uint32_t semantic, const Type &type);
  virtual void WriteConstantRead(const std::string &name);
  virtual void WriteTextureReference(const Node *member);
  virtual void WriteRayCall(const Node *call) { Translator::WriteCall(call); }
  virtual void WriteRayInputMember(const Node *member);
  virtual void WritePayloadMember(const Node *member);
  virtual void WriteRayEntryPoint(const Node *main);

  // Members the stage structs carry for built-in inputs (each line once).
  void AddStageMember(std::vector<std::string> &members, const std::string &line);
  void AddHelper(const std::string &text);
  std::string ValueTypeName(const ValueType &type);
  std::string OutputMemberLine(const VertexOutput &out);
  std::string ConstantLine(const ShaderConstant &constant, const char *indent);
  const ShaderConstant *FindConstant(const std::string &name) const;
  std::vector<const ShaderConstant *> StageConstants() const;
  void WriteStageStructs();
  void WriteConstructor(const Node *call);
  void WriteLoopWithCondition(const Node *loop, bool is_for);
  static const Node *BuiltinObject(const Node *member);

  std::string position_output_;
  std::vector<std::string> vertex_input_extras_, pixel_input_extras_;
  std::vector<std::string> helpers_;  // helper functions, in order of first use
  std::vector<std::string> texture_constants_;
};

class HLSL11Translator : public HLSL9Translator {
 public:
  HLSL11Translator();

 protected:
  void WriteHeader() override;
  void WriteOperator(const Node *expression) override;
  void WriteConstantDeclarations() override;
  void WriteSamplerDeclarations() override;
  const char *PositionSemantic() const override { return "SV_POSITION"; }
  const char *PixelOutputSemantic() const override { return "SV_TARGET"; }
  bool FlatIntegers() const override { return true; }
  bool UnsupportedFunction(BuiltinFunction id) const override;
  void WriteSampling(const Node *call) override;
  void WriteFaceInput(bool as_sign) override;
  void WriteVertexIndex(const std::string &name) override;
  void WriteVertexInputRead(const std::string &name, uint32_t semantic, const Type &type) override;
  void WriteConstantRead(const std::string &name) override;
  void WriteIntegerRemainder(const Node *expression);

  // Slot 31: the texture method of a sampling function.
  virtual std::string SamplingMethod(BuiltinFunction id) const;

  virtual const char *ConstantBufferKeyword() const { return "cbuffer"; }
  virtual const char *InstanceIdSemantic() const { return "SV_InstanceID"; }
  virtual const char *VertexIdSemantic() const { return "SV_VertexID"; }
  virtual const char *FrontFaceSemantic() const { return "SV_IsFrontFace"; }
  virtual std::string Register(char kind, int slot, int space) const;
  int ConstantRegister(const char *set) const;
};

class HLSL12Translator : public HLSL11Translator {
 public:
  HLSL12Translator();

 protected:
  void Reset() override;
  void Prepare() override;
  void WriteDeclarations() override;
  void WriteExpressionStatement(const Node *statement) override;
  bool UnsupportedFunction(BuiltinFunction id) const override;
  void WriteBufferDeclarations() override;
  void WriteBufferReference(const Node *member) override;
  void WriteRayTextureDeclarations() override;
  void WriteImageDeclarations() override;
  void WriteImageReference(const Node *member) override;
  std::string Register(char kind, int slot, int space) const override;
  void WriteRayCall(const Node *call) override;
  void WriteRayInputMember(const Node *member) override;
  void WritePayloadMember(const Node *member) override;
  void WriteRayEntryPoint(const Node *main) override;
  void WriteEntryPoint(const Node *main) override;

  std::string RootSignature() const;
  void WriteTrace(const Node *call);
};

class PSSLTranslator : public HLSL11Translator {
 protected:
  const char *PositionSemantic() const override { return "S_POSITION"; }
  const char *PixelOutputSemantic() const override { return "S_TARGET_OUTPUT"; }
  const char *ConstantBufferKeyword() const override { return "ConstantBuffer"; }
  const char *InstanceIdSemantic() const override { return "S_INSTANCE_ID"; }
  const char *VertexIdSemantic() const override { return "S_VERTEX_ID"; }
  const char *FrontFaceSemantic() const override { return "S_FRONT_FACE"; }
  std::string SamplingMethod(BuiltinFunction id) const override;
  void WriteAllAny(const Node *call) override;
  void WriteVertexInputRead(const std::string &name, uint32_t semantic, const Type &type) override;
};

}  // namespace ShaderTool

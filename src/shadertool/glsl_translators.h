// The GLSL family the OpenGL renderer compiles: desktop GLSL in the
// attribute/varying style (GLSL21, "#version 120") and the in/out style
// (GLSL31, "#version 140" to "#version 440"), and OpenGL ES 2 and 3
// (ESSL20 "#version 100", ESSL30 "#version 300 es"). The renderer puts the
// version line in front and binds everything by name: "_in_" + vertex input,
// "_const_" + constant, "_tex_" + texture, "_out_" + pixel output (or
// gl_FragColor), and fills "_const_viewport_dimensions" when a pixel shader
// reads its position.
#pragma once
#include <string>
#include <vector>

#include "shadertool/builtin_functions.h"
#include "shadertool/translator.h"

namespace ShaderTool {

struct ValueType;

class GLSL21Translator : public Translator {
 public:
  GLSL21Translator();

 protected:
  void Reset() override;
  std::string CalleeName(const Node *call) override;
  std::string TypeName(const Type &type) override;
  void WriteHeader() override;
  void Prepare() override;
  void WriteInitializerList(const Node *declarator) override;
  void WriteCall(const Node *call) override;
  void WriteFunction(const Node *function) override;
  void WriteOperator(const Node *expression) override;
  void WriteDeclarations() override;
  void WriteConstantReference(const Node *variable) override;
  std::string UserName(const std::string &name) override;

  // Slots 21 to 36, in slot order.
  virtual void WriteBufferDeclarations() {}
  virtual void WriteBufferReference(const Node *member);
  virtual void WriteRayTextureDeclarations() {}
  virtual void WriteConstantDeclarations();
  virtual void WriteConstantMember(const Node *member);
  virtual void WriteImageDeclarations() {}
  virtual void WriteImageReference(const Node *member);
  virtual void WriteInputMember(const Node *member);
  virtual void WriteBuiltInMember(const Node *member);
  virtual void WriteOutputMember(const Node *member);
  virtual void WritePixelInputDeclarations();
  virtual void WritePixelOutputDeclarations() {}
  virtual void WriteSamplerDeclarations();
  virtual void WriteTextureReference(const Node *member);
  virtual void WriteVertexInputDeclarations();
  virtual void WriteVertexOutputDeclarations();

  // Target spellings that the slots above share.
  virtual std::string FloatText(const char *digits) const { return std::string(digits) + "f"; }
  virtual const char *VertexInputKeyword() const { return "attribute"; }
  virtual std::string VaryingKeyword(const ValueType &type, bool vertex) const;
  virtual bool IntegerVaryings() const { return false; }  // flat int outputs
  virtual bool UnsupportedFunction(BuiltinFunction id) const;
  virtual std::string SamplingName(const Node *call) const;
  virtual void WriteInstanceId();
  virtual void WriteVertexId();
  virtual std::string FaceDirection() const { return "(gl_FrontFacing ? 1.0f : -1.0f)"; }

  // Whether an output travels as floats (bool always; int without flat
  // integer varyings).
  bool TravelsAsFloat(const ValueType &type) const;
  std::string VaryingType(const ValueType &type) const;
  std::string ValueTypeName(const ValueType &type) const;
  void RequireExtension(const std::string &name);
  void WriteOperand(const Node *operand);
  void WriteModulo(const Node *expression);
  std::string ModuloHelper(const Type &left, const Type &right, bool assign);
  static const Node *BuiltinObject(const Node *member);

  std::string position_output_;
  std::vector<std::string> extensions_;
  std::vector<std::string> helpers_;  // helper functions, in order of first use
  bool viewport_needed_ = false;
};

class GLSL31Translator : public GLSL21Translator {
 public:
  GLSL31Translator();

 protected:
  void WriteOutputMember(const Node *member) override;
  void WritePixelOutputDeclarations() override;
  const char *VertexInputKeyword() const override { return "in"; }
  std::string VaryingKeyword(const ValueType &type, bool vertex) const override;
  bool IntegerVaryings() const override { return true; }
  std::string SamplingName(const Node *call) const override;
  void WriteInstanceId() override;
  void WriteVertexId() override;
};

class ESSL20Translator : public GLSL21Translator {
 protected:
  void WriteHeader() override;
  void WriteLiteral(const Node *literal) override;
  void WriteDeclarationStatement(const Node *declaration) override;
  void WriteFor(const Node *loop) override;
  std::string FloatText(const char *digits) const override { return digits; }
  bool UnsupportedFunction(BuiltinFunction id) const override;
  void WriteInstanceId() override;
  void WriteVertexId() override;
  std::string FaceDirection() const override { return "(gl_FrontFacing ? 1.0 : -1.0)"; }
};

class ESSL30Translator : public GLSL31Translator {
 protected:
  void WriteHeader() override;
  void WritePixelOutputDeclarations() override;
};

}  // namespace ShaderTool

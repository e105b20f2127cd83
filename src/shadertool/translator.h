// The translator core: walks a checked ZTSL syntax tree and writes target
// code. Each target derives from `Translator` and replaces the slots whose
// spelling differs; what a target cannot express is reported as
// "Error: ... not supported ..." and fails only that target, after every
// such construct has been listed.
//
// Usage:
//   std::unique_ptr<Translator> t = CreateTranslator(kTargetGLSL31);
//   std::string code;
//   bool ok = t->Translate(program.Root(), description, level, target, kVertexShader, version, log, code);
//
// Threads: one translator serves one translation at a time (the driver holds
// the shader tool's lock).
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "shadertool/shader_description.h"
#include "shadertool/syntax_tree.h"

namespace ShaderTool {

class TranslationLog;

class Translator {
 public:
  virtual ~Translator();  // slot 0

  // Emits one checked program; `code` gets the header, a blank line and the
  // body. False when any construct was not supported.
  bool Translate(const Node *root, const ShaderDescription &description, uint32_t level, uint32_t target,
                 ShaderType shader_type, uint32_t version, TranslationLog &log, std::string &code);
  bool SupportsBitwise() const { return bitwise_supported_; }

 protected:
  // Slots 1 to 20, in slot order.
  virtual void Reset();
  virtual std::string CalleeName(const Node *call);
  virtual std::string TypeName(const Type &type);
  virtual void WriteHeader() {}
  virtual void Prepare() {}
  virtual void WriteInitializerList(const Node *declarator);
  virtual void WriteCall(const Node *call);
  virtual void WriteFunction(const Node *function);
  virtual void WriteLoop(const Node *loop);
  virtual void WriteJump(const Node *jump);
  virtual void WriteLiteral(const Node *literal);
  virtual void WriteOperator(const Node *expression);
  virtual void WriteSelection(const Node *selection);
  virtual void WriteDeclarations() {}
  virtual void WriteStruct(const Node *declaration);
  virtual void WriteConstantReference(const Node *variable);
  virtual void WriteFor(const Node *loop);
  virtual void WriteDeclarationStatement(const Node *declaration);
  virtual void WriteExpressionStatement(const Node *statement);
  virtual void WriteWhile(const Node *loop);

  // The name a user identifier gets in the target: unchanged unless the
  // target reserves it.
  virtual std::string UserName(const std::string &name) { return name; }
  // A variable or member access; members of the built-in variables are
  // dispatched by the derived translators.
  virtual void WriteVariable(const Node *variable);
  // Called once the whole tree is written, before the declarations.
  virtual void Finish() {}

  // Walking.
  void WriteTopLevel(const Node *node);
  void WriteStatement(const Node *statement);
  void WriteBody(const Node *statement);  // a block, or one statement made into a block
  void WriteExpression(const Node *expression);
  void WriteDeclarator(const Node *list, const Node *declarator);
  std::string DeclaratorPrefix(const Node *list);
  void WriteFloat(const Node *literal, bool suffix);
  // The items of an initializer list between `open` and `close`, one a line.
  void WriteListItems(const Node *items, const char *open, const char *close);

  // Output.
  void Out(const std::string &text) { out_->append(text); }
  void Out(const char *text) { out_->append(text); }
  void Indent() { out_->append(size_t(depth_), '\t'); }
  void Unsupported(const std::string &message);
  void Error(const std::string &message);

  static bool IsBitwise(Operator op);
  static bool HasSideEffects(const Node *expression);
  static const Node *FunctionBody(const Node *function);

  // Set per translation.
  const ShaderDescription *description_ = nullptr;
  uint32_t level_ = 0, target_ = 0, version_ = 0;
  ShaderType shader_type_ = kVertexShader;
  TranslationLog *log_ = nullptr;

  std::map<std::string, std::string> renames_;  // built-in function → target name
  std::string header_, declarations_, body_;
  std::string *out_ = &body_;
  int depth_ = 0;
  bool bitwise_supported_ = false;
  bool unsigned_supported_ = false;
  bool success_ = true;
  const Node *current_function_ = nullptr;

 private:
  std::set<std::string> reported_;  // each message once per translation
};

// The translator of one target bit; null for anything but one target bit.
std::unique_ptr<Translator> CreateTranslator(uint32_t target);

}  // namespace ShaderTool

/*
 * Types and checks a shader program node by node. Begin fills the global scope with the shader
 * type's built-in function overloads and with built-in struct variables built from the shader
 * description. Each expression, statement or declaration method then gets a node whose children
 * are already typed, sets its type and constant flag, or reports an error and gives it the error
 * type. Operands that already carry the error type fail without a new message. current_function_
 * collects the callees and assigned outputs of the body being checked. CheckProgram reads these to
 * find a missing main, missing definitions, recursion and unset vertex outputs.
 */
#include "shadertool/semantic_analyzer.h"

#include <algorithm>
#include <unordered_map>

#include "shadertool/operator_table.h"
#include "shadertool/shader_targets.h"
#include "shadertool/tokenizer.h"
#include "shadertool/translation_log.h"

namespace ShaderTool {

namespace {

// Maps a description value type to an analyzer type; an unsized array gets array -1, the same
// marker DeclareVariable uses for a size left out.
Type FromValueType(const ValueType &value) {
  Type type;
  switch (value.base) {
    case ValueBase::kBool: type = Type::Basic(BaseType::kBool, value.components, value.matrix); break;
    case ValueBase::kFloat: type = Type::Basic(BaseType::kFloat, value.components, value.matrix); break;
    case ValueBase::kInt: type = Type::Basic(BaseType::kInt, value.components, value.matrix); break;
    case ValueBase::kUint: type = Type::Basic(BaseType::kUint, value.components, value.matrix); break;
    // An index buffer is typed as a 3-component kIndexBuffer, the only type UsesIndexBuffer
    // refuses outside loadIndices().
    case ValueBase::kIndex: type = Type::Basic(BaseType::kIndexBuffer, 3); break;
    case ValueBase::kImage2D: type = Type::Basic(BaseType::kImage2D); break;
    case ValueBase::kInvalid: return Type::Error();
  }
  if (value.unsized_array) type.array = -1;
  return type;
}

// Semantics 4 and 16 give float2; 8, 32 and 64 give float3; 128 gives int4; every other value
// gives float4.
Type VertexInputType(uint32_t semantic) {
  switch (semantic) {
    case 4:
    case 16: return Type::Basic(BaseType::kFloat, 2);
    case 8:
    case 32:
    case 64: return Type::Basic(BaseType::kFloat, 3);
    case 128: return Type::Basic(BaseType::kInt, 4);
    default: return Type::Basic(BaseType::kFloat, 4);
  }
}

bool IsConstructible(const Type &t) { return !t.IsArray() && (t.IsNumericOrBool() || t.base == BaseType::kStruct); }

// The first letter fixes which set, xyzw or rgba, the whole swizzle must use: for "xg", x sets set
// to 0, then g is found in set 1 and gets -1. Letters in neither set also give -1.
int SwizzleIndex(char c, int &set) {
  const char *sets[] = {"xyzw", "rgba"};
  for (int s = 0; s < 2; ++s)
    for (int i = 0; i < 4; ++i)
      if (sets[s][i] == c) {
        if (set < 0) set = s;
        return set == s ? i : -1;
      }
  return -1;
}

}  // namespace

void SemanticAnalyzer::ErrorAt(const Node *node, const std::string &message) {
  log_.CompilerError(node && node->file ? *node->file : file_name_, node ? node->line : 0, node ? node->column : 0,
                     message);
}

Node *SemanticAnalyzer::Fail(Node *node) {
  node->type = Type::Error();
  node->is_constant = false;
  return node;
}

Node *SemanticAnalyzer::Track(Node *node) {
  // nesting_exceeded_ limits this to one message per Begin; the node is returned unchanged either
  // way.
  if (node && node->depth > kMaxNestingDepth && !nesting_exceeded_) {
    nesting_exceeded_ = true;
    ErrorAt(node, Format("expressions and statements are nested too deeply (maximum is %i).", kMaxNestingDepth));
  }
  return node;
}

const StructType *SemanticAnalyzer::MakeBuiltinStruct(const std::string &name, std::vector<StructMember> members) {
  // Nodes and symbols keep the pointer to back(), so it stays valid only as long as the storage
  // keeps its elements in place as it grows.
  structs_storage_.push_back(StructType{name, std::move(members), true});
  return &structs_storage_.back();
}

void SemanticAnalyzer::DeclareBuiltinVariable(const std::string &name, const StructType *type, bool read_only) {
  Symbol *symbol = AddSymbol(name, Type::Struct(type));
  symbol->builtin = true;
  symbol->global = true;
  symbol->read_only = read_only;
  builtin_variables_.push_back(name);
  // The output variable is remembered for NoteAssigned and for the unset-output check in
  // CheckProgram.
  if (name == "output") {
    output_symbol_ = symbol;
    output_struct_ = type;
  }
}

bool SemanticAnalyzer::HasBuiltinVariable(const std::string &name) const {
  return std::find(builtin_variables_.begin(), builtin_variables_.end(), name) != builtin_variables_.end();
}

void SemanticAnalyzer::Begin(const ShaderDescription &d, ShaderType shader_type, const std::string &file_name) {
  description_ = &d;
  shader_type_ = shader_type;
  file_name_ = file_name;
  // One empty map: the global scope, which CloseScope never removes.
  scopes_.assign(1, {});
  functions_.clear();
  structs_.clear();
  builtin_variables_.clear();
  output_symbol_ = nullptr;
  output_struct_ = nullptr;
  current_function_ = nullptr;
  nesting_exceeded_ = false;

  // Built-in overloads are marked defined, so CheckProgram never reports them as missing, and
  // their names count as taken in RegisterFunction.
  for (const BuiltinFunctionEntry *entry : BuiltinFunctionsFor(shader_type)) {
    for (const auto &overload : entry->overloads) {
      functions_storage_.emplace_back();
      Function &f = functions_storage_.back();
      f.name = entry->name;
      f.return_type = overload.result;
      f.parameters = overload.parameters;
      f.builtin = true;
      f.builtin_id = entry->id;
      f.defined = true;
      functions_[f.name].push_back(&f);
    }
  }

  const Type f1 = Type::Basic(BaseType::kFloat), f2 = Type::Basic(BaseType::kFloat, 2),
             f3 = Type::Basic(BaseType::kFloat, 3), f4 = Type::Basic(BaseType::kFloat, 4),
             u1 = Type::Basic(BaseType::kUint), u3 = Type::Basic(BaseType::kUint, 3);
  const bool ray = IsRayTracingType(shader_type);
  std::vector<StructMember> input, output;
  switch (shader_type) {
    case kVertexShader:
      for (const auto &in : d.vertex_inputs) input.push_back({VertexInputType(in.semantic), in.name});
      input.push_back({Type::Basic(BaseType::kInt), "instance_id"});
      input.push_back({Type::Basic(BaseType::kInt), "vertex_id"});
      for (const auto &out : d.vertex_outputs) output.push_back({FromValueType(out.type), out.name});
      break;
    case kPixelShader:
      for (const auto &out : d.vertex_outputs) input.push_back({FromValueType(out.type), out.name});
      input.push_back({f1, "face_direction"});
      input.push_back({Type::Basic(BaseType::kBool), "is_front_facing"});
      // Each pixel output is a float4 member named as in the description.
      for (const auto &name : d.pixel_outputs) output.push_back({f4, name});
      if (d.pixel_outputs.empty()) ErrorAt(nullptr, "at least one pixel output variable must be declared.");
      break;
    case kRayClosestHitShader:
      input = {{f2, "hit_attribute"}, {u1, "instance_custom_id"},  {u1, "primitive_id"},
               {f1, "ray_length"},    {f3, "world_ray_direction"}, {f3, "world_ray_origin"}};
      break;
    case kRayGenerationShader: input = {{u3, "dispatch_id"}, {u3, "dispatch_size"}}; break;
    case kRayMissShader: input = {{f1, "ray_length"}, {f3, "world_ray_direction"}, {f3, "world_ray_origin"}}; break;
    default: break;
  }
  // Every shader type gets an input variable, even one with no members; only vertex and pixel
  // shaders get an output variable.
  DeclareBuiltinVariable("input", MakeBuiltinStruct("_Input", input), true);
  if (shader_type == kVertexShader || shader_type == kPixelShader)
    DeclareBuiltinVariable("output", MakeBuiltinStruct("_Output", output), false);

  if (shader_type != kVertexShader) {
    std::vector<StructMember> textures;
    for (const auto &texture : d.pixel_textures) {
      // Dimension 1 gives a 3D texture, 2 a cube texture, and any other value a 2D texture.
      Type type = Type::Basic(texture.dimension == 1   ? BaseType::kTexture3D
                              : texture.dimension == 2 ? BaseType::kTextureCube
                                                       : BaseType::kTexture2D);
      // Texture arrays become unsized arrays only for ray tracing shaders; other shaders get a
      // single texture.
      if (ray && texture.array) type.array = -1;
      textures.push_back({type, texture.name});
    }
    DeclareBuiltinVariable("texture", MakeBuiltinStruct("_Texture", textures), true);
  }

  auto constant_member = [](const ShaderConstant &c) {
    Type type = FromValueType(c.type);
    // A count of 0 or 1 leaves a single value; only counts above 1 make an array.
    if (c.array_count > 1) type.array = c.array_count;
    return StructMember{type, c.name};
  };
  std::vector<StructMember> constants;
  // Constants shared by all stages appear only from version 2.4 on; the stage's own constants go
  // into the struct from 2.3 on.
  if (d.version >= ShaderXmlVersion(2, 4))
    for (const auto &c : d.constants) constants.push_back(constant_member(c));
  const auto *stage_constants = shader_type == kVertexShader  ? &d.vertex_constants
                                : shader_type == kPixelShader ? &d.pixel_constants
                                                              : nullptr;
  if (stage_constants) {
    if (d.version >= ShaderXmlVersion(2, 3)) {
      for (const auto &c : *stage_constants) constants.push_back(constant_member(c));
    } else {
      // Version 2.2 has the stage's constants as global variables.
      for (const auto &c : *stage_constants) {
        const StructMember member = constant_member(c);
        Symbol *symbol = AddSymbol(member.name, member.type);
        // These globals are read-only and count as built-in names, so user declarations can not
        // reuse them.
        symbol->builtin = symbol->global = symbol->read_only = true;
        builtin_variables_.push_back(member.name);
      }
    }
  }
  DeclareBuiltinVariable("constants", MakeBuiltinStruct("_Constants", constants), true);

  if (ray) {
    std::vector<StructMember> buffers, images, payloads;
    for (const auto &b : d.buffers) buffers.push_back({FromValueType(b.type), b.name});
    for (const auto &i : d.images) images.push_back({FromValueType(i.type), i.name});
    for (const auto &p : d.ray_payloads) {
      const Type type = FromValueType(p.type);
      // A payload that is not a numeric or bool value is reported and left out of the struct, so
      // uses of its name fail as a missing member.
      if (type.IsError() || !type.IsNumericOrBool()) {
        ErrorAt(nullptr, Format("can not declare ray payload variable '%s' as its type '%s' is invalid.",
                                p.name.c_str(), TypeName(type).c_str()));
        continue;
      }
      payloads.push_back({type, p.name});
    }
    DeclareBuiltinVariable("buffers", MakeBuiltinStruct("_Buffers", buffers), true);
    DeclareBuiltinVariable("images", MakeBuiltinStruct("_Images", images), true);
    DeclareBuiltinVariable("ray_payloads", MakeBuiltinStruct("_RayPayloads", payloads), false);
  }
}

// ---- scopes and symbols ----

void SemanticAnalyzer::OpenScope() { scopes_.emplace_back(); }

void SemanticAnalyzer::CloseScope() {
  // The global scope is never popped, so scopes_.back() always exists for AddSymbol and
  // LookupInCurrentScope.
  if (scopes_.size() > 1) scopes_.pop_back();
}

Symbol *SemanticAnalyzer::Lookup(const std::string &name) const {
  // Walks from the innermost scope outward, so an inner declaration hides an outer one with the
  // same name.
  for (auto scope = scopes_.rbegin(); scope != scopes_.rend(); ++scope) {
    const auto found = scope->find(name);
    if (found != scope->end()) return found->second;
  }
  return nullptr;
}

Symbol *SemanticAnalyzer::LookupInCurrentScope(const std::string &name) const {
  const auto found = scopes_.back().find(name);
  return found == scopes_.back().end() ? nullptr : found->second;
}

Symbol *SemanticAnalyzer::AddSymbol(const std::string &name, const Type &type) {
  symbols_.emplace_back();
  Symbol *symbol = &symbols_.back();
  symbol->name = name;
  symbol->type = type;
  symbol->scope_level = int(scopes_.size()) - 1;
  symbol->global = scopes_.size() == 1;
  // An existing entry of the same name in this scope is replaced, so callers check
  // LookupInCurrentScope first.
  scopes_.back()[name] = symbol;
  return symbol;
}

// ---- types ----

Type SemanticAnalyzer::BasicTypeOf(int token_kind) const {
  switch (TokenKind(token_kind)) {
    case TokenKind::ZTSL_VOID: return Type::Basic(BaseType::kVoid);
    case TokenKind::ZTSL_BOOL: return Type::Basic(BaseType::kBool);
    case TokenKind::ZTSL_FLOAT: return Type::Basic(BaseType::kFloat);
    case TokenKind::ZTSL_FLOAT2: return Type::Basic(BaseType::kFloat, 2);
    case TokenKind::ZTSL_FLOAT3: return Type::Basic(BaseType::kFloat, 3);
    case TokenKind::ZTSL_FLOAT4: return Type::Basic(BaseType::kFloat, 4);
    // Matrix kinds use the size for both dimensions: float3x3 is size 3 with the matrix flag set.
    case TokenKind::ZTSL_FLOAT2X2: return Type::Basic(BaseType::kFloat, 2, true);
    case TokenKind::ZTSL_FLOAT3X3: return Type::Basic(BaseType::kFloat, 3, true);
    case TokenKind::ZTSL_FLOAT4X4: return Type::Basic(BaseType::kFloat, 4, true);
    case TokenKind::ZTSL_INT: return Type::Basic(BaseType::kInt);
    case TokenKind::ZTSL_INT2: return Type::Basic(BaseType::kInt, 2);
    case TokenKind::ZTSL_INT3: return Type::Basic(BaseType::kInt, 3);
    case TokenKind::ZTSL_INT4: return Type::Basic(BaseType::kInt, 4);
    case TokenKind::ZTSL_UINT: return Type::Basic(BaseType::kUint);
    case TokenKind::ZTSL_UINT2: return Type::Basic(BaseType::kUint, 2);
    case TokenKind::ZTSL_UINT3: return Type::Basic(BaseType::kUint, 3);
    case TokenKind::ZTSL_UINT4: return Type::Basic(BaseType::kUint, 4);
    case TokenKind::ZTSL_TEXTURE2D: return Type::Basic(BaseType::kTexture2D);
    case TokenKind::ZTSL_TEXTURE3D: return Type::Basic(BaseType::kTexture3D);
    case TokenKind::ZTSL_TEXTURECUBE: return Type::Basic(BaseType::kTextureCube);
    default: return Type::Error();
  }
}

Type SemanticAnalyzer::UserType(const std::string &name) const {
  const auto found = structs_.find(name);
  return found == structs_.end() ? Type::Error() : Type::Struct(found->second);
}

const StructType *SemanticAnalyzer::DeclareStruct(Node *at, const std::string &name, Node *members) {
  // Only allowed outside any function and scope, so struct names are always global.
  if (scopes_.size() > 1 || current_function_) {
    ErrorAt(at, "structs must be declared in global scope.");
    return nullptr;
  }
  // The name may not match a struct, any visible symbol or any function name, built-in functions
  // included.
  if (structs_.count(name) || Lookup(name) || functions_.count(name)) {
    ErrorAt(at, Format("struct '%s' already has a declaration.", name.c_str()));
    return nullptr;
  }
  StructType type;
  type.name = name;
  for (const Node *member : members->children) {
    // Members already typed as errors are dropped without a new message; duplicate, void and
    // texture members are reported and dropped, and the struct is still declared with the rest.
    if (member->type.IsError()) continue;
    if (type.Find(member->text)) {
      ErrorAt(member, Format("struct '%s' already has member '%s'.", name.c_str(), member->text.c_str()));
      continue;
    }
    if (member->type.base == BaseType::kVoid || member->type.IsTexture()) {
      ErrorAt(member, "invalid type specifier.");
      continue;
    }
    type.members.push_back({member->type, member->text});
  }
  structs_storage_.push_back(std::move(type));
  structs_[name] = &structs_storage_.back();
  return &structs_storage_.back();
}

void SemanticAnalyzer::CheckDeclaredType(DeclaredType &declared) {
  if (declared.is_const && declared.struct_specifier) {
    // A throwaway node that only carries the position for ErrorAt.
    Node at;
    at.line = declared.line;
    at.column = declared.column;
    at.file = declared.file;
    ErrorAt(&at, "type qualifiers are not allowed in struct declarations.");
  }
}

// ---- expressions ----

bool SemanticAnalyzer::UsesIndexBuffer(Node *expression) {
  // Only reports; every caller that gets true fails its own node.
  if (!expression || expression->type.base != BaseType::kIndexBuffer) return false;
  ErrorAt(expression, "buffers of type 'INDEX' must be accessed via loadIndices() only.");
  return true;
}

Node *SemanticAnalyzer::Literal(Node *literal) {
  switch (literal->literal_kind) {
    case LiteralKind::kBool: literal->type = Type::Basic(BaseType::kBool); break;
    case LiteralKind::kInt: literal->type = Type::Basic(BaseType::kInt); break;
    case LiteralKind::kUint: literal->type = Type::Basic(BaseType::kUint); break;
    case LiteralKind::kFloat: literal->type = Type::Basic(BaseType::kFloat); break;
  }
  // Literals are the base case of constant expressions, which ConstantInteger and the const and
  // global initializer checks rely on.
  literal->is_constant = true;
  return literal;
}

Node *SemanticAnalyzer::Reference(Node *variable) {
  Symbol *symbol = Lookup(variable->text);
  if (!symbol) {
    ErrorAt(variable, Format("undeclared identifier '%s'.", variable->text.c_str()));
    return Fail(variable);
  }
  variable->symbol = symbol;
  variable->type = symbol->type;
  variable->is_constant = symbol->is_const;
  return variable;
}

Node *SemanticAnalyzer::Member(Node *object, Node *member) {
  // The member node takes over the object as its child and its position, so errors point at the
  // start of the whole expression.
  member->Add(object);
  member->line = object->line;
  member->column = object->column;
  member->file = object->file;
  const Type &type = object->type;
  if (type.IsError()) return Fail(member);
  if (type.base == BaseType::kStruct && !type.IsArray()) {
    const StructMember *found = type.structure->Find(member->text);
    if (!found) {
      // Named objects are reported by their own text, others by their type name.
      const std::string owner =
          object->kind == NodeKind::kVariable || object->kind == NodeKind::kMember ? object->text : TypeName(type);
      ErrorAt(member, Format("'%s' has no member '%s'.", owner.c_str(), member->text.c_str()));
      return Fail(member);
    }
    member->type = found->type;
    return Track(member);
  }
  // Up to four letters, each within the vector's size: on a float2, "xz" fails because z is index
  // 2, while "yx" gives a float2 with swizzle 1, 0.
  if (type.IsVector() && type.IsNumericOrBool() && member->text.size() <= 4) {
    int set = -1;
    bool valid = true;
    for (size_t i = 0; i < member->text.size(); ++i) {
      const int index = SwizzleIndex(member->text[i], set);
      if (index < 0 || index >= type.size)
        valid = false;
      else
        member->swizzle[i] = uint8_t(index);
    }
    if (valid) {
      member->swizzle_count = int(member->text.size());
      // A one-letter swizzle gives a single-component value of the same base type.
      member->type = Type::Basic(type.base, member->swizzle_count);
      member->is_constant = object->is_constant;
      return Track(member);
    }
  }
  const std::string owner =
      object->kind == NodeKind::kVariable || object->kind == NodeKind::kMember ? object->text : TypeName(type);
  ErrorAt(member, Format("'%s' has no member '%s'.", owner.c_str(), member->text.c_str()));
  return Fail(member);
}

// The value of a constant integer expression built from literals, signs,
// parentheses and + - * / %; false for anything else.
static bool ConstantInteger(const Node *e, int64_t &value) {
  // Only single-component, non-matrix, non-array constants take part; anything else gives false
  // and leaves the index unchecked.
  if (!e || !e->is_constant || e->type.IsArray() || e->type.size != 1 || e->type.matrix) return false;
  if (e->kind == NodeKind::kLiteral) {
    if (e->literal_kind == LiteralKind::kInt)
      value = int32_t(e->int_value);
    else if (e->literal_kind == LiteralKind::kUint)
      value = e->int_value;
    else
      return false;
    return true;
  }
  int64_t a = 0, b = 0;
  if (e->kind == NodeKind::kUnary && (e->op == Operator::kMinus || e->op == Operator::kPlus)) {
    if (!ConstantInteger(e->Child(0), a)) return false;
    // For -(3 + 4) * 2: the inner sum gives 7, the sign gives -7, and the product gives -14.
    value = e->op == Operator::kMinus ? -a : a;
    return true;
  }
  if (e->kind != NodeKind::kBinary || !ConstantInteger(e->Child(0), a) || !ConstantInteger(e->Child(1), b))
    return false;
  switch (e->op) {
    case Operator::kAdd: value = a + b; return true;
    case Operator::kSubtract: value = a - b; return true;
    case Operator::kMultiply: value = a * b; return true;
    case Operator::kDivide:
      // Division or remainder by zero is not folded, so such an index is left to the targets.
      if (b == 0) return false;
      value = a / b;
      return true;
    case Operator::kModulo:
      if (b == 0) return false;
      value = a % b;
      return true;
    default: return false;
  }
}

Node *SemanticAnalyzer::Index(Node *object, Node *index, Node *at) {
  at->Add(object);
  at->Add(index);
  at->op = Operator::kIndex;
  at->line = object->line;
  at->column = object->column;
  at->file = object->file;
  if (object->type.IsError() || index->type.IsError()) return Fail(at);
  if (UsesIndexBuffer(object) || UsesIndexBuffer(index)) return Fail(at);
  const bool integer_index = !index->type.IsArray() && !index->type.matrix && index->type.size == 1 &&
                             (index->type.base == BaseType::kInt || index->type.base == BaseType::kUint);
  // Every target refuses a constant index outside what it indexes.
  const int extent = object->type.IsArray() ? object->type.array : object->type.size;
  int64_t constant = 0;
  // extent > 0 skips unsized arrays (-1), and single scalars are left to the operator table.
  if (integer_index && extent > 0 && (object->type.IsArray() || object->type.matrix || object->type.size > 1) &&
      ConstantInteger(index, constant) && (constant < 0 || constant >= extent)) {
    ErrorAt(index, Format("index %lld is out of range.", static_cast<long long>(constant)));
    return Fail(at);
  }
  // Arrays with an integer index yield their element type directly; every other indexing goes
  // through the operator table.
  if (object->type.IsArray() && integer_index) {
    at->type = object->type.Element();
    at->is_constant = object->is_constant && index->is_constant;
    return Track(at);
  }
  const OperatorEntry *entry = FindOperator(Operator::kIndex, object->type, index->type);
  if (!entry) {
    ErrorAt(at, "no operator '[]' matches the operands.");
    return Fail(at);
  }
  at->type = entry->result;
  at->is_constant = object->is_constant && index->is_constant;
  return Track(at);
}

Node *SemanticAnalyzer::Convert(Node *value, const Type &to) {
  // Wraps the value in an implicit constructor call of the target type; the caller puts the call
  // where the value was.
  Node *call = tree_.Make(NodeKind::kCall, value->line, value->column, value->file);
  call->callee = CalleeKind::kConstructor;
  call->text = TypeName(to);
  call->type = to;
  call->implicit = true;
  call->is_constant = value->is_constant;
  call->Add(value);
  return call;
}

Node *SemanticAnalyzer::Construct(Node *call) {
  const Type target = call->type;
  call->text = TypeName(target);
  // Only non-array numeric, bool or struct types can be constructed.
  if (target.IsError() || !IsConstructible(target)) {
    ErrorAt(call, "invalid type specifier.");
    return Fail(call);
  }
  bool constant = true;
  int components = 0;
  std::vector<Type> arguments;
  for (Node *argument : call->children) {
    if (argument->type.IsError()) return Fail(call);
    if (UsesIndexBuffer(argument)) return Fail(call);
    constant = constant && argument->is_constant;
    arguments.push_back(argument->type);
  }
  // The constant flag is set before the shape checks and stays on the node even when they fail.
  call->is_constant = constant;
  auto no_match = [&] {
    ErrorAt(call, Format("no instance of function '%s' matches the argument list.", call->text.c_str()));
    return Fail(call);
  };
  if (target.base == BaseType::kStruct) {
    // A struct needs exactly one argument per member, each of the member's exact type, in member
    // order.
    if (arguments.size() != target.structure->members.size()) return no_match();
    for (size_t i = 0; i < arguments.size(); ++i)
      if (arguments[i] != target.structure->members[i].type) return no_match();
    return Track(call);
  }
  for (const Type &argument : arguments) {
    if (argument.IsArray() || !argument.IsNumericOrBool()) return no_match();
    // A matrix counts size × size components: float2x2 counts 4.
    components += argument.matrix ? argument.size * argument.size : argument.size;
  }
  if (arguments.empty()) return no_match();
  const int wanted = target.matrix ? target.size * target.size : target.size;
  if (arguments.size() == 1) {
    const Type &only = arguments[0];
    // A scalar fills every component (the diagonal of a matrix); a vector or
    // matrix of the same shape converts component by component.
    if (only.size == 1 && !only.matrix) return Track(call);
    if (only.matrix == target.matrix && only.size == target.size) return Track(call);
    // Narrowing one vector to a smaller one is refused: float3(float4) fails, while float(float4)
    // falls to the count check below and fails there.
    if (!target.matrix && !only.matrix && only.size > target.size && target.size > 1) return no_match();
    if (components == wanted && !target.matrix && !only.matrix) return Track(call);
    return no_match();
  }
  // From two arguments on, the target must be a vector or matrix, and every argument a scalar or
  // vector: float4(float2, float, float) sums to 4 and passes; float3x3 needs 9 components.
  if (target.size == 1 && !target.matrix) return no_match();
  for (const Type &argument : arguments)
    if (argument.matrix) return no_match();
  if (components != wanted) return no_match();
  return Track(call);
}

Node *SemanticAnalyzer::Call(Node *call) {
  if (call->callee == CalleeKind::kConstructor) return Construct(call);
  for (Node *argument : call->children)
    if (argument->type.IsError()) return Fail(call);
  const auto found = functions_.find(call->text);
  if (found == functions_.end() || found->second.empty()) {
    ErrorAt(call, Format("undeclared function '%s'.", call->text.c_str()));
    return Fail(call);
  }
  // The first overload's built-in id stands for the name; every overload under a name shares it.
  const bool load_indices = found->second.front()->builtin_id == BuiltinFunction::k_loadIndices;
  for (size_t i = 0; i < call->children.size(); ++i) {
    Node *argument = call->children[i];
    // An index buffer may appear only as the first argument of loadIndices().
    if (argument->type.base == BaseType::kIndexBuffer && !(load_indices && i == 0)) {
      UsesIndexBuffer(argument);
      return Fail(call);
    }
  }
  if (load_indices && (call->children.empty() || call->children[0]->type.base != BaseType::kIndexBuffer)) {
    ErrorAt(call, "the first argument of loadIndices() must be a buffer of type 'INDEX'.");
    return Fail(call);
  }
  Function *match = nullptr;
  // Overloads are matched by exact parameter types in list order, with no implicit conversions;
  // the first full match wins.
  for (Function *candidate : found->second) {
    if (candidate->parameters.size() != call->children.size()) continue;
    bool same = true;
    for (size_t i = 0; i < call->children.size() && same; ++i)
      same = candidate->parameters[i] == call->children[i]->type;
    if (same) {
      match = candidate;
      break;
    }
  }
  if (!match) {
    ErrorAt(call, Format("no instance of function '%s' matches the argument list.", call->text.c_str()));
    return Fail(call);
  }
  call->function = match;
  call->type = match->return_type;
  if (match->builtin) {
    call->callee = CalleeKind::kBuiltinFunction;
    call->builtin_id = int(match->builtin_id);
    bool constant = true;
    for (Node *argument : call->children) constant = constant && argument->is_constant;
    // Built-in calls are constant only with all arguments constant, a non-void result and an id
    // ordered before k_sampleTexture.
    call->is_constant =
        constant && match->return_type.base != BaseType::kVoid && match->builtin_id < BuiltinFunction::k_sampleTexture;
    if (match->builtin_id == BuiltinFunction::k_trace && call->children.back()->kind != NodeKind::kLiteral) {
      ErrorAt(call->children.back(), "the last argument of trace() must be a literal.");
      return Fail(call);
    }
    // Every target takes texel offsets only as constants.
    if ((match->builtin_id == BuiltinFunction::k_sampleTextureLodOffset ||
         match->builtin_id == BuiltinFunction::k_sampleTextureCompareLodZeroOffset) &&
        !call->children.back()->is_constant) {
      ErrorAt(call->children.back(),
              Format("the offset argument of %s() must be a constant expression.", call->text.c_str()));
      return Fail(call);
    }
    if (match->builtin_id == BuiltinFunction::k_sincos) {
      // sincos writes through its second and third arguments, so both must be writable and count
      // as assignments, such as to an output member.
      for (size_t i = 1; i < 3; ++i) {
        if (!IsModifiable(call->children[i])) {
          ErrorAt(call->children[i], "expression must be a modifiable l-value.");
          return Fail(call);
        }
        NoteAssigned(call->children[i]);
      }
    }
    return Track(call);
  }
  call->callee = CalleeKind::kUserFunction;
  // The first call's position is kept for the missing-definition message in CheckProgram.
  if (!match->referenced) {
    match->referenced = true;
    match->reference_line = call->line;
    match->reference_column = call->column;
    match->reference_file = call->file;
  }
  // Each callee is listed once per caller; CheckProgram walks these lists for recursion and for
  // the outputs main reaches.
  if (current_function_ && std::find(current_function_->callees.begin(), current_function_->callees.end(), match) ==
                               current_function_->callees.end())
    current_function_->callees.push_back(match);
  return Track(call);
}

bool SemanticAnalyzer::IsModifiable(const Node *node) const {
  switch (node->kind) {
    case NodeKind::kVariable: return node->symbol && !node->symbol->is_const && !node->symbol->read_only;
    case NodeKind::kMember:
      // A swizzle that repeats a component, such as v.xx, can not be written.
      if (node->swizzle_count > 0)
        for (int i = 0; i < node->swizzle_count; ++i)
          for (int j = 0; j < i; ++j)
            if (node->swizzle[i] == node->swizzle[j]) return false;
      return IsModifiable(node->children[0]);
    // Members and indexing are writable only when the variable at their root is.
    case NodeKind::kIndex: return IsModifiable(node->children[0]);
    default: return false;
  }
}

void SemanticAnalyzer::NoteAssigned(const Node *target) {
  // The member of `output` at the root of the assigned expression.
  while (target) {
    // Indexing and swizzles are skipped to reach the struct member below them: output.color.xy
    // records "color", and output.a[2] records "a".
    if (target->kind == NodeKind::kIndex || (target->kind == NodeKind::kMember && target->swizzle_count > 0)) {
      target = target->children[0];
      continue;
    }
    if (target->kind == NodeKind::kMember && target->children[0]->kind == NodeKind::kVariable &&
        target->children[0]->symbol == output_symbol_ && output_symbol_) {
      if (current_function_) current_function_->assigned_outputs.push_back(target->text);
      return;
    }
    // For a nested member such as output.s.t, the walk steps from t to output.s and records "s".
    if (target->kind == NodeKind::kMember) {
      target = target->children[0];
      continue;
    }
    return;
  }
}

Node *SemanticAnalyzer::Unary(Node *node) {
  Node *operand = node->children[0];
  if (operand->type.IsError()) return Fail(node);
  if (UsesIndexBuffer(operand)) return Fail(node);
  // Increment and decrement write their operand, so it must be writable, and they are never
  // constant.
  const bool step = node->op == Operator::kPreIncrement || node->op == Operator::kPreDecrement ||
                    node->op == Operator::kPostIncrement || node->op == Operator::kPostDecrement;
  if (step && !IsModifiable(operand)) {
    ErrorAt(node, "expression must be a modifiable l-value.");
    return Fail(node);
  }
  // Unary operators are looked up with void as the second operand type.
  const OperatorEntry *entry = FindOperator(node->op, operand->type, Type::Basic(BaseType::kVoid));
  if (!entry) {
    ErrorAt(node, Format("no operator '%s' matches the operands.", OperatorSpelling(node->op)));
    return Fail(node);
  }
  if (step) NoteAssigned(operand);
  node->type = entry->result;
  node->is_constant = !step && operand->is_constant;
  return Track(node);
}

Node *SemanticAnalyzer::Binary(Node *node) {
  Node *left = node->children[0], *right = node->children[1];
  if (left->type.IsError() || right->type.IsError()) return Fail(node);
  if (UsesIndexBuffer(left) || UsesIndexBuffer(right)) return Fail(node);
  const OperatorEntry *entry = FindOperator(node->op, left->type, right->type);
  if (!entry) {
    ErrorAt(node, Format("no operator '%s' matches the operands.", OperatorSpelling(node->op)));
    return Fail(node);
  }
  node->type = entry->result;
  // The result is constant only when both operands are.
  node->is_constant = left->is_constant && right->is_constant;
  return Track(node);
}

Node *SemanticAnalyzer::Assign(Node *node) {
  Node *target = node->children[0], *value = node->children[1];
  // Even a failed assignment sets its output, so that the unset-output
  // check does not repeat the error.
  NoteAssigned(target);
  if (target->type.IsError() || value->type.IsError()) return Fail(node);
  if (UsesIndexBuffer(target) || UsesIndexBuffer(value)) return Fail(node);
  if (!IsModifiable(target)) {
    ErrorAt(node, "expression must be a modifiable l-value.");
    return Fail(node);
  }
  // Plain '=' between values of one struct type needs no operator entry; compound operators on
  // structs go through the table and fail there.
  const bool same_struct =
      node->op == Operator::kAssign && target->type == value->type && target->type.base == BaseType::kStruct;
  const OperatorEntry *entry = same_struct ? nullptr : FindOperator(node->op, target->type, value->type);
  if (!entry && !same_struct) {
    ErrorAt(node, Format("no operator '%s' matches the operands.", OperatorSpelling(node->op)));
    return Fail(node);
  }
  // The assignment's type is the target's, and the node never becomes constant.
  node->type = target->type;
  return Track(node);
}

Node *SemanticAnalyzer::Conditional(Node *node) {
  Node *condition = node->children[0], *first = node->children[1], *second = node->children[2];
  if (condition->type.IsError() || first->type.IsError() || second->type.IsError()) return Fail(node);
  if (UsesIndexBuffer(condition) || UsesIndexBuffer(first) || UsesIndexBuffer(second)) return Fail(node);
  // The condition must be exactly a scalar bool; a bool vector is refused.
  if (condition->type != Type::Basic(BaseType::kBool)) {
    ErrorAt(condition, "expression must be a boolean expression.");
    return Fail(node);
  }
  const OperatorEntry *entry = FindOperator(Operator::kQuestion, first->type, second->type);
  // Two values of the same struct type are allowed without an operator entry.
  if (!entry && !(first->type == second->type && first->type.base == BaseType::kStruct)) {
    ErrorAt(node, "no operator '?' matches the operands.");
    return Fail(node);
  }
  // The result takes the first branch's type, not the operator entry's result.
  node->type = first->type;
  node->is_constant = condition->is_constant && first->is_constant && second->is_constant;
  return Track(node);
}

// ---- statements ----

void SemanticAnalyzer::CheckCondition(Node *condition) {
  if (!condition) return;
  Node *value = condition;
  // For a declaration used as a condition, the declared variable's type is checked; a declarator
  // without a symbol has already failed and adds no message.
  if (condition->kind == NodeKind::kDeclarationList) {
    const Node *declarator = condition->Child(0);
    if (!declarator || !declarator->symbol) return;
    if (declarator->symbol->type != Type::Basic(BaseType::kBool))
      ErrorAt(declarator, "expression must be a boolean expression.");
    return;
  }
  if (value->type.IsError()) return;
  if (UsesIndexBuffer(value)) return;
  if (value->type != Type::Basic(BaseType::kBool)) ErrorAt(value, "expression must be a boolean expression.");
}

Node *SemanticAnalyzer::Return(Node *node) {
  Function *function = current_function_;
  Node *value = node->Child(0);
  // A return outside any function is left alone.
  if (!function) return node;
  // main may not return at all, not even without a value.
  if (function->name == "main") {
    ErrorAt(node, "returning from main() is not allowed.");
    return node;
  }
  const Type &wanted = function->return_type;
  if (!value) {
    if (wanted.base != BaseType::kVoid && !wanted.IsError())
      ErrorAt(node, Format("function '%s' must return a value.", function->name.c_str()));
    return node;
  }
  // Set even when the value's type is wrong, so EndFunctionDefinition does not also report a
  // missing return.
  function->returns_value = true;
  if (value->type.IsError() || wanted.IsError()) return node;
  if (UsesIndexBuffer(value)) return node;
  // A value in a void function never matches here and falls through to the type error below.
  if (value->type == wanted && wanted.base != BaseType::kVoid) return node;
  // int and uint values may be returned from float functions of the same
  // shape, int values from uint functions; the conversion is made explicit.
  const Type &got = value->type;
  const bool same_shape = !got.IsArray() && !wanted.IsArray() && got.size == wanted.size && got.matrix == wanted.matrix;
  if (same_shape && ((wanted.base == BaseType::kFloat && (got.base == BaseType::kInt || got.base == BaseType::kUint)) ||
                     (wanted.base == BaseType::kUint && got.base == BaseType::kInt))) {
    // For a float function returning an int expression, the value is wrapped as float(value); an
    // int2 returned from a uint2 function becomes uint2(value).
    node->children[0] = Convert(value, wanted);
    return node;
  }
  ErrorAt(value, "return value type does not match the function type.");
  return node;
}

Node *SemanticAnalyzer::Discard(Node *node) {
  if (shader_type_ != kPixelShader) ErrorAt(node, Format("expression is only allowed in %s shader.", "pixel"));
  return node;
}

// ---- declarations ----

Node *SemanticAnalyzer::DeclareVariable(Node *list, Node *declarator, bool brace_list) {
  list->Add(declarator);
  Type type = list->type;
  const bool is_const = list->is_const;
  const std::string &name = declarator->text;
  Node *initializer = declarator->Child(0);
  declarator->is_const = is_const;
  // A type that already failed adds no further message and no symbol.
  if (type.IsError()) return declarator;
  if (type.base == BaseType::kVoid || type.IsTexture()) {
    ErrorAt(declarator, "invalid type specifier.");
    return declarator;
  }
  if (HasBuiltinVariable(name)) {
    ErrorAt(declarator, Format("variable can not have the same name as built-in variable '%s'.", name.c_str()));
    return declarator;
  }
  // At global scope a variable may also not take a function or struct name; in inner scopes it may
  // hide any outer name.
  if (LookupInCurrentScope(name) || (scopes_.size() == 1 && (functions_.count(name) || structs_.count(name)))) {
    ErrorAt(declarator, Format("symbol '%s' already has a declaration.", name.c_str()));
    return declarator;
  }
  // array_size 0 means no array, -1 means the size was left out, and a positive value is the
  // explicit count; smaller values are refused.
  const bool array = declarator->array_size != 0;
  bool valid = true;
  if (array) {
    if (is_const) {
      ErrorAt(declarator, "'const' is not allowed in array declarations.");
      valid = false;
    }
    if (declarator->array_size < -1 || declarator->array_size == -2) {
      ErrorAt(declarator, "array size must be larger than 0.");
      valid = false;
    } else if (declarator->array_size == -1 && !brace_list) {
      ErrorAt(declarator, "array size is required when the initializer list is omitted.");
      valid = false;
    } else if (brace_list) {
      const int items = int(initializer->children.size());
      if (declarator->array_size > 0 && declarator->array_size != items) {
        ErrorAt(declarator, "array size does not match with the number of items in the initializer list.");
        valid = false;
      }
      // An unsized array takes its count from the list: float a[] = {1.0, 2.0} gets size 2.
      if (declarator->array_size == -1) declarator->array_size = items;
      bool constant = true;
      for (Node *item : initializer->children) {
        if (item->type.IsError()) {
          valid = false;
          continue;
        }
        if (UsesIndexBuffer(item)) {
          valid = false;
          continue;
        }
        // Items must have exactly the element type: an int item in a float list is refused.
        if (item->type != type) {
          ErrorAt(item,
                  "member in initializer list does not match the list type. NOTE: implicit conversion is not allowed.");
          valid = false;
        }
        constant = constant && item->is_constant;
      }
      initializer->type = type;
      initializer->type.array = declarator->array_size;
      initializer->is_constant = constant;
      // The global-constant check runs only when the list is otherwise valid, so it never adds to
      // an earlier error.
      if (valid && scopes_.size() == 1 && !constant) {
        ErrorAt(declarator, "initializer of a global variable must be a constant expression.");
      }
    }
    if (declarator->array_size > 0) type.array = declarator->array_size;
  } else if (initializer) {
    if (!initializer->type.IsError() && !UsesIndexBuffer(initializer)) {
      const bool same_struct = initializer->type == type && type.base == BaseType::kStruct;
      // Without a brace list, the initializer must be assignable as by '='; an identical struct
      // type needs no operator entry.
      if (!same_struct && !FindOperator(Operator::kAssign, type, initializer->type)) {
        ErrorAt(declarator, "no operator '=' matches the operands.");
      } else if (is_const && !initializer->is_constant) {
        ErrorAt(declarator, "initializer of 'const' variable must be a constant expression.");
      } else if (!is_const && scopes_.size() == 1 && !initializer->is_constant) {
        ErrorAt(declarator, "initializer of a global variable must be a constant expression.");
      }
    }
  } else if (is_const) {
    ErrorAt(declarator, "'const' variable must be initialized.");
  }
  // The symbol is added even after errors in the size or initializer, so later uses of the name do
  // not also report an undeclared identifier.
  Symbol *symbol = AddSymbol(name, type);
  // Arrays never count as const, so their elements stay writable.
  symbol->is_const = is_const && !array;
  symbol->declaration = declarator;
  declarator->symbol = symbol;
  declarator->type = type;
  return declarator;
}

void SemanticAnalyzer::CheckBareDeclaration(Node *list) {
  // A declaration without declarators is valid only when it declares a struct.
  if (!list->struct_type && !list->type.IsError()) ErrorAt(list, "invalid declaration.");
}

Node *SemanticAnalyzer::FunctionHeader(const DeclaredType &declared, Node *function) {
  function->type = declared.type;
  function->is_const = declared.is_const;
  if (declared.is_const) ErrorAt(function, "'const' is not allowed in function declarations.");
  if (declared.type.IsTexture()) ErrorAt(function, "invalid type specifier.");
  return function;
}

Function *SemanticAnalyzer::RegisterFunction(Node *node, bool definition) {
  const std::string &name = node->text;
  std::vector<Type> parameters;
  for (Node *parameter : node->children) {
    if (parameter->kind != NodeKind::kParameter) continue;
    if (parameter->type.base == BaseType::kVoid) {
      // Only f(void) as the sole unnamed non-array parameter means "no parameters" and gives an
      // empty list.
      if (!parameter->type.IsArray() && parameter->text.empty() && node->children.size() == 1) break;  // f(void)
      // A named or further void parameter has no value to pass; marking it
      // with the error kind keeps its uses from adding messages.
      ErrorAt(parameter, "invalid type specifier.");
      parameter->type = Type::Error();
    }
    parameters.push_back(parameter->type);
  }
  // A function may not reuse the name of a built-in variable, a struct or any visible symbol.
  if (HasBuiltinVariable(name) || structs_.count(name) || Lookup(name)) {
    ErrorAt(node, Format("symbol '%s' already has a declaration.", name.c_str()));
    return nullptr;
  }
  // The name gets an overload list only once a function is really added, so
  // a refused declaration leaves no empty list behind for calls to find.
  const auto found = functions_.find(name);
  static const std::vector<Function *> kNone;
  const std::vector<Function *> &overloads = found != functions_.end() ? found->second : kNone;
  // Built-in function names can not be overloaded or redefined.
  if (!overloads.empty() && overloads.front()->builtin) {
    ErrorAt(node, Format("symbol '%s' already has a declaration.", name.c_str()));
    return nullptr;
  }
  if (name == "main") {
    // main must be a definition with no parameters; any prototype of it, or an existing one with
    // parameters, is refused.
    bool overload = !definition || !parameters.empty();
    for (Function *existing : overloads)
      if (existing->parameters != parameters) overload = true;
    if (overload) {
      ErrorAt(node, "main() must be defined only and can not have overloads.");
      return nullptr;
    }
  }
  // A matching parameter list completes an existing entry: a definition after a prototype marks it
  // defined. A second definition, a second prototype or a different return type is refused.
  for (Function *existing : overloads) {
    if (existing->parameters != parameters) continue;
    if (definition && existing->defined) {
      ErrorAt(node, Format("function '%s' already has a definition.", name.c_str()));
      return nullptr;
    }
    if (!definition && existing->declared) {
      ErrorAt(node, Format("function '%s' already has a declaration.", name.c_str()));
      return nullptr;
    }
    if (existing->return_type != node->type) {
      ErrorAt(node, Format("function '%s' already has a declaration.", name.c_str()));
      return nullptr;
    }
    if (definition) {
      existing->defined = true;
      existing->node = node;
    } else {
      existing->declared = true;
    }
    return existing;
  }
  // A new parameter list adds an overload after those already known.
  functions_storage_.emplace_back();
  Function *function = &functions_storage_.back();
  function->name = name;
  function->return_type = node->type;
  function->parameters = parameters;
  function->declared = !definition;
  function->defined = definition;
  function->node = node;
  functions_[name].push_back(function);
  return function;
}

void SemanticAnalyzer::DeclarePrototype(Node *function) {
  if (current_function_ || scopes_.size() > 1) {
    ErrorAt(function, "local function declarations are not allowed.");
    return;
  }
  function->function = RegisterFunction(function, false);
}

void SemanticAnalyzer::BeginFunctionDefinition(Node *node) {
  Function *function = RegisterFunction(node, true);
  node->function = function;
  // A failed declaration still gets a scope and a checked body; its returns
  // are checked against a stand-in.
  if (!function) {
    functions_storage_.emplace_back();
    function = &functions_storage_.back();
    function->name = node->text;
    function->return_type = node->type;
  }
  current_function_ = function;
  // Cleared because a definition may complete an entry made by a prototype; only the body that
  // follows fills these lists.
  function->assigned_outputs.clear();
  function->callees.clear();
  function->returns_value = false;
  OpenScope();
  for (Node *parameter : node->children) {
    // Unnamed parameters get no symbol; named ones that clash are reported and skipped, keeping
    // the first.
    if (parameter->kind != NodeKind::kParameter || parameter->text.empty()) continue;
    if (HasBuiltinVariable(parameter->text)) {
      ErrorAt(parameter,
              Format("parameter can not have the same name as built-in variable '%s'.", parameter->text.c_str()));
      continue;
    }
    if (LookupInCurrentScope(parameter->text)) {
      ErrorAt(parameter, Format("symbol '%s' already has a declaration.", parameter->text.c_str()));
      continue;
    }
    Symbol *symbol = AddSymbol(parameter->text, parameter->type);
    symbol->parameter = true;
    symbol->is_const = parameter->is_const;
    symbol->declaration = parameter;
    parameter->symbol = symbol;
  }
}

void SemanticAnalyzer::EndFunctionDefinition(Node *node) {
  Function *function = current_function_;
  // Only whether any return with a value appeared is checked, not every path: one return inside an
  // if is enough.
  if (function && function->return_type.base != BaseType::kVoid && !function->return_type.IsError() &&
      !function->returns_value && function->name != "main")
    ErrorAt(node, Format("function '%s' must return a value.", function->name.c_str()));
  CloseScope();
  current_function_ = nullptr;
}

void SemanticAnalyzer::CheckProgram() {
  const auto mains = functions_.find("main");
  Function *main = nullptr;
  if (mains != functions_.end())
    for (Function *f : mains->second)
      if (f->defined && !f->builtin) main = f;
  if (!main) {
    log_.CompilerError(file_name_, 0, 0, "main() has no definition.");
  }
  for (const Function &function : functions_storage_) {
    // Each undefined function that was called is reported once, at its first call.
    if (function.builtin || !function.referenced || function.defined) continue;
    log_.CompilerError(function.reference_file ? *function.reference_file : file_name_, function.reference_line,
                       function.reference_column,
                       Format("function '%s' is referenced but has no definition.", function.name.c_str()));
  }
  // No target can call a function from within itself, directly or through
  // others. A depth-first walk over the calls finds each cycle once, at the
  // first of its functions that was declared; linear in the calls.
  std::unordered_map<const Function *, int> state;  // 1 on the walk's path, 2 finished
  for (const Function &start : functions_storage_) {
    // Looking up state here also inserts 0 for functions not seen yet.
    if (start.builtin || state[&start]) continue;
    std::vector<std::pair<const Function *, size_t>> path = {{&start, 0}};
    state[&start] = 1;
    while (!path.empty()) {
      // Each path entry holds a function and the index of its next callee to visit; next++ below
      // advances the entry in place.
      auto &[function, next] = path.back();
      if (next == function->callees.size()) {
        state[function] = 2;
        path.pop_back();
        continue;
      }
      const Function *callee = function->callees[next++];
      int &callee_state = state[callee];
      // A callee still on the path closes a cycle: for a calling b and b calling a, the walk from
      // a reaches a again and reports it at a's node.
      if (callee_state == 1 && callee->node) {
        ErrorAt(callee->node,
                Format("function '%s' calls itself recursively, which is not supported.", callee->name.c_str()));
      } else if (callee_state == 0) {
        callee_state = 1;
        path.push_back({callee, 0});
      }
    }
  }
  // The unset-output check applies only to vertex shaders with a defined main.
  if (shader_type_ != kVertexShader || !main || !output_struct_) return;
  // Outputs assigned by main and every function it reaches.
  std::vector<const Function *> reached = {main};
  // Breadth-first over the callee lists; the vector is both the queue and the set of functions
  // already reached.
  for (size_t i = 0; i < reached.size(); ++i)
    for (const Function *callee : reached[i]->callees)
      if (std::find(reached.begin(), reached.end(), callee) == reached.end()) reached.push_back(callee);
  for (const StructMember &member : output_struct_->members) {
    bool assigned = false;
    for (const Function *function : reached)
      for (const std::string &name : function->assigned_outputs)
        if (name == member.name) assigned = true;
    // An output counts as set when any reached function assigns it anywhere, not on every path.
    if (!assigned)
      log_.CompilerError(file_name_, 0, 0, Format("vertex shader output '%s' is not set.", member.name.c_str()));
  }
}

}  // namespace ShaderTool

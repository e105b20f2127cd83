/*
 * Writes a parsed and checked program as GLSL text through translators built on the shared
 * Translator base. GLSL21Translator carries the common rules, and the others override only where
 * their target differs: GLSL31Translator and ESSL20Translator call into it, and ESSL30Translator
 * calls into GLSL31Translator. Names, built-in members and calls are rewritten while the body is
 * written. Along the way the translator records what the declarations and header need (extensions,
 * modulo helpers, the viewport uniform), so WriteDeclarations and WriteHeader emit only what was
 * recorded before they run. Bool values, and ints when integer varyings are off, cross between
 * stages as floats and are converted on both sides.
 */
#include "shadertool/glsl_translators.h"

#include <algorithm>
#include <sstream>
#include <unordered_set>

#include "shadertool/semantic_analyzer.h"
#include "shadertool/shader_targets.h"
#include "shadertool/translation_log.h"

namespace ShaderTool {

namespace {

// Words that some GLSL or ESSL version keeps for itself: keywords, reserved
// words, type names and built-in functions. A user name among them gets a
// leading "_", which no ZTSL name can have.
const std::unordered_set<std::string> &ReservedWords() {
  // The lambda runs once, on first use; C++ makes the static initialisation happen a single time
  // even with several threads, and later calls reuse the set.
  static const std::unordered_set<std::string> words = [] {
    static const char *const kText =
        "attribute const uniform varying buffer shared coherent volatile restrict readonly writeonly atomic_uint "
        "layout centroid flat smooth noperspective patch sample break continue do for while switch case default if "
        "else subroutine in out inout float double int void bool true false invariant precise discard return "
        "mat2 mat3 mat4 dmat2 dmat3 dmat4 mat2x2 mat2x3 mat2x4 mat3x2 mat3x3 mat3x4 mat4x2 mat4x3 mat4x4 dmat2x2 "
        "dmat2x3 dmat2x4 dmat3x2 dmat3x3 dmat3x4 dmat4x2 dmat4x3 dmat4x4 vec2 vec3 vec4 ivec2 ivec3 ivec4 bvec2 "
        "bvec3 bvec4 dvec2 dvec3 dvec4 uint uvec2 uvec3 uvec4 lowp mediump highp precision sampler1D sampler2D "
        "sampler3D samplerCube sampler1DShadow sampler2DShadow samplerCubeShadow sampler1DArray sampler2DArray "
        "sampler1DArrayShadow sampler2DArrayShadow isampler1D isampler2D isampler3D isamplerCube isampler1DArray "
        "isampler2DArray usampler1D usampler2D usampler3D usamplerCube usampler1DArray usampler2DArray "
        "sampler2DRect sampler2DRectShadow isampler2DRect usampler2DRect samplerBuffer isamplerBuffer "
        "usamplerBuffer samplerCubeArray samplerCubeArrayShadow isamplerCubeArray usamplerCubeArray sampler2DMS "
        "isampler2DMS usampler2DMS sampler2DMSArray isampler2DMSArray usampler2DMSArray samplerExternalOES "
        "image1D iimage1D uimage1D image2D iimage2D uimage2D image3D iimage3D uimage3D image2DRect iimage2DRect "
        "uimage2DRect imageCube iimageCube uimageCube imageBuffer iimageBuffer uimageBuffer image1DArray "
        "iimage1DArray uimage1DArray image2DArray iimage2DArray uimage2DArray imageCubeArray iimageCubeArray "
        "uimageCubeArray image2DMS iimage2DMS uimage2DMS image2DMSArray iimage2DMSArray uimage2DMSArray struct "
        "common partition active asm class union enum typedef template this resource goto inline noinline public "
        "static extern external interface long short half fixed unsigned superp input output hvec2 hvec3 hvec4 "
        "fvec2 fvec3 fvec4 sampler3DRect filter sizeof cast namespace using "
        "radians degrees sin cos tan asin acos atan sinh cosh tanh asinh acosh atanh pow exp log exp2 log2 sqrt "
        "inversesqrt abs sign floor trunc round roundEven ceil fract mod modf min max clamp mix step smoothstep "
        "isnan isinf floatBitsToInt floatBitsToUint intBitsToFloat uintBitsToFloat fma frexp ldexp packUnorm2x16 "
        "packSnorm2x16 packUnorm4x8 packSnorm4x8 unpackUnorm2x16 unpackSnorm2x16 unpackUnorm4x8 unpackSnorm4x8 "
        "packHalf2x16 unpackHalf2x16 packDouble2x32 unpackDouble2x32 length distance dot cross normalize "
        "ftransform faceforward reflect refract matrixCompMult outerProduct transpose determinant inverse lessThan "
        "lessThanEqual greaterThan greaterThanEqual equal notEqual any all not uaddCarry usubBorrow umulExtended "
        "imulExtended bitfieldExtract bitfieldInsert bitfieldReverse bitCount findLSB findMSB textureSize "
        "textureQueryLod textureQueryLevels texture textureProj textureLod textureOffset texelFetch "
        "texelFetchOffset textureProjOffset textureLodOffset textureProjLod textureProjLodOffset textureGrad "
        "textureGradOffset textureProjGrad textureProjGradOffset textureGather textureGatherOffset "
        "textureGatherOffsets texture1D texture1DProj texture1DLod texture1DProjLod texture2D texture2DProj "
        "texture2DLod texture2DProjLod texture3D texture3DProj texture3DLod texture3DProjLod textureCube "
        "textureCubeLod textureCubeGrad texture2DGrad texture3DGrad texture2DLodOffset texture3DLodOffset "
        "texture2DGradARB texture2DLodARB textureCubeLodARB shadow1D shadow2D shadow1DProj shadow2DProj shadow1DLod "
        "shadow2DLod shadow1DProjLod shadow2DProjLod dFdx dFdy fwidth dFdxFine dFdyFine dFdxCoarse dFdyCoarse "
        "fwidthFine fwidthCoarse interpolateAtCentroid interpolateAtSample interpolateAtOffset noise1 noise2 noise3 "
        "noise4 EmitVertex EndPrimitive EmitStreamVertex EndStreamPrimitive barrier memoryBarrier "
        "groupMemoryBarrier imageLoad imageStore imageSize atomicCounter atomicAdd";
    std::unordered_set<std::string> set;
    std::istringstream in(kText);
    // Splits the text on whitespace, so a word listed twice is stored once.
    for (std::string word; in >> word;) set.insert(word);
    return set;
  }();
  return words;
}

const char *DimensionSuffix(BaseType base) {
  return base == BaseType::kTexture3D ? "3D" : base == BaseType::kTextureCube ? "Cube" : "2D";
}

bool IsPrimary(const Node *n) {
  return n->parenthesized || n->kind == NodeKind::kLiteral || n->kind == NodeKind::kVariable ||
         n->kind == NodeKind::kCall || n->kind == NodeKind::kMember || n->kind == NodeKind::kIndex;
}

// Linear search; the first output with the name wins, and null means the name is no vertex output.
const VertexOutput *FindOutput(const ShaderDescription &d, const std::string &name) {
  for (const auto &out : d.vertex_outputs)
    if (out.name == name) return &out;
  return nullptr;
}

}  // namespace

// ---- GLSL21 ----

GLSL21Translator::GLSL21Translator() {
  // ZTSL built-ins whose GLSL function has another spelling. User names are escaped by UserName,
  // so a user function called "mix" becomes "_mix" and cannot clash with the renamed "lerp".
  renames_ = {{"atan2", "atan"}, {"frac", "fract"}, {"lerp", "mix"}, {"rsqrt", "inversesqrt"}};
}

// Clears the per-translation state so one translator object can be reused for the next program.
void GLSL21Translator::Reset() {
  Translator::Reset();
  position_output_.clear();
  extensions_.clear();
  helpers_.clear();
  viewport_needed_ = false;
}

void GLSL21Translator::Prepare() {
  // If several outputs have the position class, the last one listed is the one treated as
  // gl_Position.
  for (const auto &out : description_->vertex_outputs)
    if (out.semantic_class == OutputClass::kPosition) position_output_ = out.name;
  if (IsRayTracingType(shader_type_))
    Unsupported(Format("'%s' shaders are not supported.", ShaderTypeName(shader_type_)));
}

std::string GLSL21Translator::UserName(const std::string &name) {
  // Example: a user variable "texture" is written "_texture", and "gl_Color" becomes "_gl_Color".
  // Both are names that no ZTSL name can take.
  if (ReservedWords().count(name) || name.compare(0, 3, "gl_") == 0) return "_" + name;
  return name;
}

std::string GLSL21Translator::TypeName(const Type &type) {
  const char *scalar = nullptr, *vector = nullptr;
  switch (type.base) {
    case BaseType::kFloat:
      scalar = "float";
      vector = "vec";
      break;
    case BaseType::kInt:
      scalar = "int";
      vector = "ivec";
      break;
    case BaseType::kBool:
      scalar = "bool";
      vector = "bvec";
      break;
    case BaseType::kVoid: return "void";
    case BaseType::kStruct: return type.structure ? UserName(type.structure->name) : "struct";
    case BaseType::kUint:
      // Unsigned types are allowed only when the target sets unsigned_supported_; the name "uint"
      // is still produced after the report.
      if (!unsigned_supported_) Unsupported("unsigned integers are not supported.");
      scalar = "uint";
      vector = "uvec";
      break;
    default:
      // Textures and other non-value types have no GLSL spelling here, so they fall back to the
      // ZTSL name of their element type after the report.
      Unsupported(Format("type '%s' is not supported.", ShaderTool::TypeName(type.Element()).c_str()));
      return ShaderTool::TypeName(type.Element());
  }
  // Example: a float matrix of size 3 becomes "mat3", a float of size 4 becomes "vec4", and an int
  // of size 1 stays "int".
  if (type.matrix) return "mat" + std::to_string(type.size);
  if (type.size > 1) return vector + std::to_string(type.size);
  return scalar;
}

std::string GLSL21Translator::ValueTypeName(const ValueType &type) const {
  Type t;
  switch (type.base) {
    case ValueBase::kBool: t = Type::Basic(BaseType::kBool, type.components); break;
    case ValueBase::kInt: t = Type::Basic(BaseType::kInt, type.components); break;
    default: t = Type::Basic(BaseType::kFloat, type.components, type.matrix); break;
  }
  // TypeName is non-const because it can report unsupported types, hence the cast. Any base other
  // than bool or int, uint included, is written as float, keeping the matrix flag.
  return const_cast<GLSL21Translator *>(this)->TypeName(t);
}

bool GLSL21Translator::TravelsAsFloat(const ValueType &type) const {
  // Bools always cross between stages as floats. Ints do so only when the target lacks integer
  // varyings.
  return type.base == ValueBase::kBool || (type.base == ValueBase::kInt && !IntegerVaryings());
}

std::string GLSL21Translator::VaryingType(const ValueType &type) const {
  // Example: an int with 3 components, on a target without integer varyings, is declared "vec3".
  if (!TravelsAsFloat(type)) return ValueTypeName(type);
  ValueType as_float = type;
  as_float.base = ValueBase::kFloat;
  return ValueTypeName(as_float);
}

std::string GLSL21Translator::VaryingKeyword(const ValueType &, bool) const { return "varying"; }

void GLSL21Translator::RequireExtension(const std::string &name) {
  if (std::find(extensions_.begin(), extensions_.end(), name) == extensions_.end()) extensions_.push_back(name);
}

void GLSL21Translator::WriteHeader() {
  // Extensions appear in the order they were first requested, one require line each.
  for (const auto &extension : extensions_) header_ += "#extension " + extension + " : require\n";
}

void GLSL21Translator::WriteDeclarations() {
  // Out writes to whatever out_ points at. It is redirected here and restored to the body at the
  // end, so anything written later lands in the body again.
  out_ = &declarations_;
  if (shader_type_ == kVertexShader) {
    WriteVertexInputDeclarations();
    WriteConstantDeclarations();
    WriteVertexOutputDeclarations();
  } else {
    WritePixelInputDeclarations();
    WriteConstantDeclarations();
    WriteSamplerDeclarations();
    // viewport_needed_ is set only while a pixel input of position class is written, so the
    // uniform exists only when the body read the position.
    if (viewport_needed_) Out("uniform vec4 _const_viewport_dimensions;\n");
    WritePixelOutputDeclarations();
  }
  WriteBufferDeclarations();
  WriteImageDeclarations();
  WriteRayTextureDeclarations();
  // A blank line separates the declarations from the helper functions, and only when something was
  // declared.
  if (!declarations_.empty()) Out("\n");
  for (const auto &helper : helpers_) Out(helper);
  out_ = &body_;
}

void GLSL21Translator::WriteVertexInputDeclarations() {
  for (const auto &input : description_->vertex_inputs) {
    // Integer inputs arrive through float attribute pointers: declared as
    // floats and converted where they are read.
    const Type type = Type::Basic(BaseType::kFloat, VertexInputSize(input.semantic));
    // Example: an input whose semantic has size 3 is declared as "vec3 _in_<name>" after the
    // keyword, whatever its ZTSL base type.
    Out(std::string(VertexInputKeyword()) + " " + TypeName(type) + " _in_" + input.name + ";\n");
  }
}

void GLSL21Translator::WriteConstantDeclarations() {
  auto declare = [&](const ShaderConstant &c) {
    Out("uniform " + ValueTypeName(c.type) + " _const_" + c.name);
    // A count of 1 or less declares a plain uniform with no brackets.
    if (c.array_count > 1) Out("[" + std::to_string(c.array_count) + "]");
    Out(";\n");
  };
  if (shader_type_ == kVertexShader)
    for (const auto &c : description_->vertex_constants) declare(c);
  if (shader_type_ == kPixelShader)
    for (const auto &c : description_->pixel_constants) declare(c);
  // Shared constants are declared only for descriptions of version 2.4 or later.
  if (description_->version >= ShaderXmlVersion(2, 4))
    for (const auto &c : description_->constants) declare(c);
}

void GLSL21Translator::WriteVertexOutputDeclarations() {
  for (const auto &out : description_->vertex_outputs) {
    // The position output is written through gl_Position, so it has no varying of its own.
    if (out.semantic_class == OutputClass::kPosition) continue;
    Out(VaryingKeyword(out.type, true) + " " + VaryingType(out.type) + " _vary_" + out.name + ";\n");
  }
  // Outputs that travel as floats are written through a variable of their
  // own type, converted once at the end of main.
  for (const auto &out : description_->vertex_outputs)
    if (out.semantic_class != OutputClass::kPosition && TravelsAsFloat(out.type))
      Out(ValueTypeName(out.type) + " _vout_" + out.name + ";\n");
}

void GLSL21Translator::WritePixelInputDeclarations() {
  for (const auto &out : description_->vertex_outputs) {
    if (out.semantic_class == OutputClass::kPosition) continue;
    // Must mirror WriteVertexOutputDeclarations name for name and type for type, or the two stages
    // would not link.
    Out(VaryingKeyword(out.type, false) + " " + VaryingType(out.type) + " _vary_" + out.name + ";\n");
  }
}

void GLSL21Translator::WriteSamplerDeclarations() {
  for (const auto &texture : description_->pixel_textures) {
    // Dimension code 1 means a 3D texture and 2 a cube; any other value gives sampler2D.
    const char *dimension = texture.dimension == 1 ? "3D" : texture.dimension == 2 ? "Cube" : "2D";
    Out(std::string("uniform sampler") + dimension + " _tex_" + texture.name + ";\n");
  }
}

void GLSL21Translator::WriteFunction(const Node *function) {
  const Node *body = FunctionBody(function);
  std::vector<const VertexOutput *> converted;
  // Only a vertex main with a body, and at least one output carried as floats, takes the special
  // path below; everything else goes through the base writer.
  if (shader_type_ == kVertexShader && body && function->text == "main")
    for (const auto &out : description_->vertex_outputs)
      if (out.semantic_class != OutputClass::kPosition && TravelsAsFloat(out.type)) converted.push_back(&out);
  if (converted.empty()) {
    Translator::WriteFunction(function);
    return;
  }
  // main cannot return early, so its end is where every output is final.
  current_function_ = function;
  Out("void main()\n{\n");
  ++depth_;
  for (const Node *statement : body->children) WriteStatement(statement);
  for (const VertexOutput *out : converted)
    Out("\t_vary_" + out->name + " = " + VaryingType(out->type) + "(_vout_" + out->name + ");\n");
  --depth_;
  Out("}\n\n");
  current_function_ = nullptr;
}

void GLSL21Translator::WriteInitializerList(const Node *declarator) {
  const Node *items = declarator->Child(0);
  // Emits a GLSL array constructor, e.g. " = float[](1.0, 2.0)", with the items written by
  // WriteListItems.
  Out(" = " + TypeName(items->type) + "[]\n");
  WriteListItems(items, "(", ")");
}

void GLSL21Translator::WriteConstantReference(const Node *variable) { Out("_const_" + variable->text); }

const Node *GLSL21Translator::BuiltinObject(const Node *member) {
  const Node *object = member->Child(0);
  // Only a plain, unparenthesized variable with no swizzle qualifies, e.g. "input.uv" but not
  // "(input).uv".
  if (member->swizzle_count > 0 || !object || object->kind != NodeKind::kVariable || object->parenthesized)
    return nullptr;
  // The object must also be a builtin symbol of struct type, such as input, output or constants.
  if (!object->symbol || !object->symbol->builtin || object->type.base != BaseType::kStruct) return nullptr;
  return object;
}

void GLSL21Translator::WriteOperand(const Node *operand) {
  // Primary expressions bind tightly enough to be pasted as they are. Anything else is wrapped so
  // that "x + 1" inside the modulo expansion stays "(x + 1)".
  if (IsPrimary(operand)) {
    WriteExpression(operand);
    return;
  }
  Out("(");
  WriteExpression(operand);
  Out(")");
}

std::string GLSL21Translator::ModuloHelper(const Type &left, const Type &right, bool assign) {
  const std::string a = TypeName(left), b = TypeName(right);
  const std::string name = assign ? "_zt_mod_assign" : "_zt_mod";
  // Example: int operands without assignment give "int _zt_mod(int a, int b)". The assigning form
  // takes "inout" a, stores the remainder in it and returns it.
  std::string text = a + " " + name + "(" + (assign ? "inout " : "") + a + " a, " + b + " b)\n{\n";
  text += assign ? "\ta = a - b * (a / b);\n\treturn a;\n}\n\n" : "\treturn a - b * (a / b);\n}\n\n";
  // Helpers are deduplicated by their full text, so each type pair and form is emitted once;
  // different pairs share a name and rely on GLSL overloading.
  if (std::find(helpers_.begin(), helpers_.end(), text) == helpers_.end()) helpers_.push_back(text);
  return name;
}

// The remainder truncates toward zero (-7 % 3 is -1), as integer division
// does; mod() would floor. Operands with side effects go through a helper
// so that each is evaluated once.
void GLSL21Translator::WriteModulo(const Node *e) {
  const Node *a = e->Child(0), *b = e->Child(1);
  const bool assign = e->kind == NodeKind::kAssignment;
  // Without side effects each operand is written twice. Example: -7 % 3 gives -7 - 3 * (-7 / 3) =
  // -7 - 3 * (-2) = -1.
  if (!HasSideEffects(a) && !HasSideEffects(b)) {
    if (assign) {
      WriteExpression(a);
      Out(" = ");
    } else {
      Out("(");
    }
    WriteOperand(a);
    Out(" - ");
    WriteOperand(b);
    Out(" * (");
    WriteOperand(a);
    Out(" / ");
    WriteOperand(b);
    // The assigning form is a plain assignment, "x = x - 3 * (x / 3)", so no extra parenthesis
    // pair is opened.
    Out(assign ? ")" : "))");
    return;
  }
  // Example: "v[i++] % n" becomes "_zt_mod(v[i++], n)", so i is incremented once.
  Out(ModuloHelper(a->type, b->type, assign) + "(");
  WriteExpression(a);
  Out(", ");
  WriteExpression(b);
  Out(")");
}

void GLSL21Translator::WriteOperator(const Node *e) {
  // Members of builtin objects never reach the base writer; they are mapped to GLSL names below.
  if (e->kind == NodeKind::kMember && BuiltinObject(e)) {
    WriteBuiltInMember(e);
    return;
  }
  if ((e->kind == NodeKind::kBinary && e->op == Operator::kModulo) ||
      (e->kind == NodeKind::kAssignment && e->op == Operator::kModuloAssign)) {
    // The unsigned check runs here because WriteModulo bypasses the base operator writer.
    if (e->type.base == BaseType::kUint && !unsigned_supported_) Unsupported("unsigned integers are not supported.");
    WriteModulo(e);
    return;
  }
  Translator::WriteOperator(e);
}

void GLSL21Translator::WriteBuiltInMember(const Node *member) {
  const std::string &object = BuiltinObject(member)->text;
  // Dispatches on the object's name; any builtin struct not named here is reported as unsupported.
  if (object == "input")
    WriteInputMember(member);
  else if (object == "output")
    WriteOutputMember(member);
  else if (object == "constants")
    WriteConstantMember(member);
  else if (object == "texture")
    WriteTextureReference(member);
  else if (object == "buffers")
    WriteBufferReference(member);
  else if (object == "images")
    WriteImageReference(member);
  else
    Unsupported(Format("'%s' is not supported.", object.c_str()));
}

void GLSL21Translator::WriteBufferReference(const Node *) { Unsupported("buffers are not supported."); }
void GLSL21Translator::WriteImageReference(const Node *) { Unsupported("images are not supported."); }
void GLSL21Translator::WriteConstantMember(const Node *member) { Out("_const_" + member->text); }
void GLSL21Translator::WriteTextureReference(const Node *member) { Out("_tex_" + member->text); }

// GLSL 1.20 has neither index without the extension (Mesa refuses them).
void GLSL21Translator::WriteInstanceId() {
  // RequireExtension keeps one entry per name, so repeated reads add the extension once.
  RequireExtension("GL_EXT_gpu_shader4");
  Out("gl_InstanceID");
}
void GLSL21Translator::WriteVertexId() {
  RequireExtension("GL_EXT_gpu_shader4");
  Out("gl_VertexID");
}

void GLSL21Translator::WriteInputMember(const Node *member) {
  const std::string &name = member->text;
  if (shader_type_ == kVertexShader) {
    if (name == "instance_id") return WriteInstanceId();
    if (name == "vertex_id") return WriteVertexId();
    // Inputs are declared as floats, so non-float inputs get a constructor, e.g.
    // "ivec2(_in_bone)".
    if (member->type.base != BaseType::kFloat)
      Out(TypeName(member->type) + "(_in_" + name + ")");
    else
      Out("_in_" + name);
    return;
  }
  if (name == "face_direction") return Out(FaceDirection());
  if (name == "is_front_facing") return Out("gl_FrontFacing");
  if (name == position_output_) {
    // The engine's pixel origin is the top left.
    viewport_needed_ = true;
    // Flips y against the viewport height. Example: height 720 and gl_FragCoord.y 0.5 give 719.5.
    Out("vec4(gl_FragCoord.x, _const_viewport_dimensions.y - gl_FragCoord.y, gl_FragCoord.zw)");
    return;
  }
  // Unknown names and outputs carried in their own type are read directly from the varying.
  const VertexOutput *out = FindOutput(*description_, name);
  if (!out || !TravelsAsFloat(out->type)) {
    Out("_vary_" + name);
    return;
  }
  // Carried as floats and interpolated: rounded back to the exact value.
  if (out->type.base == ValueBase::kBool)
    Out("(_vary_" + name + " > " + FloatText("0.5") + ")");
  else
    Out(TypeName(member->type) + "(floor(_vary_" + name + " + " + FloatText("0.5") + "))");
}

void GLSL21Translator::WriteOutputMember(const Node *member) {
  const std::string &name = member->text;
  // In a pixel shader every output member, whatever its name, writes the single gl_FragColor.
  if (shader_type_ != kVertexShader) return Out("gl_FragColor");
  if (name == position_output_) return Out("gl_Position");
  const VertexOutput *out = FindOutput(*description_, name);
  // Outputs carried as floats are written through their _vout_ variable, and the converted value
  // reaches _vary_ at the end of main.
  Out((out && TravelsAsFloat(out->type) ? "_vout_" : "_vary_") + name);
}

bool GLSL21Translator::UnsupportedFunction(BuiltinFunction id) const {
  switch (id) {
    case BuiltinFunction::k_floatBitsToUint:
    case BuiltinFunction::k_loadIndices:
    case BuiltinFunction::k_objectSpaceToWorld:
    case BuiltinFunction::k_sampleTextureCompareLodZero:
    case BuiltinFunction::k_sampleTextureCompareLodZeroOffset:
    case BuiltinFunction::k_storeImage:
    case BuiltinFunction::k_trace:
    // For these the caller reports the function and still writes a call in the base form, so the
    // text stays well formed.
    case BuiltinFunction::k_unpackUnorm4ToFloat4: return true;
    default: return false;
  }
}

std::string GLSL21Translator::SamplingName(const Node *call) const {
  // A call without a first argument is treated as sampling a 2D texture.
  const BaseType dimension = call->Child(0) ? call->Child(0)->type.base : BaseType::kTexture2D;
  std::string name = std::string("texture") + DimensionSuffix(dimension);
  switch (BuiltinFunction(call->builtin_id)) {
    case BuiltinFunction::k_sampleTextureGrad: name += "Grad"; break;
    case BuiltinFunction::k_sampleTextureLod: name += "Lod"; break;
    case BuiltinFunction::k_sampleTextureLodOffset: name += "LodOffset"; break;
    // Plain sampling needs no extension, e.g. "texture3D". The Lod, Grad and LodOffset forms, e.g.
    // "textureCubeLod", require GL_EXT_gpu_shader4.
    default: return name;
  }
  const_cast<GLSL21Translator *>(this)->RequireExtension("GL_EXT_gpu_shader4");
  return name;
}

std::string GLSL21Translator::CalleeName(const Node *call) {
  if (call->callee == CalleeKind::kBuiltinFunction) {
    switch (BuiltinFunction(call->builtin_id)) {
      case BuiltinFunction::k_sampleTexture:
      case BuiltinFunction::k_sampleTextureGrad:
      case BuiltinFunction::k_sampleTextureLod:
      case BuiltinFunction::k_sampleTextureLodOffset: return SamplingName(call);
      default: break;
    }
  }
  return Translator::CalleeName(call);
}

void GLSL21Translator::WriteCall(const Node *call) {
  if (call->callee != CalleeKind::kBuiltinFunction) return Translator::WriteCall(call);
  const BuiltinFunction id = BuiltinFunction(call->builtin_id);
  if (UnsupportedFunction(id)) {
    Unsupported(Format("function '%s' is not supported.", call->text.c_str()));
    return Translator::WriteCall(call);
  }
  switch (id) {
    case BuiltinFunction::k_all:
    case BuiltinFunction::k_any: {
      const Node *argument = call->Child(0);
      // Example: all() of a float3 v becomes "all(bvec3(v))", converting the components to bools
      // first.
      Out(call->text + "(bvec" + std::to_string(argument ? argument->type.size : 1) + "(");
      WriteExpression(argument);
      Out("))");
      return;
    }
    case BuiltinFunction::k_saturate:
      Out("clamp(");
      WriteExpression(call->Child(0));
      // Example: saturate(x) becomes "clamp(x, 0.0, 1.0)", with the constants written in the
      // target's float form by FloatText.
      Out(", " + FloatText("0.0") + ", " + FloatText("1.0") + ")");
      return;
    case BuiltinFunction::k_sincos:
      // sincos(x, s, c) becomes "s = sin(x); c = cos(x)". The angle is written twice and so is
      // evaluated twice.
      WriteExpression(call->Child(1));
      Out(" = sin(");
      WriteExpression(call->Child(0));
      Out("); ");
      WriteExpression(call->Child(2));
      Out(" = cos(");
      WriteExpression(call->Child(0));
      Out(")");
      return;
    default: return Translator::WriteCall(call);
  }
}

// ---- GLSL31 ----

GLSL31Translator::GLSL31Translator() { bitwise_supported_ = true; }

// Example: an int2 varying is declared "flat out" in the vertex shader and "flat in" in the pixel
// shader. Bools and floats get no qualifier.
std::string GLSL31Translator::VaryingKeyword(const ValueType &type, bool vertex) const {
  // Integers cannot be interpolated.
  return std::string(type.base == ValueBase::kInt ? "flat " : "") + (vertex ? "out" : "in");
}

// These targets overload the sampling functions on the sampler type, so no dimension suffix and no
// extension are needed.
std::string GLSL31Translator::SamplingName(const Node *call) const {
  switch (BuiltinFunction(call->builtin_id)) {
    case BuiltinFunction::k_sampleTextureGrad: return "textureGrad";
    case BuiltinFunction::k_sampleTextureLod: return "textureLod";
    case BuiltinFunction::k_sampleTextureLodOffset: return "textureLodOffset";
    default: return "texture";
  }
}

// These built-ins are core here, so no extension is requested.
void GLSL31Translator::WriteInstanceId() { Out("gl_InstanceID"); }
void GLSL31Translator::WriteVertexId() { Out("gl_VertexID"); }

void GLSL31Translator::WriteOutputMember(const Node *member) {
  if (shader_type_ == kVertexShader) return GLSL21Translator::WriteOutputMember(member);
  // Pixel outputs go to the named out variables declared by WritePixelOutputDeclarations instead
  // of gl_FragColor.
  Out("_out_" + member->text);
}

void GLSL31Translator::WritePixelOutputDeclarations() {
  // One vec4 out per name; their locations are left to the linker or the host.
  for (const auto &name : description_->pixel_outputs) Out("out vec4 _out_" + name + ";\n");
}

// ---- ESSL20 ----

void ESSL20Translator::WriteHeader() {
  GLSL21Translator::WriteHeader();
  // Only the fragment stage has no default float precision. highp is chosen when the device
  // defines GL_FRAGMENT_PRECISION_HIGH, mediump otherwise.
  if (shader_type_ == kPixelShader)
    header_ +=
        "#if defined(GL_FRAGMENT_PRECISION_HIGH)\n\nprecision highp float;\n\n#else\n\nprecision mediump float;\n\n"
        "#endif\n\n";
}

void ESSL20Translator::WriteLiteral(const Node *literal) {
  // ES 1.00 has no float suffix.
  if (literal->literal_kind == LiteralKind::kFloat) return WriteFloat(literal, false);
  GLSL21Translator::WriteLiteral(literal);
}

// These are unavailable here in addition to everything GLSL21Translator already refuses.
bool ESSL20Translator::UnsupportedFunction(BuiltinFunction id) const {
  switch (id) {
    case BuiltinFunction::k_sampleTextureGrad:
    case BuiltinFunction::k_sampleTextureLod:
    case BuiltinFunction::k_sampleTextureLodOffset:
    case BuiltinFunction::k_transpose: return true;
    default: return GLSL21Translator::UnsupportedFunction(id);
  }
}

void ESSL20Translator::WriteInstanceId() { Unsupported("'input.instance_id' is not supported."); }
void ESSL20Translator::WriteVertexId() { Unsupported("'input.vertex_id' is not supported."); }

void ESSL20Translator::WriteDeclarationStatement(const Node *list) {
  for (const Node *declarator : list->children) {
    const Node *initializer = declarator->Child(0);
    // Declarators without an initializer list are written as a normal declaration, one statement
    // each.
    if (!initializer || initializer->kind != NodeKind::kInitializerList) {
      Indent();
      Out(DeclaratorPrefix(list) + " ");
      WriteDeclarator(list, declarator);
      Out(";\n");
      continue;
    }
    if (!current_function_) {
      // The per-item assignments below need a function body, so a global array with a list is only
      // reported.
      Unsupported("array declarations in global scope are not supported.");
      continue;
    }
    // ES 1.00 has no array constructors: each item is assigned.
    const std::string name = UserName(declarator->text);
    Indent();
    // Example: "float w[3] = {1, 2, 3};" becomes "float w[3];" followed by "w[0] = 1.0;", "w[1] =
    // 2.0;" and "w[2] = 3.0;".
    Out(DeclaratorPrefix(list) + " " + name + "[" + std::to_string(declarator->array_size) + "];\n");
    for (size_t i = 0; i < initializer->children.size(); ++i) {
      Indent();
      Out(Format("%s[%i] = ", name.c_str(), int(i)));
      WriteExpression(initializer->children[i]);
      Out(";\n");
    }
  }
}

void ESSL20Translator::WriteFor(const Node *loop) {
  // ES 2 guarantees only "i++", "i--", "i += c" and "i -= c" as the step.
  const Node *step = loop->Child(2);
  // Only an unparenthesized pre-increment or pre-decrement step is rewritten; other steps are
  // written unchanged.
  if (step && step->kind == NodeKind::kUnary && !step->parenthesized &&
      (step->op == Operator::kPreIncrement || step->op == Operator::kPreDecrement)) {
    // The step and loop are copied onto the stack, so the program's tree is left untouched. The
    // copies live only for the call below, which turns "++i" into "i++".
    Node postfix = *step;
    postfix.op = step->op == Operator::kPreIncrement ? Operator::kPostIncrement : Operator::kPostDecrement;
    Node copy = *loop;
    copy.children[2] = &postfix;
    return GLSL21Translator::WriteFor(&copy);
  }
  GLSL21Translator::WriteFor(loop);
}

// ---- ESSL30 ----

void ESSL30Translator::WriteHeader() {
  GLSL31Translator::WriteHeader();
  // Float gets high precision in the fragment stage. sampler3D has no default precision in ES 3.00
  // fragment shaders, so one is set here.
  if (shader_type_ == kPixelShader) header_ += "precision highp float;\nprecision lowp sampler3D;\n\n";
}

void ESSL30Translator::WritePixelOutputDeclarations() {
  int index = 0;
  for (const auto &name : description_->pixel_outputs)
    Out(Format("layout(location = %i) out vec4 _out_%s;\n", index++, name.c_str()));
}

}  // namespace ShaderTool

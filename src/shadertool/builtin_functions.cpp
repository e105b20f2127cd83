/*
 * Describes the built-in functions of the shader language as overload lists, each holding a return
 * type followed by parameter types, and hands each shader type the subset it may call. Build fills
 * the list once, on the first call to AllTables, and entries keep their order of addition.
 * BuiltinFunctionsFor returns pointers into that static list, which stay valid for the rest of the
 * program.
 */
#include "shadertool/builtin_functions.h"

#include "shadertool/shader_targets.h"

namespace ShaderTool {

namespace {

Type F(int n = 1) { return Type::Basic(BaseType::kFloat, n); }
Type I(int n = 1) { return Type::Basic(BaseType::kInt, n); }
Type U(int n = 1) { return Type::Basic(BaseType::kUint, n); }
Type M(int n) { return Type::Basic(BaseType::kFloat, n, true); }
Type B() { return Type::Basic(BaseType::kBool); }
Type V() { return Type::Basic(BaseType::kVoid); }
Type T2() { return Type::Basic(BaseType::kTexture2D); }
Type T3() { return Type::Basic(BaseType::kTexture3D); }
Type TC() { return Type::Basic(BaseType::kTextureCube); }

struct Tables {
  std::vector<BuiltinFunctionEntry> entries;
  // The returned reference is only good until the next Add, since push_back may move the entries,
  // so each entry gets all its overloads before the next is added.
  BuiltinFunctionEntry &Add(BuiltinFunction id) {
    entries.push_back({id, BuiltinFunctionName(id), {}});
    return entries.back();
  }
};

Tables Build() {
  Tables t;
  using BF = BuiltinFunction;
  for (BF id : {BF::k_abs,     BF::k_acos,  BF::k_asin,     BF::k_atan, BF::k_ceil, BF::k_cos,  BF::k_degrees,
                BF::k_exp,     BF::k_exp2,  BF::k_floor,    BF::k_frac, BF::k_log,  BF::k_log2, BF::k_normalize,
                BF::k_radians, BF::k_rsqrt, BF::k_saturate, BF::k_sign, BF::k_sin,  BF::k_sqrt, BF::k_tan}) {
    auto &e = t.Add(id);
    // Unary functions take one float scalar or vector of size 1 to 4 and return the same type.
    for (int n = 1; n <= 4; ++n) e.overloads.push_back({F(n), {F(n)}});
  }
  {
    auto &e = t.Add(BF::k_clamp);
    for (int n = 1; n <= 4; ++n) e.overloads.push_back({F(n), {F(n), F(n), F(n)}});
  }
  t.Add(BF::k_cross).overloads.push_back({F(3), {F(3), F(3)}});
  for (BF id : {BF::k_all, BF::k_any}) {
    auto &e = t.Add(id);
    // all and any accept only int or uint vectors of 2 to 4 components; float and bool arguments
    // have no overload.
    for (int n = 2; n <= 4; ++n) e.overloads.push_back({B(), {I(n)}});
    for (int n = 2; n <= 4; ++n) e.overloads.push_back({B(), {U(n)}});
  }
  {
    auto &e = t.Add(BF::k_sincos);
    for (int n = 1; n <= 4; ++n) e.overloads.push_back({V(), {F(n), F(n), F(n)}});
  }
  for (BF id : {BF::k_atan2, BF::k_max, BF::k_min, BF::k_pow, BF::k_reflect, BF::k_step}) {
    auto &e = t.Add(id);
    for (int n = 1; n <= 4; ++n) e.overloads.push_back({F(n), {F(n), F(n)}});
  }
  for (BF id : {BF::k_dot, BF::k_distance}) {
    auto &e = t.Add(id);
    // dot and distance reduce two equal-sized vectors to a float scalar.
    for (int n = 1; n <= 4; ++n) e.overloads.push_back({F(), {F(n), F(n)}});
  }
  {
    auto &e = t.Add(BF::k_length);
    for (int n = 1; n <= 4; ++n) e.overloads.push_back({F(), {F(n)}});
  }
  {
    auto &e = t.Add(BF::k_lerp);
    for (int n = 1; n <= 4; ++n) e.overloads.push_back({F(n), {F(n), F(n), F(n)}});
    // Additional forms blend vectors with one scalar weight, e.g. lerp(float3, float3, float).
    for (int n = 2; n <= 4; ++n) e.overloads.push_back({F(n), {F(n), F(n), F()}});
  }
  {
    auto &e = t.Add(BF::k_smoothstep);
    for (int n = 1; n <= 4; ++n) e.overloads.push_back({F(n), {F(n), F(n), F(n)}});
  }
  {
    auto &e = t.Add(BF::k_transpose);
    for (int n = 2; n <= 4; ++n) e.overloads.push_back({M(n), {M(n)}});
  }
  t.Add(BF::k_floatBitsToUint).overloads.push_back({U(), {F()}});
  t.Add(BF::k_unpackUnorm4ToFloat4).overloads.push_back({F(4), {U()}});
  {
    auto &e = t.Add(BF::k_sampleTexture);
    e.overloads = {{F(4), {T2(), F(2)}}, {F(4), {T3(), F(3)}}, {F(4), {TC(), F(3)}}};
  }
  {
    auto &e = t.Add(BF::k_sampleTextureLod);
    e.overloads = {{F(4), {T2(), F(2), F()}}, {F(4), {T3(), F(3), F()}}, {F(4), {TC(), F(3), F()}}};
  }
  {
    auto &e = t.Add(BF::k_sampleTextureGrad);
    e.overloads = {
        {F(4), {T2(), F(2), F(2), F(2)}}, {F(4), {T3(), F(3), F(3), F(3)}}, {F(4), {TC(), F(3), F(3), F(3)}}};
  }
  {
    auto &e = t.Add(BF::k_sampleTextureLodOffset);
    e.overloads = {{F(4), {T2(), F(2), F(), I(2)}}, {F(4), {T3(), F(3), F(), I(3)}}};
  }
  t.Add(BF::k_sampleTextureCompareLodZero).overloads.push_back({F(), {T2(), F(2), F()}});
  t.Add(BF::k_sampleTextureCompareLodZeroOffset).overloads.push_back({F(), {T2(), F(2), F(), I(2)}});
  {
    auto &e = t.Add(BF::k_objectSpaceToWorld);
    e.overloads = {{F(3), {F(3)}}, {F(4), {F(4)}}};
  }
  {
    auto &e = t.Add(BF::k_loadIndices);
    const Type index = Type::Basic(BaseType::kIndexBuffer, 3);
    e.overloads = {{U(3), {index, U()}}, {U(3), {index, I()}}};
  }
  {
    auto &e = t.Add(BF::k_storeImage);
    const Type image = Type::Basic(BaseType::kImage2D);
    e.overloads = {{V(), {image, I(2), F(4)}}, {V(), {image, U(2), F(4)}}};
  }
  {
    // trace(flags, origin, direction, minimum distance, maximum distance, payload slot)
    auto &e = t.Add(BF::k_trace);
    // The two forms differ only in the type of the flags argument, int or uint.
    e.overloads = {{V(), {I(), F(3), F(3), F(), F(), I()}}, {V(), {U(), F(3), F(3), F(), F(), I()}}};
  }
  return t;
}

const Tables &AllTables() {
  // Built on the first call; static local initialization runs once even if several threads call
  // it.
  static const Tables tables = Build();
  return tables;
}

}  // namespace

const char *BuiltinFunctionName(BuiltinFunction id) {
  // The names come from the same list as the enum, so kNames[i] names id i.
  static const char *const kNames[] = {
#define ZT_BUILTIN_NAME(name) #name,
      ZTSL_BUILTIN_FUNCTIONS(ZT_BUILTIN_NAME)
#undef ZT_BUILTIN_NAME
  };
  const int index = int(id);
  // Ids outside the enum get an empty name instead of reading past the array.
  return index >= 0 && index < int(BuiltinFunction::kCount) ? kNames[index] : "";
}

std::vector<const BuiltinFunctionEntry *> BuiltinFunctionsFor(ShaderType shader_type) {
  std::vector<const BuiltinFunctionEntry *> result;
  const bool ray = IsRayTracingType(shader_type);
  for (const auto &entry : AllTables().entries) {
    const BuiltinFunction id = entry.id;
    const bool texture =
        id >= BuiltinFunction::k_sampleTexture && id <= BuiltinFunction::k_sampleTextureCompareLodZeroOffset;
    // Vertex shaders get none of the sampling functions.
    if (texture && shader_type == kVertexShader) continue;
    if (id == BuiltinFunction::k_objectSpaceToWorld && shader_type != kRayClosestHitShader) continue;
    // Index loading, image stores and tracing are offered only to ray tracing shader types.
    if ((id == BuiltinFunction::k_loadIndices || id == BuiltinFunction::k_storeImage ||
         id == BuiltinFunction::k_trace) &&
        !ray)
      continue;
    result.push_back(&entry);
  }
  return result;
}

}  // namespace ShaderTool

/*
 * Builds descriptions and source text for correct shaders used by the shader tool tests. Each
 * Description function fills a ShaderDescription field by field, and DistanceFieldDescription
 * starts from SpriteDescription. The code strings use the names those descriptions declare,
 * through input., output., constants., texture., buffers., images. and ray_payloads. The local
 * Constant helper sets a constant's byte size from its type and count.
 */
#include "test_shaders.h"

#include "shader_test_support.h"

namespace ZTShaderTest {

using namespace ShaderTool;

namespace {
// byte_size is 64 for matrix types and 16 otherwise, times the array count. Count 0 means no array
// and counts as 1, so FLOAT4 with count 4 gives 64, and a lone FLOAT4X4 also gives 64.
ShaderConstant Constant(const char *name, const char *type, int count = 0) {
  ShaderConstant c;
  c.name = name;
  c.type = ParseValueType(type, false, false);
  c.array_count = count;
  c.byte_size = (c.type.matrix ? 64 : 16) * (count ? count : 1);
  return c;
}
}  // namespace

ShaderDescription DistanceFieldDescription() {
  ShaderDescription d = SpriteDescription();
  // smoothing is read by kDistanceFieldPixelShader as constants.smoothing.x.
  d.tags = "DISTANCE_FIELD";
  d.pixel_constants = {Constant("smoothing", "FLOAT4")};
  return d;
}

ShaderDescription LitMeshDescription() {
  ShaderDescription d;
  d.version = ShaderXmlVersion(2, 3);
  d.vertex_inputs = {{"position", 1, ValueBase::kFloat, 3},
                     {"color", 2, ValueBase::kFloat, 4},
                     {"texture_coordinate", 4, ValueBase::kFloat, 2},
                     {"normal", 8, ValueBase::kFloat, 3}};
  d.vertex_constants = {Constant("world", "FLOAT4X4"), Constant("view_projection", "FLOAT4X4")};
  // normal travels as texture coordinate 0, so the uv output takes index 1.
  d.vertex_outputs = {
      {"position", ParseValueType("FLOAT4", false, false), OutputClass::kPosition, 0},
      {"normal", ParseValueType("FLOAT3", false, false), OutputClass::kTextureCoordinate, 0},
      {"texture_coordinate", ParseValueType("FLOAT2", false, false), OutputClass::kTextureCoordinate, 1}};
  // Both light arrays hold 4 entries, matching LIGHT_COUNT in kLitMeshPixelShader, which indexes
  // them from 0 to 3.
  d.pixel_constants = {Constant("light_directions", "FLOAT4", 4), Constant("light_colors", "FLOAT4", 4),
                       Constant("ambient", "FLOAT4")};
  PixelTexture diffuse;
  diffuse.name = "diffuse";
  d.pixel_textures = {diffuse};
  d.pixel_outputs = {"color"};
  return d;
}

ShaderDescription RayTracingDescription() {
  ShaderDescription d;
  d.version = ShaderXmlVersion(2, 4);
  d.ray_tracing_group = 1;
  // The group value and its flag are set together; the XML checks require ray_tracing_group for
  // ray tracing sources.
  d.has_ray_tracing_group = true;
  d.buffers = {{"indices", ParseValueType("INDEX", true, true), 0},
               {"normals", ParseValueType("FLOAT4[]", true, true), 1}};
  d.images = {{"result", ParseValueType("IMAGE2D", true, false)}};
  // color is the input payload at slot 0, which the XML checks demand for closest-hit and miss
  // shaders.
  d.ray_payloads = {{"color", ParseValueType("FLOAT4", true, false), 0, true}};
  PixelTexture albedo;
  albedo.name = "albedo";
  // The texture gets an explicit slot because the XML checks reject slotless pixel textures for
  // ray tracing shaders.
  albedo.slot = 0;
  d.pixel_textures = {albedo};
  return d;
}

const char *const kSpriteVertexShader = R"(// The sprite vertex shader.
void main()
{
  output.position = input.position * constants.world_view_proj;
  output.color = input.color;
  output.texture_coordinate = input.texture_coordinate;
}
)";

const char *const kSpritePixelShader = R"(
void main()
{
  output.color = input.color * sampleTexture(texture.diffuse, input.texture_coordinate);
}
)";

const char *const kDistanceFieldPixelShader = R"(
void main()
{
  float4 color = sampleTexture(texture.diffuse, input.texture_coordinate);
  color.a = smoothstep(0.5 - constants.smoothing.x, 0.5 + constants.smoothing.x, color.a);
  output.color = input.color * color;
}
)";

const char *const kLitMeshVertexShader = R"(
void main()
{
  float4 world_position = input.position * constants.world;
  output.position = world_position * constants.view_projection;
  output.normal = (float4(input.normal, 0.0) * constants.world).xyz;
  output.texture_coordinate = input.texture_coordinate;
}
)";

// Exercises a struct, helper functions, a for loop with continue, while and do loops, a local
// array and discard. The weights sum to 1, so blurred equals total and the lerp returns total
// unchanged. The while loop raises steps to 2, and the do loop brings it back to 0.
const char *const kLitMeshPixelShader = R"(
#define LIGHT_COUNT 4

struct Light
{
  float3 direction;
  float3 color;
};

Light GetLight(int index)
{
  return Light(normalize(constants.light_directions[index].xyz), constants.light_colors[index].rgb);
}

float3 Shade(float3 normal, float3 albedo)
{
  float3 total = constants.ambient.rgb * albedo;
  for (int i = 0; i < LIGHT_COUNT; ++i)
  {
    Light light = GetLight(i);
    float amount = saturate(dot(normal, -light.direction));
    if (amount <= 0.0)
      continue;
    else
      total += light.color * albedo * amount;
  }
  int steps = 0;
  while (steps < 2) { steps++; }
  do { steps--; } while (steps > 0);
  float weights[3] = { 0.25, 0.5, 0.25 };
  float3 blurred = total * weights[0] + total * weights[1] + total * weights[2];
  return lerp(total, blurred, 0.5);
}

void main()
{
  float4 albedo = sampleTexture(texture.diffuse, input.texture_coordinate);
  if (albedo.a < 0.01 || !input.is_front_facing)
    discard;
  output.color = float4(Shade(normalize(input.normal) * input.face_direction, albedo.rgb), albedo.a);
}
)";

// Maps the dispatch position to uv in [0, 1) and then to x, y in [-1, 1) on the plane z = -1. It
// traces along +z between 0.001 and 100, then stores the payload colour.
const char *const kRayGenerationCode = R"(
void main()
{
  float2 uv = float2(input.dispatch_id.xy) / float2(input.dispatch_size.xy);
  float3 origin = float3(uv * 2.0 - 1.0, -1.0);
  ray_payloads.color = float4(0.0, 0.0, 0.0, 0.0);
  trace(RAY_FLAGS_OPAQUE | RAY_FLAGS_CULL_BACK_FACING_TRIANGLES, origin, float3(0.0, 0.0, 1.0), 0.001, 100.0, 0);
  storeImage(images.result, int2(input.dispatch_id.xy), ray_payloads.color);
}
)";

// Reads three indices per triangle, starting at primitive_id × 3, and max keeps the lighting
// factor at 0.2 or more.
const char *const kRayClosestHitCode = R"(
void main()
{
  uint3 corners = loadIndices(buffers.indices, input.primitive_id * 3u);
  float3 normal = normalize(buffers.normals[corners.x].xyz);
  float3 world = objectSpaceToWorld(normal);
  float4 albedo = sampleTextureLod(texture.albedo, input.hit_attribute, 0.0);
  ray_payloads.color = albedo * max(dot(world, float3(0.0, 1.0, 0.0)), 0.2);
}
)";

// Maps each direction component from [-1, 1] to [0, 1]: -1 gives 0, 0 gives 0.5 and 1 gives 1.
const char *const kRayMissCode = R"(
void main()
{
  ray_payloads.color = float4(input.world_ray_direction * 0.5 + 0.5, 1.0);
}
)";

}  // namespace ZTShaderTest

/*
 * Holds the Shader XML and pre-translated GLSL and ESSL code of the two built-in shaders, and
 * builds a renderer program from them. Each code string is put together at compile time from a
 * stage macro behind a "TARGET,LEVEL,\n" header, and the four targets of each stage are gathered
 * into one vector. MakeBuiltinShader reads the chosen XML into a description without code, picks
 * the vertex and pixel entries for the renderer's shader target and variant, fills a new
 * ShaderRecord and asks the renderer to create the program. Both shaders share the vertex code;
 * only their XML and pixel code differ. A record from MakeBuiltinShader is released through
 * DestroyBuiltinShader.
 */
#include "renderer/builtin_shaders.h"

#include "diagnostics/log.h"
#include "renderer/renderer_implementation.h"
#include "shadertool/shader_records.h"
#include "shadertool/shader_xml.h"
#include "shadertool/translation_log.h"

namespace ZTRenderer {
namespace {

// clang-format off
const char kDefaultXml[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<root>
  <array id="info">
    <node id="version" value="2"/>
    <node id="revision" value="3"/>
  </array>
  <array id="vertex_input">
    <node id="position" semantic="POSITION"/>
    <node id="color" semantic="COLOR"/>
    <node id="texture_coordinate" semantic="TEXTURE_COORDINATE_0"/>
  </array>
  <array id="vertex_constants">
    <node id="world_view_proj" type="FLOAT4X4" semantic="WORLD_VIEW_PROJECTION_TRANSFORM"/>
  </array>
  <array id="vertex_output">
    <node id="position" type="FLOAT4" semantic="POSITION"/>
    <node id="color" type="FLOAT4" semantic="COLOR"/>
    <node id="texture_coordinate" type="FLOAT2" semantic="TEXTURE_COORDINATE"/>
  </array>
  <array id="pixel_textures">
    <node id="diffuse" type="2D"/>
  </array>
  <array id="pixel_output">
    <node id="color"/>
  </array>
</root>
)";

// Differs from the default XML in three places: the DISTANCE_FIELD tag, a pixel_constants array
// holding the FLOAT4 `smoothing`, and vertex outputs listed as position, texture coordinate, then
// color.
const char kDistanceFieldXml[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<root>
  <array id="info">
    <node id="version" value="2"/>
    <node id="revision" value="3"/>
    <node id="tags" value="DISTANCE_FIELD"/>
  </array>
  <array id="vertex_input">
    <node id="position" semantic="POSITION"/>
    <node id="color" semantic="COLOR"/>
    <node id="texture_coordinate" semantic="TEXTURE_COORDINATE_0"/>
  </array>
  <array id="vertex_constants">
    <node id="world_view_proj" type="FLOAT4X4" semantic="WORLD_VIEW_PROJECTION_TRANSFORM"/>
  </array>
  <array id="vertex_output">
    <node id="position" type="FLOAT4" semantic="POSITION"/>
    <node id="texture_coordinate" type="FLOAT2" semantic="TEXTURE_COORDINATE"/>
    <node id="color" type="FLOAT4" semantic="COLOR"/>
  </array>
  <array id="pixel_constants">
    <node id="smoothing" type="FLOAT4"/>
  </array>
  <array id="pixel_textures">
    <node id="diffuse" type="2D"/>
  </array>
  <array id="pixel_output">
    <node id="color"/>
  </array>
</root>
)";

// Pasted in front of the ESSL pixel code only, since ES fragment shaders need a default float
// precision: highp where the fragment stage supports it, mediump otherwise.
#define ZT_ES_PRECISION "#if defined(GL_FRAGMENT_PRECISION_HIGH)\nprecision highp float;\n#else\nprecision mediump float;\n#endif\n"

// The keywords are the only difference between targets: "in"/"out" for GLSL31 and ESSL30,
// "attribute"/"varying" for GLSL21 and ESSL20, so ZT_VERTEX_130("attribute", "varying") starts
// with "attribute vec4 _in_position;". The position is multiplied as a row vector on the left of
// the matrix, so the matrix in the constant must be laid out for that order.
#define ZT_VERTEX_130(in, out) \
  in " vec4 _in_position;\n" in " vec4 _in_color;\n" in " vec2 _in_texture_coordinate;\n" \
  "uniform mat4 _const_world_view_proj;\n" out " vec4 _vary_color;\n" out " vec2 _vary_texture_coordinate;\n" \
  "void main()\n{\n\tgl_Position = _in_position * _const_world_view_proj;\n" \
  "\t_vary_color = _in_color;\n\t_vary_texture_coordinate = _in_texture_coordinate;\n}\n"

// Each entry's first line carries the target and level that FindTranslatedCode is given together
// with the renderer's values; the shader code follows after the newline.
const char kVertexGLSL31[] = "GLSL31,NONE,\n" ZT_VERTEX_130("in", "out");
const char kVertexGLSL21[] = "GLSL21,NONE,\n" ZT_VERTEX_130("attribute", "varying");
const char kVertexESSL30[] = "ESSL30,NONE,\n" ZT_VERTEX_130("in", "out");
const char kVertexESSL20[] = "ESSL20,NONE,\n" ZT_VERTEX_130("attribute", "varying");

// `out_declaration` is empty for the two older targets because they write the built-in
// gl_FragColor, and `sample` switches between texture2D and texture for the same reason of
// language level. The result is the vertex color times the diffuse texel.
#define ZT_PIXEL_DEFAULT(in, out_declaration, out, sample) \
  in " vec4 _vary_color;\n" in " vec2 _vary_texture_coordinate;\nuniform sampler2D _tex_diffuse;\n" out_declaration \
  "void main()\n{\n\t" out " = _vary_color * " sample "(_tex_diffuse, _vary_texture_coordinate);\n}\n"

const char kPixelGLSL31[] = "GLSL31,NONE,\n" ZT_PIXEL_DEFAULT("in", "out vec4 _out_color;\n", "_out_color", "texture");
const char kPixelGLSL21[] = "GLSL21,NONE,\n" ZT_PIXEL_DEFAULT("varying", "", "gl_FragColor", "texture2D");
const char kPixelESSL30[] =
    "ESSL30,NONE,\n" ZT_ES_PRECISION ZT_PIXEL_DEFAULT("in", "out vec4 _out_color;\n", "_out_color", "texture");
const char kPixelESSL20[] = "ESSL20,NONE,\n" ZT_ES_PRECISION ZT_PIXEL_DEFAULT("varying", "", "gl_FragColor", "texture2D");

#define ZT_PIXEL_DISTANCE(in, out_declaration, out, sample) \
  in " vec2 _vary_texture_coordinate;\n" in " vec4 _vary_color;\nuniform vec4 _const_smoothing;\n" \
  "uniform sampler2D _tex_diffuse;\n" out_declaration \
  "void main()\n{\n\tvec4 texel = " sample "(_tex_diffuse, _vary_texture_coordinate);\n" \
  "\ttexel.a = smoothstep(0.5 - _const_smoothing.x, 0.5 + _const_smoothing.x, texel.a);\n" \
  "\t" out " = _vary_color * texel;\n}\n"

const char kDistanceGLSL31[] = "GLSL31,NONE,\n" ZT_PIXEL_DISTANCE("in", "out vec4 _out_color;\n", "_out_color", "texture");
const char kDistanceGLSL21[] = "GLSL21,NONE,\n" ZT_PIXEL_DISTANCE("varying", "", "gl_FragColor", "texture2D");
const char kDistanceESSL30[] =
    "ESSL30,NONE,\n" ZT_ES_PRECISION ZT_PIXEL_DISTANCE("in", "out vec4 _out_color;\n", "_out_color", "texture");
const char kDistanceESSL20[] =
    "ESSL20,NONE,\n" ZT_ES_PRECISION ZT_PIXEL_DISTANCE("varying", "", "gl_FragColor", "texture2D");
// clang-format on

const std::vector<const char *> kVertexCode = {kVertexGLSL31, kVertexGLSL21, kVertexESSL30, kVertexESSL20};
// Each vector lists its stage in the same target order, GLSL31, GLSL21, ESSL30, ESSL20.
const std::vector<const char *> kDefaultPixelCode = {kPixelGLSL31, kPixelGLSL21, kPixelESSL30, kPixelESSL20};
const std::vector<const char *> kDistancePixelCode = {kDistanceGLSL31, kDistanceGLSL21, kDistanceESSL30,
                                                      kDistanceESSL20};

}  // namespace

// Any value other than kDefault gets the distance-field name; the XML and pixel-code choosers
// below make the same two-way split.
const char *BuiltinShaderName(BuiltinShader which) {
  return which == BuiltinShader::kDefault ? "internal_default" : "internal_distance_field";
}

const char *BuiltinShaderXml(BuiltinShader which) {
  return which == BuiltinShader::kDefault ? kDefaultXml : kDistanceFieldXml;
}

// The vertex vector is returned whatever `which` is, since both shaders use the same vertex stage.
const std::vector<const char *> &BuiltinShaderCode(BuiltinShader which, bool pixel) {
  if (!pixel) return kVertexCode;
  return which == BuiltinShader::kDefault ? kDefaultPixelCode : kDistancePixelCode;
}

// Returns null after logging when the XML does not parse, when either stage has no entry for the
// renderer's target and variant, or when program creation fails; in that last case the half-built
// record is deleted first.
ShaderTool::ShaderRecord *MakeBuiltinShader(RendererImplementation &renderer, BuiltinShader which) {
  ShaderTool::ShaderDescription description;
  ShaderTool::TranslationLog log;
  ShaderTool::ShaderXmlOptions options;
  // The code is taken from the tables below instead, so the XML reader is told not to look for
  // any.
  options.read_code = false;
  const char *name = BuiltinShaderName(which);
  if (!ShaderTool::ReadShaderXmlFromMemory(BuiltinShaderXml(which), options, description, log)) {
    ZT_LOG(ZT_LOG_ERROR, "Failed to read built-in shader '%s':\n%s", name, log.Text().c_str());
    return nullptr;
  }
  // The same target and level are used to pick both stages, so the vertex and pixel code always
  // come from matching entries.
  const uint32_t target = renderer.GetShaderTarget();
  const uint32_t level = uint32_t(renderer.GetShaderTargetVariant());
  const char *vertex = ShaderTool::FindTranslatedCode(BuiltinShaderCode(which, false), target, level);
  const char *pixel = ShaderTool::FindTranslatedCode(BuiltinShaderCode(which, true), target, level);
  if (!vertex || !pixel) {
    ZT_LOG(ZT_LOG_ERROR, "Built-in shader '%s' has no code for the renderer's shader target.", name);
    return nullptr;
  }
  // Allocated with new; the caller owns it and must pass it to DestroyBuiltinShader, which deletes
  // it.
  auto *shader = new ShaderTool::ShaderRecord;
  shader->name = name;
  shader->state = ShaderTool::ShaderRecord::kStateInUse;
  ShaderTool::FillShaderRecord(*shader, description);
  if (!renderer.CreateProgram(*shader, description, vertex, pixel)) {
    ZT_LOG(ZT_LOG_ERROR, "Failed to create built-in shader '%s'.", name);
    delete shader;
    return nullptr;
  }
  shader->flags |= 2;
  return shader;
}

// A null shader does nothing; a null renderer skips destroying the program but still frees the
// record.
void DestroyBuiltinShader(RendererImplementation *renderer, ShaderTool::ShaderRecord *shader) {
  if (!shader) return;
  if (renderer) renderer->DestroyProgram(*shader);
  delete shader;
}

}  // namespace ZTRenderer

// The distance-field built-in: text drawn from a signed distance field,
// its alpha smoothed around the 0.5 edge by the pixel constant `smoothing`
// (x: half the width of the soft band). The code is the translator's output
// for the shader's ZTSL, kept here so the engine needs no translation for it.
#include "renderer/builtin_shaders.h"

namespace ZTRenderer {

// Shader XML of the distance-field shader: the same vertex inputs and world-view-projection
// constant as the default shader, plus the FLOAT4 pixel constant `smoothing`. The vertex outputs
// list the texture coordinate before the color.
const char kDistanceFieldShaderXml[] = R"(<?xml version="1.0" encoding="UTF-8"?>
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

// One vertex entry per target, each starting with its "TARGET,LEVEL," header line. Entries are in
// ESSL20, ESSL30, GLSL21, GLSL31 order, and all four declare the texture coordinate before the
// color, as the XML's vertex_output does. The older targets use attribute and varying, the newer
// ones in and out.
const std::vector<const char *> kDistanceFieldVertexCode = {
    R"(ESSL20,NONE,
attribute vec4 _in_position;
attribute vec4 _in_color;
attribute vec2 _in_texture_coordinate;
uniform mat4 _const_world_view_proj;
varying vec2 _vary_texture_coordinate;
varying vec4 _vary_color;

void main()
{
	gl_Position = _in_position * _const_world_view_proj;
	_vary_color = _in_color;
	_vary_texture_coordinate = _in_texture_coordinate;
}
)",
    R"(ESSL30,NONE,
in vec4 _in_position;
in vec4 _in_color;
in vec2 _in_texture_coordinate;
uniform mat4 _const_world_view_proj;
out vec2 _vary_texture_coordinate;
out vec4 _vary_color;

void main()
{
	gl_Position = _in_position * _const_world_view_proj;
	_vary_color = _in_color;
	_vary_texture_coordinate = _in_texture_coordinate;
}
)",
    R"(GLSL21,NONE,
attribute vec4 _in_position;
attribute vec4 _in_color;
attribute vec2 _in_texture_coordinate;
uniform mat4 _const_world_view_proj;
varying vec2 _vary_texture_coordinate;
varying vec4 _vary_color;

void main()
{
	gl_Position = _in_position * _const_world_view_proj;
	_vary_color = _in_color;
	_vary_texture_coordinate = _in_texture_coordinate;
}
)",
    R"(GLSL31,NONE,
in vec4 _in_position;
in vec4 _in_color;
in vec2 _in_texture_coordinate;
uniform mat4 _const_world_view_proj;
out vec2 _vary_texture_coordinate;
out vec4 _vary_color;

void main()
{
	gl_Position = _in_position * _const_world_view_proj;
	_vary_color = _in_color;
	_vary_texture_coordinate = _in_texture_coordinate;
}
)",
};

// Each entry samples the field and remaps its alpha with smoothstep over 0.5 ± smoothing.x before
// multiplying by the vertex color. With smoothing.x = 0.25, alpha 0.25 or less becomes 0, 0.75 or
// more becomes 1, and 0.5 stays 0.5. Only the ESSL20 entry picks its float precision by
// GL_FRAGMENT_PRECISION_HIGH; the ESSL30 entry states highp outright and binds its output to
// location 0.
const std::vector<const char *> kDistanceFieldPixelCode = {
    R"(ESSL20,NONE,
#if defined(GL_FRAGMENT_PRECISION_HIGH)

precision highp float;

#else

precision mediump float;

#endif

varying vec2 _vary_texture_coordinate;
varying vec4 _vary_color;
uniform vec4 _const_smoothing;
uniform sampler2D _tex_diffuse;

void main()
{
	vec4 color = texture2D(_tex_diffuse, _vary_texture_coordinate);
	color.a = smoothstep(0.5 - _const_smoothing.x, 0.5 + _const_smoothing.x, color.a);
	gl_FragColor = _vary_color * color;
}
)",
    R"(ESSL30,NONE,
precision highp float;
precision lowp sampler3D;

in vec2 _vary_texture_coordinate;
in vec4 _vary_color;
uniform vec4 _const_smoothing;
uniform sampler2D _tex_diffuse;
layout(location = 0) out vec4 _out_color;

void main()
{
	vec4 color = texture(_tex_diffuse, _vary_texture_coordinate);
	color.a = smoothstep(0.5f - _const_smoothing.x, 0.5f + _const_smoothing.x, color.a);
	_out_color = _vary_color * color;
}
)",
    R"(GLSL21,NONE,
varying vec2 _vary_texture_coordinate;
varying vec4 _vary_color;
uniform vec4 _const_smoothing;
uniform sampler2D _tex_diffuse;

void main()
{
	vec4 color = texture2D(_tex_diffuse, _vary_texture_coordinate);
	color.a = smoothstep(0.5f - _const_smoothing.x, 0.5f + _const_smoothing.x, color.a);
	gl_FragColor = _vary_color * color;
}
)",
    R"(GLSL31,NONE,
in vec2 _vary_texture_coordinate;
in vec4 _vary_color;
uniform vec4 _const_smoothing;
uniform sampler2D _tex_diffuse;
out vec4 _out_color;

void main()
{
	vec4 color = texture(_tex_diffuse, _vary_texture_coordinate);
	color.a = smoothstep(0.5f - _const_smoothing.x, 0.5f + _const_smoothing.x, color.a);
	_out_color = _vary_color * color;
}
)",
};

}  // namespace ZTRenderer

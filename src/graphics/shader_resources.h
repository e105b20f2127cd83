// Shaders as the program uses them: named slots loaded from Shader XMLs,
// with code translated ahead of time (shaders/TARGET/...) or translated at
// run time for the renderer's target, their constants, textures and user
// values, and the programs the renderer makes of them.
//
// Usage:
//   SetUpShaderTranslation();                    // renderer start-up, main thread
//   ShaderRecord *s = LoadShader("shaders/glow.xml");
//   int i = FindShaderPixelConstant(s, "tint");  // -1 when absent
//   SetShaderPixelConstant(s, i, rgba);          // 16 bytes per FLOAT4 element
//   CreatePendingPrograms();                     // every frame, main thread
//   ShutdownShaders();                           // before the renderer goes
//
// Edge cases: every call takes a null shader and answers null, -1 or false;
// an out-of-range constant index is ignored. A load that fails shows the
// Cancel / Try again / Continue popup: Try again reloads, Continue leaves
// the shader without a program (drawing keeps the default shader), Cancel
// ends the process. Off the main thread, programs wait for the main
// thread's next CreatePendingPrograms; IsShaderReady waits for them.
// Underneath: the engine's virtual file systems, the shader tool (Shader
// XML, translation driver) under the "ShaderTranslator" mutex, and the
// current RendererImplementation.
// Threads: any, except where a function says main only.
#pragma once
#include <functional>
#include <string>

#include "shadertool/shader_records.h"

struct DMDatabase;

namespace ShaderTool {
class SourceReader;
}

namespace ZTShaderResources {

using ShaderTool::ShaderRecord;

// Main only: makes the renderer's translators, reads `debug_shaders` in
// developer mode and lets the renderer make its built-in shaders.
void SetUpShaderTranslation();
// Main only: creates the programs queued by other threads and destroys the
// ones released there.
void CreatePendingPrograms();
// Main only: releases every shader, program and slot.
void ShutdownShaders();
// Main only, around a renderer re-initialisation: DropAllPrograms destroys
// every program while the old context still exists, keeping each shader's
// code and description; RestoreAllPrograms makes them again on the new one.
// Shader records (and the program's pointers to them) stay as they are.
void DropAllPrograms();
void RestoreAllPrograms();

// Seams. Files come through the engine's file systems unless a reader is
// given (tests); pixel texture sources are looked up through `finder`
// (the bitmap table's lookup) once one is installed.
void SetSourceReader(ShaderTool::SourceReader *reader);
void SetBitmapFinder(std::function<void *(const char *name)> finder);

// The program's operations.
ShaderRecord *LoadShader(const char *name);
void ReloadShader(ShaderRecord *shader);
bool IsShaderReady(ShaderRecord *shader);
// Description copied and program created (what SetShader and PushShader take).
bool IsShaderLoaded(const ShaderRecord *shader);
bool HasShaderTag(const ShaderRecord *shader, const char *tag);
void *GetShaderVertexConstantData(ShaderRecord *shader, int index);
int FindShaderVertexConstant(ShaderRecord *shader, const char *name);
void *GetShaderPixelConstantData(ShaderRecord *shader, int index);
int FindShaderPixelConstant(ShaderRecord *shader, const char *name);
void *GetShaderConstantData(ShaderRecord *shader, int index);
int FindShaderConstant(ShaderRecord *shader, const char *name);
// Copies the constant's whole size (every array element) from `data`.
void SetShaderVertexConstant(ShaderRecord *shader, int index, const void *data);
void SetShaderPixelConstant(ShaderRecord *shader, int index, const void *data);
void SetShaderConstant(ShaderRecord *shader, int index, const void *data);
int FindShaderTexture(ShaderRecord *shader, const char *name);
// The Shader XML's database (null for built-ins) and the "value" of node
// `name` in its "user" array. A database pointer stays valid until the
// shader is released, also across ReloadShader: a reload retires it (it keeps
// the old file's contents) and the next call reads the new file.
DMDatabase *GetShaderDatabase(ShaderRecord *shader);
const char *GetShaderUserValue(ShaderRecord *shader, const char *name);

// The engine's operations.
// Built-ins: a shader from its Shader XML text and ready code; an existing
// slot of that name is returned as it is. Null when it fails.
ShaderRecord *CreateShaderFromMemory(const char *name, const char *shader_xml, const ShaderTool::ShaderCodeSet &code);
// Drops the program and what the description gave, then frees the slot.
void ReleaseShader(ShaderRecord *shader);

// The steps underneath, for the engine's hot reload and for tests.
enum LoadResult { kLoaded = 0, kFailed = 1, kTryAgain = 2, kUnchanged = 3 };
int LoadShaderFromFile(ShaderRecord *shader, bool copy_description, bool reload);
void ReleaseShaderContents(ShaderRecord *shader, bool destroy_program);
int PendingProgramCount();
// The shader's translation log of the last failed load (empty otherwise).
std::string LastError();

}  // namespace ZTShaderResources

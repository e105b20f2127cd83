// Shaders loaded by name over the OpenGL back end on a recording GL: code
// translated ahead of time or at run time, constants reaching the program,
// programs made for other threads, the retry popup and the built-ins.
#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "data/data_manager.h"
#include "fs_fixture.h"
#include "graphics/shader_resources.h"
#include "main/data_files.h"
#include "recording_gl.h"
#include "renderer/renderer_opengl.h"
#include "shader_test_support.h"
#include "test_support.h"

namespace {

using namespace ZTShaderResources;
using ZTTest::RecordingContext;
using ZTTest::RecordingGL;

// Position, colour and texture coordinate in; a matrix for the vertex
// stage, a colour and a two-element array for the pixel stage.
const char kTintXml[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<root>
  <array id="info">
    <node id="version" value="2"/>
    <node id="revision" value="3"/>
    <node id="tags" value="GLOW TINTED"/>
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
  </array>
  <array id="pixel_constants">
    <node id="tint" type="FLOAT4"/>
    <node id="weights" type="FLOAT4" count="2"/>
  </array>
  <array id="pixel_textures">
    <node id="diffuse" type="2D"/>
  </array>
  <array id="pixel_output">
    <node id="color"/>
  </array>
  <array id="sources">
    <node type="vertex"><![CDATA[
void main()
{
  output.position = input.position * constants.world_view_proj;
  output.color = input.color;
}
]]></node>
    <node type="pixel"><![CDATA[
void main()
{
  output.color = input.color * constants.tint + constants.weights[1];
}
]]></node>
  </array>
</root>
)";

constexpr const char *kPretranslatedVertex = "// pre-translated vertex\nvoid main(){}\n";
constexpr const char *kPretranslatedPixel = "// pre-translated pixel\nvoid main(){}\n";

// Each test runs against a RecordingGL installed as the current GL, with the tint Shader XML
// served from memory at modification time 100. Start must run before any shader is loaded, because
// it builds the renderer and the shader translation.
class ShaderResourcesTest : public ZTTest::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    ZTTest::CurrentGL() = &gl;
    // Scripted uniform locations: the draws record glUniform calls with these numbers, so the
    // checks below look for locations 3, 5 and 6.
    gl.script.uniform_locations = {{"_const_world_view_proj", 3}, {"_const_tint", 5}, {"_const_weights", 6}};
    files.files["shaders/tint.xml"] = kTintXml;
    // Time 100 is what pretranslated code is compared against. Code at 150 is newer and gets used.
    // Code at 50 is older and gets translated again.
    files.times["shaders/tint.xml"] = 100;
    SetSourceReader(&files);
  }
  void TearDown() override {
    // Only shut shaders down if a renderer exists. The distance-field test resets the renderer
    // itself at the end of each case, so nothing is left to shut down here.
    if (renderer) ShutdownShaders();
    // Clear the current renderer before destroying it, so no global pointer is left at a freed
    // renderer.
    ZTRenderer::SetCurrentRenderer(nullptr);
    renderer.reset();
    SetSourceReader(nullptr);
    ZTTest::CurrentGL() = nullptr;
    EngineFixture::TearDown();
  }
  void Start(const char *driver_version = nullptr) {
    // The driver string has to be in the script before Initialize, which reads it from the
    // recording GL.
    if (driver_version) gl.script.version = driver_version;
    renderer = std::make_unique<ZTRenderer::RendererImplementationOpenGL>(std::make_unique<RecordingContext>(gl));
    ZTRenderer::RendererSettings settings;
    ZTRenderer::DisplayParameters parameters;
    parameters.width = 64;
    parameters.height = 64;
    ASSERT_TRUE(renderer->Initialize(settings, parameters));
    ZTRenderer::SetCurrentRenderer(renderer.get());
    // Translation is set up only after the renderer is initialised and current. Restarting repeats
    // the same order.
    SetUpShaderTranslation();
    // Vertex format 7 is the same value the tint shader's vertex_format is checked to have. The 6
    // indices make the two triangles that Draw asks for.
    vertices = renderer->CreateVertexBuffer(7, 4, 0, nullptr);
    indices = renderer->CreateIndexBuffer(6, ZT_BUFFER_USAGE_STATIC, nullptr);
  }
  // Writes both GLSL31 files with one modification time. Whether they are used depends only on how
  // that time compares with the Shader XML's 100.
  void PreTranslate(uint32_t time) {
    for (auto [path, code] : {std::pair{"shaders/GLSL31/tint.vertex", kPretranslatedVertex},
                              std::pair{"shaders/GLSL31/tint.pixel", kPretranslatedPixel}}) {
      files.files[path] = code;
      files.times[path] = time;
    }
  }
  // Constants are sent when the program is drawn with, so every uniform check first clears the log
  // and then calls Draw.
  void Draw(ShaderRecord *shader) {
    renderer->BindProgram(shader);
    renderer->DrawIndexedTriangles(vertices, 4, indices, 2);
  }
  // Searches every shader source the recording GL has been handed since shader_sources was last
  // cleared.
  bool SourceHas(const std::string &part) {
    for (const std::string &source : gl.shader_sources)
      if (source.find(part) != std::string::npos) return true;
    return false;
  }
  std::string Shown(size_t i) {
    return i < ZTTest::ScriptedBoxes::shown.size() ? ZTTest::ScriptedBoxes::shown[i].text : "<none>";
  }
  // Searches the logged message history, not the popups.
  bool LoggedPart(const std::string &part) {
    for (const std::string &text : HistoryTexts())
      if (text.find(part) != std::string::npos) return true;
    return false;
  }

  RecordingGL gl;
  ZTShaderTest::MemoryReader files;
  std::unique_ptr<ZTRenderer::RendererImplementationOpenGL> renderer;
  ZTRenderer::Buffer *vertices = nullptr, *indices = nullptr;
};

TEST_F(ShaderResourcesTest, PretranslatedCodeLoadsAndConstantsReachTheProgram) {
  Start();
  PreTranslate(150);
  ShaderRecord *shader = LoadShader("shaders/tint.xml");
  ASSERT_NE(shader, nullptr);
  EXPECT_TRUE(IsShaderLoaded(shader));
  EXPECT_TRUE(IsShaderReady(shader));
  // The program was built from the pretranslated files, not from a run-time translation of the
  // inline code.
  EXPECT_TRUE(SourceHas("// pre-translated pixel"));
  EXPECT_EQ(LoadShader("shaders/tint.xml"), shader);  // one slot per name
  EXPECT_TRUE(HasShaderTag(shader, "TINTED"));
  // Tags match whole words: "TINT" is only a prefix of "TINTED" and is not found.
  EXPECT_FALSE(HasShaderTag(shader, "TINT"));
  // A texture's index is its position in pixel_textures, and a name that is not declared gives -1.
  EXPECT_EQ(FindShaderTexture(shader, "diffuse"), 0);
  EXPECT_EQ(FindShaderTexture(shader, "normal"), -1);
  EXPECT_EQ(shader->vertex_format, 7u);

  // Each stage numbers its constants from 0 on its own, so the matrix and tint are both 0, and
  // weights is 1.
  const int matrix = FindShaderVertexConstant(shader, "world_view_proj");
  const int tint = FindShaderPixelConstant(shader, "tint");
  const int weights = FindShaderPixelConstant(shader, "weights");
  ASSERT_EQ(matrix, 0);
  ASSERT_EQ(tint, 0);
  ASSERT_EQ(weights, 1);
  EXPECT_EQ(FindShaderPixelConstant(shader, "world_view_proj"), -1);
  // The stage-less FindShaderConstant does not find a pixel constant.
  EXPECT_EQ(FindShaderConstant(shader, "tint"), -1);
  // Constants sit back to back in declaration order.
  EXPECT_EQ(static_cast<uint8_t *>(GetShaderPixelConstantData(shader, weights)) -
                static_cast<uint8_t *>(GetShaderPixelConstantData(shader, tint)),
            16);

  const float rows[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const float color[4] = {1, 0.5f, 0, 1};
  // Two FLOAT4 elements make 8 floats. Only the first float of weights[1] is non-zero, and that
  // element is the one the pixel code reads.
  const float pair[8] = {0, 0, 0, 0, 0.25f, 0, 0, 0};
  SetShaderVertexConstant(shader, matrix, rows);
  SetShaderPixelConstant(shader, tint, color);
  SetShaderPixelConstant(shader, weights, pair);
  // Out-of-range indices (the -1 of a failed find among them) are ignored.
  for (int index : {-1, 2, 1000}) {
    SetShaderPixelConstant(shader, index, rows);
    EXPECT_EQ(GetShaderPixelConstantData(shader, index), nullptr);
  }
  // Clearing the log makes the Has checks below see only this draw's calls.
  gl.Clear();
  Draw(shader);
  // Matrices go untransposed, row by row, as the shader multiplies a row vector.
  EXPECT_TRUE(gl.Has("glUniformMatrix4fv(3,1,0,[1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16])"));
  EXPECT_TRUE(gl.Has("glUniform4fv(5,1,[1 0.5 0 1])"));
  // The count 2 is the two elements of the weights array, sent in one call.
  EXPECT_TRUE(gl.Has("glUniform4fv(6,2,[0 0 0 0 0.25 0 0 0])"));

  // Unchanged constants are not sent again; a write through the data
  // pointer is, and only that constant.
  gl.Clear();
  Draw(shader);
  // The second draw changes nothing, so nothing for location 5 is recorded.
  EXPECT_EQ(gl.Count("glUniform4fv(5"), 0);
  // Element 1 goes from 0.5 to 1. The next draw sends the whole vec4 for tint and nothing else.
  static_cast<float *>(GetShaderPixelConstantData(shader, tint))[1] = 1;
  Draw(shader);
  EXPECT_TRUE(gl.Has("glUniform4fv(5,1,[1 1 0 1])"));
  EXPECT_EQ(gl.Count("glUniform4fv(6"), 0);
  EXPECT_EQ(gl.Count("glUniformMatrix4fv"), 0);
}

TEST_F(ShaderResourcesTest, StaleOrMissingPretranslatedCodeIsTranslatedAtRunTime) {
  Start();
  struct Case {
    const char *name;
    // Two cases: pretranslated code older than the XML, and no pretranslated code at all.
    uint32_t code_time;  // 0: no files
  } cases[] = {{"older than the Shader XML", 50}, {"absent", 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Both files are erased in each case, so the first case's stale files cannot reach the second.
    files.files.erase("shaders/GLSL31/tint.vertex");
    files.files.erase("shaders/GLSL31/tint.pixel");
    if (c.code_time) PreTranslate(c.code_time);
    // SourceHas then sees only the sources from this case's load.
    gl.shader_sources.clear();
    ShaderRecord *shader = LoadShader("shaders/tint.xml");
    ASSERT_TRUE(IsShaderLoaded(shader));
    EXPECT_FALSE(SourceHas("pre-translated"));
    // Run-time translation declares each constant as a uniform named with the same _const_ prefix
    // the script gives locations for.
    EXPECT_TRUE(SourceHas("uniform vec4 _const_tint;"));
    EXPECT_TRUE(SourceHas("_const_weights[1]"));
    // The shader is released so the next case's LoadShader works from the files again, not from
    // this slot.
    ReleaseShader(shader);
  }
}

TEST_F(ShaderResourcesTest, CodeForAnotherTargetIsNeverASuccess) {
  Start();
  std::string xml = kTintXml;
  // A replace of length 0 is an insert: a target node naming ESSL goes into the info array just
  // before tags.
  xml.replace(xml.find("<node id=\"tags\""), 0, "<node id=\"target\" value=\"ESSL\"/>\n    ");
  files.files["shaders/es_only.xml"] = xml;
  ShaderRecord *shader = LoadShader("shaders/es_only.xml");
  ASSERT_NE(shader, nullptr);
  EXPECT_FALSE(IsShaderLoaded(shader));
  EXPECT_FALSE(IsShaderReady(shader));
  EXPECT_TRUE(
      LoggedPart("Shader 'shaders/es_only.xml' does not have required code generated, maybe it is not "
                 "targeted for 'GLSL31'?"));
  // The load stops before any GL program is created.
  EXPECT_EQ(gl.Count("glCreateProgram"), 0);
}

// The popup's answers, with the files mended before "Try again".
ZTShaderTest::MemoryReader *g_files = nullptr;
std::vector<std::string> g_popups;
std::vector<ZTPopup::Answer> g_answers;
ZTPopup::Answer AnswerAndMend(const ZTPopup::MessageBoxRequest &request) {
  g_popups.push_back(request.text);
  // With no queued answer, the hook answers Continue, and each call uses up one queued answer.
  const ZTPopup::Answer answer = g_answers.empty() ? ZTPopup::Answer::Continue : g_answers.front();
  if (!g_answers.empty()) g_answers.erase(g_answers.begin());
  // The file is mended before TryAgain is returned, so the retried load reads the valid XML.
  if (answer == ZTPopup::Answer::TryAgain) g_files->files["shaders/bad.xml"] = kTintXml;
  return answer;
}

TEST_F(ShaderResourcesTest, TranslationErrorsReachThePopupAndTryAgainReloads) {
  Start();
  std::string broken = kTintXml;
  const size_t at = broken.find("output.color = input.color * constants.tint");
  // An assignment to an undeclared name goes in front of the pixel stage's only statement, so
  // translation fails.
  broken.replace(at, 0, "undefined_name = 1;\n  ");
  files.files["shaders/bad.xml"] = broken;
  g_files = &files;
  ZTPopup::SetMessageBoxFunction(AnswerAndMend);

  struct Case {
    const char *name;
    ZTPopup::Answer answer;
    bool loaded;
  } cases[] = {{"Continue", ZTPopup::Answer::Continue, false}, {"Try again", ZTPopup::Answer::TryAgain, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The broken file is put back in each case, because the TryAgain case left it mended.
    files.files["shaders/bad.xml"] = broken;
    g_popups.clear();
    g_answers = {c.answer};
    ShaderRecord *shader = LoadShader("shaders/bad.xml");
    ASSERT_NE(shader, nullptr);
    // Exactly one popup appears: after TryAgain the retried load succeeds without asking again.
    ASSERT_EQ(g_popups.size(), 1u);
    EXPECT_EQ(g_popups[0].rfind("Failed to translate shader 'shaders/bad.xml':\n", 0), 0u) << g_popups[0];
    // The error names the Shader XML line of the inline code.
    EXPECT_NE(g_popups[0].find("shaders/bad.xml(41:"), std::string::npos) << g_popups[0];
    EXPECT_EQ(IsShaderLoaded(shader), c.loaded);
    EXPECT_EQ(IsShaderReady(shader), c.loaded);
    ReleaseShader(shader);
  }
}

TEST_F(ShaderResourcesTest, BadInputFailsWithItsMessage) {
  Start();
  files.files["shaders/not_shader.xml"] = "<root><array id=\"other\"/></root>";
  // The first `value="3"` is the revision node, since version is "2". Its 9 characters become
  // `value="1"`, which gives revision 1.
  files.files["shaders/old.xml"] =
      std::string(kTintXml).replace(std::string(kTintXml).find("value=\"3\""), 9, "value=\"1\"");
  struct Case {
    const char *name;
    const char *message;  // in the popup
  } cases[] = {{"shaders/missing.xml", "file does not exist."}, {"shaders/old.xml", "file is of invalid version."}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The popups are cleared so Shown(0) is this case's first box.
    ZTTest::ScriptedBoxes::shown.clear();
    ShaderRecord *shader = LoadShader(c.name);
    EXPECT_FALSE(IsShaderLoaded(shader));
    EXPECT_NE(Shown(0).find(c.message), std::string::npos) << Shown(0);
  }
  // Not a Shader XML: nothing to translate, so no code and no program.
  EXPECT_FALSE(IsShaderLoaded(LoadShader("shaders/not_shader.xml")));

  // Null shaders everywhere.
  const float data[16] = {};
  EXPECT_FALSE(IsShaderReady(nullptr));
  EXPECT_FALSE(IsShaderLoaded(nullptr));
  EXPECT_FALSE(HasShaderTag(nullptr, "GLOW"));
  EXPECT_EQ(FindShaderVertexConstant(nullptr, "x"), -1);
  EXPECT_EQ(FindShaderTexture(nullptr, "x"), -1);
  EXPECT_EQ(GetShaderConstantData(nullptr, 0), nullptr);
  EXPECT_EQ(GetShaderUserValue(nullptr, "x"), nullptr);
  SetShaderPixelConstant(nullptr, 0, data);
  ReloadShader(nullptr);
  ReleaseShader(nullptr);
  // A null shader fails to load from file, with kFailed.
  EXPECT_EQ(LoadShaderFromFile(nullptr, true, false), kFailed);
}

TEST_F(ShaderResourcesTest, ProgramsAskedForOffTheMainThreadAreMadeByIt) {
  Start();
  PreTranslate(150);
  ShaderRecord *shader = nullptr;
  // LoadShader runs on a worker, where GL must not be called, so program creation is queued.
  std::thread loader([&] { shader = LoadShader("shaders/tint.xml"); });
  loader.join();
  ASSERT_NE(shader, nullptr);
  EXPECT_EQ(gl.Count("glCreateProgram"), 0);  // GL is the main thread's
  EXPECT_EQ(PendingProgramCount(), 1);
  EXPECT_FALSE(IsShaderLoaded(shader));

  // -1 means IsShaderReady has not returned yet. The waiter blocks until the main thread creates
  // the program.
  std::atomic<int> ready{-1};
  std::thread waiter([&] { ready = IsShaderReady(shader) ? 1 : 0; });
  // Polls up to 50 times 2 ms, about 100 ms, giving the waiter time to return early if it were
  // going to.
  for (int i = 0; i < 50 && ready < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(ready, -1);  // still waiting for the main thread
  // The queued program is made on the main thread, which releases the waiting thread.
  CreatePendingPrograms();
  waiter.join();
  EXPECT_EQ(ready, 1);
  EXPECT_EQ(PendingProgramCount(), 0);
  EXPECT_EQ(gl.Count("glCreateProgram"), 1);

  // Released on a worker: the program is destroyed by the next service.
  gl.Clear();
  std::thread releaser([&] { ReleaseShaderContents(shader, true); });
  releaser.join();
  // A release on a worker only queues the delete. The next CreatePendingPrograms performs it on
  // the main thread.
  EXPECT_EQ(gl.Count("glDeleteProgram"), 0);
  CreatePendingPrograms();
  EXPECT_EQ(gl.Count("glDeleteProgram"), 1);
}

TEST_F(ShaderResourcesTest, ReloadKeepsTheOldProgramWhenTheNewVersionFails) {
  Start();
  // No pretranslated files exist here, so the load translates the inline code at run time.
  ShaderRecord *shader = LoadShader("shaders/tint.xml");
  ASSERT_TRUE(IsShaderLoaded(shader));
  void *old_program = shader->program;
  // A Shader XML of version 1 only, which the reload refuses.
  files.files["shaders/tint.xml"] = "<root><array id=\"info\"><node id=\"version\" value=\"1\"/></array></root>";
  ReloadShader(shader);  // the popup is answered OK: no retry
  EXPECT_EQ(shader->program, old_program);
  EXPECT_TRUE(IsShaderLoaded(shader));
  // The old constant table stays with the old program.
  EXPECT_EQ(FindShaderPixelConstant(shader, "tint"), 0);

  std::string changed = kTintXml;
  // `"tint"` is 6 characters and `constants.tint` is 14. Both the declaration and its one use are
  // renamed, so the new code translates.
  changed.replace(changed.find("\"tint\""), 6, "\"shade\"");
  changed.replace(changed.find("constants.tint"), 14, "constants.shade");
  files.files["shaders/tint.xml"] = changed;
  gl.Clear();
  ReloadShader(shader);
  EXPECT_TRUE(IsShaderLoaded(shader));
  // Once the new program is in place, the old one is deleted.
  EXPECT_EQ(gl.Count("glDeleteProgram"), 1);
  EXPECT_EQ(FindShaderPixelConstant(shader, "shade"), 0);
  // Names follow the new file: the old constant name is gone.
  EXPECT_EQ(FindShaderPixelConstant(shader, "tint"), -1);
}

// A lost device takes every GL object with its context: the same shader
// records must draw again on the new one, built-ins included, while a shader
// left without a program (its load failed) stays without one.
TEST_F(ShaderResourcesTest, ProgramsAreMadeAgainAfterTheRendererRestarts) {
  Start();
  PreTranslate(150);
  ShaderRecord *shader = LoadShader("shaders/tint.xml");
  ShaderRecord *builtin = renderer->CreateDefaultShader();
  // `<root/>` has no Shader data, so this record never gets a program.
  files.files["shaders/broken.xml"] = "<root/>";
  ShaderRecord *broken = LoadShader("shaders/broken.xml");
  ASSERT_TRUE(IsShaderLoaded(shader));
  ASSERT_TRUE(IsShaderLoaded(builtin));
  ASSERT_FALSE(IsShaderLoaded(broken));

  gl.Clear();
  DropAllPrograms();
  // Two programs, the loaded shader's and the built-in's. The broken shader has none to delete.
  EXPECT_EQ(gl.Count("glDeleteProgram"), 2);  // while the old context still exists
  renderer->Shutdown();
  ZTRenderer::RendererSettings settings;
  ZTRenderer::DisplayParameters parameters;
  parameters.width = parameters.height = 64;
  ASSERT_TRUE(renderer->Initialize(settings, parameters));
  // Translation is set up again after the new Initialize, in the same order as Start.
  SetUpShaderTranslation();
  RestoreAllPrograms();
  // One link for each shader that had a program; the broken one is not attempted.
  EXPECT_EQ(gl.Count("glLinkProgram"), 2);
  EXPECT_TRUE(IsShaderReady(shader));
  EXPECT_TRUE(IsShaderReady(builtin));
  EXPECT_FALSE(IsShaderLoaded(broken));
  EXPECT_EQ(renderer->CreateDefaultShader(), builtin);  // the renderer's start finds it as it is

  // Its constants still reach the new program.
  const float tint[4] = {0.25f, 0.5f, 0.75f, 1};
  SetShaderPixelConstant(shader, FindShaderPixelConstant(shader, "tint"), tint);
  gl.Clear();
  Draw(shader);
  // Location 5 is still what the script gives _const_tint on the new context.
  EXPECT_TRUE(gl.Has("glUniform4fv(5,1,[0.25 0.5 0.75 1])"));
}

TEST_F(ShaderResourcesTest, DistanceFieldBuiltInPicksTheCodeOfTheRenderersTarget) {
  struct Case {
    const char *driver;
    const char *line;  // only in that target's code
  } cases[] = {{"4.5 (Core Profile) Mesa 22.3.6", "in vec4 _in_position;"},
               {"2.1 Mesa 22.3.6", "attribute vec4 _in_position;"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.driver);
    // The profile mask and extensions are set before Start, because Initialize reads them from the
    // script.
    gl.script.profile_mask = 0;
    gl.script.extensions = {"GL_EXT_framebuffer_object"};
    Start(c.driver);
    ShaderRecord *shader = renderer->CreateDistanceFieldShader();
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->name, "internal_distance_field");
    EXPECT_TRUE(IsShaderLoaded(shader));
    EXPECT_TRUE(HasShaderTag(shader, "DISTANCE_FIELD"));
    EXPECT_EQ(FindShaderPixelConstant(shader, "smoothing"), 0);
    EXPECT_EQ(FindShaderVertexConstant(shader, "world_view_proj"), 0);
    // The line picked for each driver appears only in the code of the target that driver leads to.
    EXPECT_TRUE(SourceHas(c.line));
    EXPECT_EQ(renderer->CreateDistanceFieldShader(), shader);  // made once
    // Each case tears down its own renderer, since the next case builds a new one with another
    // driver string.
    ShutdownShaders();
    ZTRenderer::SetCurrentRenderer(nullptr);
    renderer.reset();
    gl.shader_sources.clear();
  }
}

// Through the engine's file systems: res:// files found by bare names, and
// the developer's debug copies of translated code under user://shaders.
class ShaderFilesTest : public ZTTest::FileSystemFixture {
 protected:
  void TearDown() override {
    ShutdownShaders();
    ZTCore::DisconnectDataFromFileSystem();
    ZTRenderer::SetCurrentRenderer(nullptr);
    renderer.reset();
    ZTTest::CurrentGL() = nullptr;
    FileSystemFixture::TearDown();
  }
  void Start() {
    ZTFileSystem::AddSearchPath("res://", false);  // as engine start-up does
    ZTCore::ConnectDataToFileSystem();
    ZTTest::CurrentGL() = &gl;
    renderer = std::make_unique<ZTRenderer::RendererImplementationOpenGL>(std::make_unique<RecordingContext>(gl));
    // Default settings and display parameters are enough for these tests.
    ASSERT_TRUE(renderer->Initialize({}, {}));
    ZTRenderer::SetCurrentRenderer(renderer.get());
    SetUpShaderTranslation();
  }
  RecordingGL gl;
  std::unique_ptr<ZTRenderer::RendererImplementationOpenGL> renderer;
};

TEST_F(ShaderFilesTest, DebugShadersWritesEveryTranslatedCode) {
  struct Case {
    const char *value;
    bool written;
  } cases[] = {{"true", true}, {"0", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    // A developer.xml whose debug_shaders parameter takes the case's value.
    WriteDisk(
        "res/developer.xml",
        std::string("<?xml version=\"1.0\"?>\n<root><array id=\"PARAMETERS\"><node id=\"DEVELOPER\" debug_shaders=\"") +
            c.value + "\"/></array></root>");
    WriteDisk("res/shaders/tint.xml", kTintXml);
    // Released databases are read again, so this case's developer.xml is the one that takes
    // effect.
    DataManager::ReleaseAllDatabases();
    Start();
    ShaderRecord *shader = LoadShader("shaders/tint.xml");
    EXPECT_TRUE(IsShaderLoaded(shader));
    EXPECT_EQ(DiskExists("appdata/Studio/Game/shaders/shaders/tint.pixel"), c.written);
    EXPECT_EQ(DiskExists("appdata/Studio/Game/shaders/shaders/tint.vertex"), c.written);
    if (c.written) {
      // The copy is the translated code, with the _const_ uniforms, not the inline source.
      EXPECT_NE(ReadDisk("appdata/Studio/Game/shaders/shaders/tint.pixel").find("_const_tint"), std::string::npos);
    }
    ShutdownShaders();
    // The copies are removed so the next case starts with none on disk.
    std::filesystem::remove_all(Native("appdata/Studio/Game/shaders"));
  }
}

TEST_F(ShaderFilesTest, UserValuesComeFromTheShaderXml) {
  std::string xml = kTintXml;
  // A zero-length replace inserts a user array just before `</root>`.
  xml.replace(xml.find("</root>"), 0, "<array id=\"user\"><node id=\"blend\" value=\"additive\"/></array>\n");
  WriteDisk("res/shaders/tint.xml", xml);
  Start();
  ShaderRecord *shader = LoadShader("shaders/tint.xml");
  ASSERT_TRUE(IsShaderLoaded(shader)) << LastError();
  ASSERT_NE(GetShaderDatabase(shader), nullptr);
  EXPECT_STREQ(GetShaderUserValue(shader, "blend"), "additive");
  EXPECT_EQ(GetShaderUserValue(shader, "missing"), nullptr);
  EXPECT_EQ(GetShaderDatabase(renderer->CreateDistanceFieldShader()), nullptr);  // built-ins have no file
}

// A program may keep the database pointer across a reload: it stays readable
// with the old file's values, and asking again gives the new file's.
TEST_F(ShaderFilesTest, DatabaseHandedOutSurvivesAReload) {
  auto with_blend = [](const char *value) {
    std::string xml = kTintXml;
    xml.replace(xml.find("</root>"), 0,
                std::string("<array id=\"user\"><node id=\"blend\" value=\"") + value + "\"/></array>\n");
    return xml;
  };
  auto blend = [](DMDatabase *database) {
    const DMNode *node = DataManager::FindNode(DataManager::FindArray(database, "user"), "blend");
    return std::string(node ? DataManager::GetParameter(node, "value") : "<none>");
  };
  WriteDisk("res/shaders/tint.xml", with_blend("additive"));
  Start();
  ShaderRecord *shader = LoadShader("shaders/tint.xml");
  ASSERT_TRUE(IsShaderLoaded(shader)) << LastError();
  DMDatabase *before = GetShaderDatabase(shader);
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(GetShaderDatabase(shader), before);  // read once

  WriteDisk("res/shaders/tint.xml", with_blend("multiply"));
  ReloadShader(shader);
  ASSERT_TRUE(IsShaderLoaded(shader)) << LastError();
  // The database handed out before the reload still reads the old file's value.
  EXPECT_EQ(blend(before), "additive");
  DMDatabase *after = GetShaderDatabase(shader);
  ASSERT_NE(after, nullptr);
  // The reload's database is a separate object from the one handed out earlier.
  EXPECT_NE(after, before);
  EXPECT_EQ(blend(after), "multiply");
  EXPECT_STREQ(GetShaderUserValue(shader, "blend"), "multiply");
  EXPECT_EQ(blend(before), "additive");
}

}  // namespace

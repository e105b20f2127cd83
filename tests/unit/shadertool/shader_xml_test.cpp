/*
 * Checks that the Shader XML reader turns XML text or files into a ShaderDescription, or into the
 * exact error lines it writes to a TranslationLog, and tests the target-list helpers beside it.
 * Small builders (Xml, Array, Repeat) compose documents, and Read runs ReadShaderXmlFromMemory
 * while checking that its return value agrees with the log. Table-driven tests compare whole log
 * texts, so the wording and order of messages are part of what is checked. File-based cases go
 * through a MemoryReader. One test follows how data-layer reports reach observers, scoped sinks
 * and other threads.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "data/report.h"
#include "shader_test_support.h"
#include "shadertool/shader_targets.h"
#include "shadertool/shader_xml.h"
#include "shadertool/translation_log.h"
#include "test_support.h"

using namespace ShaderTool;

namespace {

// Every ShaderXml test runs inside ZTTest::EngineFixture; the subclass adds nothing of its own.
class ShaderXml : public ZTTest::EngineFixture {};

// Builds a document whose info array holds version 2 and the given revision, so revision "3" reads
// as 2.3. The info nodes are appended inside the info array, and the body follows it under root.
std::string Xml(const std::string &body, const std::string &revision = "3", const std::string &info = "") {
  return "<?xml version=\"1.0\"?>\n<root>\n<array id=\"info\"><node id=\"version\" value=\"2\"/><node id=\"revision\" "
         "value=\"" +
         revision + "\"/>" + info + "</array>\n" + body + "</root>\n";
}
std::string Array(const std::string &id, const std::string &nodes) {
  return "<array id=\"" + id + "\">" + nodes + "</array>\n";
}
// Only the first '#' in each copy is replaced with its index: repeating <node id="t#"/> three
// times gives ids t0, t1 and t2.
std::string Repeat(const std::string &format, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) {
    std::string item = format;
    const size_t at = item.find('#');
    if (at != std::string::npos) item.replace(at, 1, std::to_string(i));
    out += item;
  }
  return out;
}

// Three vertex inputs and one pixel output. With read_code off this much reads without errors, and
// the source tests add their own arrays to it.
const std::string kSprite = Array("vertex_input",
                                  "<node id=\"position\" semantic=\"POSITION\"/><node id=\"color\" semantic=\"COLOR\"/>"
                                  "<node id=\"uv\" semantic=\"TEXTURE_COORDINATE_0\"/>") +
                            Array("pixel_output", "<node id=\"color\"/>");

// The description is copied out even when the read fails. The return value must match whether the
// log holds an error, and the log text, empty on success, is returned.
std::string Read(const std::string &text, ShaderDescription *out = nullptr, bool read_code = false) {
  ShaderXmlOptions options;
  options.read_code = read_code;
  ShaderDescription description;
  TranslationLog log;
  const bool ok = ReadShaderXmlFromMemory(text, options, description, log);
  EXPECT_EQ(ok, !log.HasError()) << log.Text();
  if (out) *out = description;
  return log.Text();
}

TEST_F(ShaderXml, DescriptionsGiveTheirMessages) {
  // Each case pairs a document with the full log it must produce; an empty log means success. The
  // duplicate c inside vertex_constants gives one message, and reusing c in pixel_constants adds
  // none.
  const struct {
    const char *name;
    std::string xml;
    std::string log;
  } cases[] = {
      {"version 2.1", Xml("", "1"), "Error: file is of invalid version.\n"},
      {"missing version",
       "<?xml version=\"1.0\"?><root><array id=\"info\"><node id=\"tags\" value=\"x\"/></array></root>",
       "Error: file is of invalid version.\n"},
      {"target list", Xml("", "3", "<node id=\"target\" value=\"GLSL21,\"/>"),
       "Error: info array has invalid target(s).\n"},
      {"feature level", Xml("", "3", "<node id=\"feature_level\" value=\"4\"/>"),
       "Error: info array has invalid feature level.\n"},
      {"ten vertex inputs", Xml(Array("vertex_input", Repeat("<node id=\"v#\" semantic=\"POSITION\"/>", 10))),
       "Error: too many vertex input variables, the maximum is 9.\n"},
      {"texture coordinate 1",
       Xml(Array(
           "vertex_input",
           "<node id=\"p\" semantic=\"POSITION\"/><node id=\"c\" semantic=\"COLOR\"/>"
           "<node id=\"t\" semantic=\"TEXTURE_COORDINATE_0\"/><node id=\"u\" semantic=\"TEXTURE_COORDINATE_1\"/>")),
       "Error: vertex input format is invalid.\n"},
      {"empty vertex input", Xml(Array("vertex_input", "")), "Error: vertex input format is invalid.\n"},
      {"vertex input semantic", Xml(Array("vertex_input", "<node id=\"p\" semantic=\"PLACE\"/><node id=\"q\"/>")),
       "Error: vertex input variable 'p' has invalid semantic.\nError: vertex input variable 'q' has invalid "
       "semantic.\n"},
      {"duplicate vertex input",
       Xml(Array("vertex_input", "<node id=\"p\" semantic=\"POSITION\"/><node id=\"p\" semantic=\"COLOR\"/>")),
       "Error: vertex input with name 'p' already exists.\n"},
      {"no id", Xml(Array("vertex_output", "<node type=\"FLOAT4\"/>")),
       "Error: vertex output variable does not have 'id' attribute.\n"},
      {"underscore id", Xml(Array("pixel_output", "<node id=\"_x\"/>")),
       "Error: pixel output variable id starts with an underscore.\n"},
      {"constant type", Xml(Array("vertex_constants", "<node id=\"c\" type=\"FLOAT3\"/>")),
       "Error: constant variable (vertex_constants) 'c' has invalid type.\n"},
      {"constant count",
       Xml(Array("pixel_constants",
                 "<node id=\"c\" type=\"FLOAT4\" count=\"0\"/><node id=\"d\" type=\"FLOAT4\" count=\"NOPE\"/>")),
       "Error: constant variable (pixel_constants) 'c' has invalid count.\nError: constant variable (pixel_constants) "
       "'d' has invalid count.\n"},
      {"constant semantic", Xml(Array("vertex_constants", "<node id=\"c\" type=\"FLOAT4\" semantic=\"SOMEWHERE\"/>")),
       "Error: constant variable (vertex_constants) 'c' has invalid semantic.\n"},
      {"constant without id", Xml(Array("pixel_constants", "<node type=\"FLOAT4\"/>")),
       "Error: constant variable (pixel_constants) does not have 'id' attribute.\n"},
      {"constant names per array",
       Xml(Array("vertex_constants", "<node id=\"c\" type=\"FLOAT4\"/><node id=\"c\" type=\"INT4\"/>") +
           Array("pixel_constants", "<node id=\"c\" type=\"FLOAT4\"/>")),
       "Error: shader constant with name 'c' already exists.\n"},
      {"vertex output type", Xml(Array("vertex_output", "<node id=\"o\" type=\"FLOAT5\"/>")),
       "Error: vertex output variable 'o' has invalid type.\n"},
      {"two positions",
       Xml(Array("vertex_output",
                 "<node id=\"a\" type=\"FLOAT4\" semantic=\"POSITION\"/><node id=\"b\" type=\"FLOAT4\" "
                 "semantic=\"POSITION\"/>")),
       "Error: multiple vertex output variables with semantic 'POSITION' exist.\n"},
      {"nine textures", Xml(Array("pixel_textures", Repeat("<node id=\"t#\"/>", 9))),
       "Error: too many pixel texture variables, the maximum is 8.\n"},
      {"texture attributes",
       Xml(Array("pixel_textures",
                 "<node id=\"a\" slot=\"-1\"/><node id=\"b\" type=\"4D\"/>"
                 "<node id=\"c\" address_u=\"REPEAT\"/><node id=\"d\" filter_mip=\"CUBIC\"/>")),
       "Error: pixel texture variable 'a' has invalid slot.\nError: pixel texture variable 'b' has invalid type.\n"
       "Error: pixel texture variable 'c' has invalid address mode.\nError: pixel texture variable 'd' has invalid "
       "filter mode.\n"},
      {"texture slot twice", Xml(Array("pixel_textures", "<node id=\"a\" slot=\"1\"/><node id=\"b\" slot=\"1\"/>")),
       "Error: pixel texture 'b' has already used slot.\n"},
      {"buffers",
       Xml(Array("buffers",
                 "<node id=\"a\" slot=\"0\" type=\"UINT\"/><node id=\"b\" slot=\"0\" type=\"UINT\"/>"
                 "<node id=\"c\" type=\"UINT\"/><node id=\"d\" slot=\"2\" type=\"DOUBLE\"/>")),
       "Error: buffer 'b' has already used slot.\nError: buffer variable 'c' has invalid slot.\n"
       "Error: buffer variable 'd' has invalid type.\n"},
      {"images", Xml(Array("images", "<node id=\"i\" type=\"3D\"/>")), "Error: image variable 'i' has invalid type.\n"},
      {"ray payloads",
       Xml(Array("ray_payloads",
                 "<node id=\"a\" slot=\"0\" type=\"FLOAT4\" input=\"true\"/>"
                 "<node id=\"c\" slot=\"1\" type=\"FLOAT\"/><node id=\"b\" slot=\"1\" type=\"UINT\"/>"
                 "<node id=\"d\" slot=\"2\" type=\"INDEX\"/><node id=\"e\" type=\"INT\"/>")),
       "Error: ray payload 'b' has already used slot.\nError: ray payload variable 'd' has invalid type.\n"
       "Error: ray payload variable 'e' has invalid slot.\n"},
      {"two input payloads",
       Xml(Array("ray_payloads",
                 "<node id=\"a\" slot=\"0\" type=\"FLOAT4\" input=\"true\"/>"
                 "<node id=\"b\" slot=\"1\" type=\"UINT2\" input=\"TRUE\"/>")),
       "Error: only one input ray payload variable may be defined.\n"},
  };
  // Each case is read on its own, and the whole log is compared. A bad node must give exactly its
  // own line, and several bad nodes give their lines in document order.
  for (const auto &c : cases) EXPECT_EQ(Read(c.xml), c.log) << c.name;
}

TEST_F(ShaderXml, VersionsTargetsAndValues) {
  ShaderDescription d;
  // Reading succeeds with an empty log even though there is no info version.
  EXPECT_EQ(Read("<?xml version=\"1.0\"?><root><array id=\"other\"/></root>", &d), "");
  EXPECT_EQ(d.version, 0u);  // not a Shader XML

  // N and F are given here, but at revision 3 they never reach d.definitions.
  const std::string definitions = Array("definitions", "<node id=\"N\" value=\"4\"/><node id=\"F\" value=\"0.5\"/>") +
                                  Array("constants", "<node id=\"G\" value=\"1\"/>");
  EXPECT_EQ(
      Read(Xml(definitions + Array("pixel_constants", "<node id=\"m\" type=\"FLOAT3X3\" count=\"G\"/>"), "3"), &d), "");
  ASSERT_EQ(d.definitions.size(), 1u);  // 2.3: definitions come from "constants"
  EXPECT_EQ(d.definitions[0].name, "G");
  EXPECT_TRUE(d.constants.empty());
  ASSERT_EQ(d.pixel_constants.size(), 1u);
  EXPECT_EQ(d.pixel_constants[0].byte_size, 64u);  // a 3x3 matrix takes a 4x4's room
  // Even with count set to G, whose value is 1, array_count stays 0 and byte_size is that of a
  // single matrix.
  EXPECT_EQ(d.pixel_constants[0].array_count, 0);

  const std::string general = Array("definitions", "<node id=\"N\" value=\"4\"/><node id=\"F\" value=\"0.5\"/>") +
                              Array("constants", "<node id=\"g\" type=\"FLOAT4\"/>");
  // At revision 4 both arrays count: definitions gives N and F, and constants gives the general
  // constant g.
  EXPECT_EQ(Read(Xml(general + Array("pixel_constants",
                                     "<node id=\"m\" type=\"FLOAT3X3\" count=\"N\"/><node id=\"v\" type=\"INT4\"/>"),
                     "4", "<node id=\"target\" value=\"~ESSL20\"/><node id=\"tags\" value=\"DISTANCE_FIELD\"/>"),
                 &d),
            "");
  EXPECT_EQ(d.version, ShaderXmlVersion(2, 4));
  // "~ESSL20" gives 510, the same value ParseTargetList returns for that list in the target tests.
  EXPECT_EQ(d.targets, 510u);
  EXPECT_EQ(d.tags, "DISTANCE_FIELD");
  ASSERT_EQ(d.definitions.size(), 2u);
  // N's value 4 parses as an integer, and F's 0.5 as a float.
  EXPECT_EQ(d.definitions[0].kind, ValueKind::kInteger);
  EXPECT_EQ(d.definitions[1].kind, ValueKind::kFloat);
  ASSERT_EQ(d.constants.size(), 1u);  // general constants from 2.4 on
  ASSERT_EQ(d.pixel_constants.size(), 2u);
  EXPECT_EQ(d.pixel_constants[0].array_count, 4);
  // count="N" resolves to 4, so byte_size is 4 × 64 = 256; the INT4 without a count takes a single
  // 16-byte slot.
  EXPECT_EQ(d.pixel_constants[0].byte_size, 256u);
  EXPECT_EQ(d.pixel_constants[1].array_count, 0);
  EXPECT_EQ(d.pixel_constants[1].byte_size, 16u);

  EXPECT_EQ(Read(Xml(Array("constants", "<node id=\"K\" value=\"2\"/>"), "2"), &d), "");
  EXPECT_EQ(d.version, ShaderXmlVersion(2, 2));  // 2.2 takes its definitions from "constants" too
  ASSERT_EQ(d.definitions.size(), 1u);
  EXPECT_EQ(d.definitions[0].name, "K");

  // feature_level 2 narrows the targets to 506, while the "feature level" case above rejects 4.
  EXPECT_EQ(Read(Xml("", "3", "<node id=\"feature_level\" value=\"2\"/>"), &d), "");
  EXPECT_EQ(d.targets, 506u);
  EXPECT_EQ(Read(Xml(Array("vertex_output",
                           "<node id=\"a\" type=\"FLOAT2\"/><node id=\"c\" type=\"FLOAT4\" semantic=\"COLOR\"/>"
                           "<node id=\"b\" type=\"FLOAT3\" semantic=\"NORMAL\"/>")),
                 &d),
            "");
  // NORMAL is stored in the texture coordinate class, where 'b' gets index 1; 'c', with COLOR, has
  // index 0.
  ASSERT_EQ(d.vertex_outputs.size(), 3u);
  EXPECT_EQ(d.vertex_outputs[2].semantic_class, OutputClass::kTextureCoordinate);
  EXPECT_EQ(d.vertex_outputs[2].semantic_index, 1);
  EXPECT_EQ(d.vertex_outputs[1].semantic_index, 0);
}

TEST_F(ShaderXml, SourcesAndTheChecksAcrossArrays) {
  const auto sources = [](const std::string &nodes) { return Array("sources", nodes); };
  const std::string vertex = "<node type=\"vertex\"><![CDATA[void main() { }]]></node>";
  // An all-targets source followed by a target-specific one is accepted, but the reverse order is
  // an error. A pixel source may leave out its code while a vertex source may not. Ray tracing
  // sources need ray_tracing_group in info, and other sources must not have it.
  const struct {
    const char *name;
    std::string xml;
    std::string log;
  } cases[] = {
      {"all then specific",
       Xml(kSprite + sources(vertex + "<node type=\"vertex\" target=\"GLSL21\"><![CDATA[x]]></node>")), ""},
      {"specific then all",
       Xml(kSprite + sources("<node type=\"vertex\" target=\"GLSL21\"><![CDATA[x]]></node>" + vertex)),
       "Error: multiple vertex shader sources target the same target.\n"},
      {"two for all", Xml(kSprite + sources(vertex + vertex)),
       "Error: multiple vertex shader sources target all targets.\n"},
      {"pixel without code", Xml(kSprite + sources("<node type=\"pixel\"/>")), ""},
      {"vertex without code", Xml(kSprite + sources("<node type=\"vertex\"/>")),
       "Error: shader source 1 does not define source code.\n"},
      {"file and CDATA", Xml(kSprite + sources("<node type=\"vertex\" file=\"v.ztsl\"><![CDATA[x]]></node>")),
       "Error: shader source 1 defines both file and CDATA.\n"},
      {"bad type and target", Xml(kSprite + sources("<node type=\"geometry\"/><node type=\"pixel\" target=\"GL\"/>")),
       "Error: shader source 1 has invalid type.\nError: shader source 2 has invalid target(s).\n"},
      {"no sources", Xml(kSprite), "Error: required array 'sources' does not exist.\n"},
      {"ray group needed", Xml(sources("<node type=\"rgen\"><![CDATA[x]]></node>")),
       "Error: 'ray_tracing_group' must be set in 'info' array for ray tracing shaders, and must not be set for non "
       "ray "
       "tracing shaders.\n"},
      {"ray group forbidden", Xml(kSprite + sources(vertex), "3", "<node id=\"ray_tracing_group\" value=\"1\"/>"),
       "Error: 'ray_tracing_group' must be set in 'info' array for ray tracing shaders, and must not be set for non "
       "ray "
       "tracing shaders.\n"},
      {"ray with others",
       Xml(sources("<node type=\"rgen\"><![CDATA[x]]></node><node type=\"rmiss\"><![CDATA[x]]></node>") +
               Array("ray_payloads", "<node id=\"p\" slot=\"0\" type=\"FLOAT4\" input=\"1\"/>"),
           "3", "<node id=\"ray_tracing_group\" value=\"1\"/>"),
       "Error: incompatible shader types 'rmiss' and 'rgen' in the same Shader XML.\n"},
      {"hit needs an input payload",
       Xml(sources("<node type=\"rchit\"><![CDATA[x]]></node>"), "4", "<node id=\"ray_tracing_group\" value=\"1\"/>"),
       "Error: an input ray payload variable must be defined for 'rchit' and 'rmiss' shaders.\n"},
      {"no constants for hit shaders",
       Xml(sources("<node type=\"rmiss\"><![CDATA[x]]></node>") +
               Array("constants", "<node id=\"c\" type=\"FLOAT4\"/>") +
               Array("ray_payloads", "<node id=\"p\" slot=\"0\" type=\"FLOAT4\" input=\"1\"/>"),
           "4", "<node id=\"ray_tracing_group\" value=\"1\"/>"),
       "Error: constants are not allowed in 'rchit' and 'rmiss' shaders.\n"},
      {"texture arrays in pixel shaders",
       Xml(kSprite + Array("pixel_textures", "<node id=\"t\" type=\"2D[]\"/>") + sources("<node type=\"pixel\"/>")),
       "Error: the type of pixel texture variable 't' is array, which is not supported with pixel shaders\n"},
      {"ray textures need slots",
       Xml(Array("pixel_textures", "<node id=\"t\" type=\"2D[]\"/>") +
               sources("<node type=\"rgen\"><![CDATA[x]]></node>"),
           "3", "<node id=\"ray_tracing_group\" value=\"1\"/>"),
       "Error: pixel texture variable 't' does not have slot specified (required for ray tracing shaders).\n"},
  };
  // With read_code on, the sources array becomes required; the same Xml(kSprite) reads cleanly
  // with it off in the report test below. Source numbers in messages count from 1 in document
  // order.
  for (const auto &c : cases) EXPECT_EQ(Read(c.xml, nullptr, true), c.log) << c.name;
}

TEST_F(ShaderXml, FilesDefinitionIncludesAndInlineLineNumbers) {
  ZTShaderTest::MemoryReader files;
  // The pixel node inside the XML comment must not be read, so exactly two sources result.
  files.files["shaders/lit.xml"] =
      Xml("<!-- <node type=\"pixel\"><![CDATA[ not this one ]]></node> -->\n" +
              Array("definitions",
                    "<node id=\"A\" value=\"1\"/><node file=\"common/defs.xml\"/><node id=\"_file\" "
                    "file=\"common/more.xml\"/>") +
              kSprite +
              "<array id=\"sources\">\n<node type=\"vertex\" file=\"lit_vertex.ztsl\"/>\n<node "
              "type=\"pixel\">\n<![CDATA[\n\n  \nvoid main() { }\n]]></node>\n</array>\n",
          "4");
  // Included definition files are plain root documents without an info array. Their paths are
  // taken relative to the main XML's folder, shaders/.
  files.files["shaders/common/defs.xml"] =
      "<?xml version=\"1.0\"?><root>" +
      Array("definitions", "<node id=\"A\" value=\"2\"/><node id=\"B\" value=\"x\"/>") + "</root>";
  files.files["shaders/common/more.xml"] =
      "<?xml version=\"1.0\"?><root>" + Array("definitions", "<node id=\"C\" value=\"3\"/>") + "</root>";
  files.files["shaders/lit_vertex.ztsl"] = "void main() { }\n";
  // Times come from the reader: 100 becomes the description's modification_time and 200 the vertex
  // source's.
  files.times["shaders/lit.xml"] = 100;
  files.times["shaders/lit_vertex.ztsl"] = 200;
  ShaderXmlOptions options;
  options.reader = &files;
  ShaderDescription d;
  TranslationLog log;
  // On failure the composed XML text is printed along with the log.
  ASSERT_TRUE(ReadShaderXml("shaders/lit.xml", options, d, log)) << log.Text() << files.files["shaders/lit.xml"];
  // A, defined in the XML and again in defs.xml, stays at its first position but takes the later
  // value. B and C are appended in include order, so three definitions remain.
  ASSERT_EQ(d.definitions.size(), 3u);
  EXPECT_EQ(d.definitions[0].value, "2");  // replaced by the included file
  EXPECT_EQ(d.definitions[1].name, "B");
  EXPECT_EQ(d.definitions[2].name, "C");
  ASSERT_EQ(d.sources.size(), 2u);
  EXPECT_EQ(d.sources[0].file_name, "shaders/lit_vertex.ztsl");
  EXPECT_EQ(d.sources[0].code, "void main() { }\n");
  EXPECT_EQ(d.sources[0].modification_time, 200u);
  EXPECT_EQ(d.sources[1].file_name, "shaders/lit.xml");
  // Leading blank lines of the inline CDATA are dropped from the code, and first_line moves past
  // them instead.
  EXPECT_EQ(d.sources[1].code, "void main() { }\n");
  EXPECT_EQ(d.sources[1].first_line, 14);  // the CDATA opens on line 11; three blank lines follow
  EXPECT_EQ(d.modification_time, 100u);
  EXPECT_EQ(d.shader_types, 3u);
  // folder keeps the trailing slash of the XML's directory.
  EXPECT_EQ(d.folder, "shaders/");

  const struct {
    const char *name;
    std::string xml;
    std::string log;
  } failures[] = {
      {"missing definition file", Xml(Array("definitions", "<node file=\"nope.xml\"/>"), "4"),
       "Error: definition / general constant file path 'nope.xml' does not exist.\n"},
      {"include inside an include", Xml(Array("definitions", "<node file=\"common/nested.xml\"/>"), "4"),
       "Error: definition / general constant files are not allowed outside Shader XMLs.\n"},
      {"definition without value", Xml(Array("definitions", "<node id=\"X\"/>"), "4"),
       "Error: definition / general constant 'X' does not have 'value' attribute.\n"},
      {"missing source file", Xml(kSprite + Array("sources", "<node type=\"vertex\" file=\"gone.ztsl\"/>")),
       "Error: failed to open or read shader source file 'shaders/gone.ztsl'.\n"},
  };
  // nested.xml itself includes another file. Pulling it into case.xml therefore triggers the error
  // about definition files outside Shader XMLs.
  files.files["shaders/common/nested.xml"] =
      "<?xml version=\"1.0\"?><root>" + Array("definitions", "<node file=\"defs.xml\"/>") + "</root>";
  // Each case overwrites the same shaders/case.xml entry, so relative paths resolve against
  // shaders/. The missing-source message shows the joined path.
  for (const auto &f : failures) {
    files.files["shaders/case.xml"] = f.xml;
    TranslationLog failed;
    EXPECT_FALSE(ReadShaderXml("shaders/case.xml", options, d, failed)) << f.name;
    EXPECT_EQ(failed.Text(), f.log) << f.name;
  }
  TranslationLog missing;
  // A missing top-level file gives the reader's error followed by a second, general failure line.
  EXPECT_FALSE(ReadShaderXml("shaders/none.xml", options, d, missing));
  EXPECT_EQ(missing.Text(), "Error: file does not exist.\nFailed to read the Shader XML\n");
}

// Collects what the plain observer receives; the test clears it before use.
std::vector<std::string> g_observed;
void Observe(const char *text) { g_observed.push_back(text); }

TEST_F(ShaderXml, DataReportsGoOnlyToTheReadThatCausedThem) {
  // A text the XML reader refuses: its report lands in this read's log.
  const std::string broken = "<?xml version=\"1.0\"?>\n<root><array id=\"info\"></root>\n";
  // The unclosed info array makes the data layer report an error, and that report lands in this
  // read's log.
  EXPECT_NE(Read(broken).find("Error: DataManager: in 'FromMem'"), std::string::npos) << Read(broken);

  // Someone else's observer stays in place through a read and sees its report.
  g_observed.clear();
  ZTData::SetReportObserver(Observe);
  Read(broken);
  ZTData::Report("after the read");
  // Reset so that later tests do not write into g_observed.
  ZTData::SetReportObserver(nullptr);
  // Two entries: the report from the broken read and the one made after it. The read neither
  // replaced nor removed the observer.
  ASSERT_EQ(g_observed.size(), 2u);
  EXPECT_EQ(g_observed.back(), "after the read");

  // A report made on another thread while a read's sink is open stays out
  // of that read; sinks nest and the outer one is back after the inner.
  std::vector<std::string> outer, inner;
  // The lambda captures nothing; the target vector arrives through the context pointer.
  auto collect = [](void *context, const char *text) {
    static_cast<std::vector<std::string> *>(context)->push_back(text);
  };
  {
    ZTData::ScopedReportSink outer_sink(collect, &outer);
    // The worker's report must not reach outer, as the final check confirms.
    std::thread([] { ZTData::Report("from a worker"); }).join();
    {
      ZTData::ScopedReportSink inner_sink(collect, &inner);
      // While inner_sink is open, reports on this thread go only to inner and not to outer.
      ZTData::Report("inner");
    }
    ZTData::Report("outer");
    // A clean Shader XML read on this thread keeps its own log clean and
    // leaves the surrounding sink in place.
    EXPECT_EQ(Read(Xml(kSprite)), "");
    ZTData::Report("outer again");
  }
  // With both sinks closed, this report reaches neither vector.
  ZTData::Report("no sink");
  EXPECT_EQ(inner, std::vector<std::string>{"inner"});
  EXPECT_EQ(outer, (std::vector<std::string>{"outer", "outer again"}));
}

TEST(ShaderTargets, TargetLists) {
  // Empty and ALL both give 511. Names are joined by single commas with no empty items. A leading
  // ~ inverts a single name and cannot be mixed with a list. Names are case-sensitive, must match
  // exactly and cannot run together, and any malformed list gives 0.
  const struct {
    const char *list;
    uint32_t bits;
  } cases[] = {
      {"", 511},
      {"GLSL21,GLSL31", 12},
      {"~ESSL20", 510},
      {"GLSL21,", 0},
      {"ESSL20,~GLSL21", 0},
      {"GLSL31GLSL31GLS", 0},
      {"HLSL,SPIRV", 368},
      {"ALL", 511},
      {"glsl31", 0},
      {",GLSL31", 0},
      {"GLSL21,,GLSL31", 0},
      {"~NOPE", 0},
      {"ESSL20,GLSL31GLSL31GL", 0},
  };
  for (const auto &c : cases) EXPECT_EQ(ParseTargetList(c.list), c.bits) << c.list;
  EXPECT_EQ(TargetLevelValue("HLSL12_XBOX_SX"), 16u);
  EXPECT_EQ(TargetLevelValue("NONE"), 0u);
  // rmiss parses to a ShaderType and prints back as the same name.
  EXPECT_STREQ(ShaderTypeName(*ShaderTypeFromName("rmiss")), "rmiss");
  EXPECT_TRUE(FeaturesOf(kTargetSPIRV).ray_tracing);
  EXPECT_FALSE(FeaturesOf(kTargetGLSL21).multiple_pixel_outputs);
}

}  // namespace

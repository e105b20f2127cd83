// The platform calls' portable pieces, the dispatch order, the path and base
// calls, and the developer tools (hot reload and the resource listing) over a
// fake resource kind and temporary files.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "diagnostics/settings.h"
#include "filesystem/fs_fixture.h"
#include "main/config.h"
#include "main/platform_calls.h"
#include "main/platform_texts.h"
#include "main/resource_tools.h"
#include "main/shell.h"
#include "services/module_host.h"

namespace {

using ZTCore::CallPlatform;
using ZTTest::ScriptedBoxes;

// Turns a null answer into "(null)" so EXPECT_EQ can compare it and print it.
std::string Text(const char *answer) { return answer ? answer : "(null)"; }

// Log history texts without their "[LEVEL] " prefix.
std::vector<std::string> Bare(const std::vector<std::string> &lines) {
  // The search for "] " goes backward from just past the first space. In "[INFO] a ] b" it finds
  // the one at index 5, so a later "] " in the text stays; lines without the prefix are kept
  // whole.
  std::vector<std::string> bare;
  for (const std::string &line : lines) {
    const size_t end = line.rfind("] ", line.find(' ') + 1);
    bare.push_back(line[0] == '[' && end != std::string::npos ? line.substr(end + 2) : line);
  }
  return bare;
}

// Only letters, digits and -._~ pass through; every other byte becomes '%' and two uppercase hex
// digits, so each byte of a multibyte character is encoded on its own.
TEST(PlatformTexts, PercentEncodingKeepsOnlyUnreservedBytes) {
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"abcXYZ019-._~", "abcXYZ019-._~"},
      {"a b&c=d?e", "a%20b%26c%3Dd%3Fe"},
      {"100%", "100%25"},
      {"\"quoted\" 'single'", "%22quoted%22%20%27single%27"},
      {"line\r\nbreak", "line%0D%0Abreak"},
      {"caf\xc3\xa9", "caf%C3%A9"},
      {"", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(ZTCore::PercentEncode(c.in), c.out) << c.in;
}

// The argument splits at ';' into address, subject and body, and each part is percent-encoded. An
// empty subject is left out, everything after the second ';' is body (semicolons included), and an
// address alone gives no query.
TEST(PlatformTexts, MailtoUrlEncodesEachField) {
  struct Case {
    const char *argument, *url;
  } cases[] = {
      {"a@b.de;Hi there;Body", "mailto:a%40b.de?subject=Hi%20there&body=Body"},
      {"a@b.de;Q&A?;50% off\nnow", "mailto:a%40b.de?subject=Q%26A%3F&body=50%25%20off%0Anow"},
      {"a@b.de;;only body; with ;", "mailto:a%40b.de?body=only%20body%3B%20with%20%3B"},
      {"a@b.de", "mailto:a%40b.de"},
      {"", "mailto:"},
      // An address cannot smuggle further fields in.
      {"x@y.z?cc=evil@z;s;b", "mailto:x%40y.z%3Fcc%3Devil%40z?subject=s&body=b"},
  };
  for (const Case &c : cases) EXPECT_EQ(ZTCore::MailtoUrl(c.argument), c.url) << c.argument;
}

// Only a whole-string number that fits a float, is finite and is above zero is taken, so "1e40",
// "1e-50" and "2x" fail; the factor is checked only for valid cases. SplitLines splits at \n and
// \r\n and drops empty lines.
TEST(PlatformTexts, FactorsMustBeFiniteAndAboveZero) {
  struct Case {
    const char *text;
    bool valid;
    float value;
  } cases[] = {
      {"2", true, 2.0f}, {"0.5", true, 0.5f}, {"1e3", true, 1000.0f}, {"abc", false, 0},  {"0", false, 0},
      {"-1", false, 0},  {"nan", false, 0},   {"inf", false, 0},      {"1e40", false, 0}, {"2x", false, 0},
      {"", false, 0},    {nullptr, false, 0}, {"1e-50", false, 0},
  };
  for (const Case &c : cases) {
    float factor = -7;
    EXPECT_EQ(ZTCore::ParsePositiveFactor(c.text, factor), c.valid) << Text(c.text);
    if (c.valid) {
      EXPECT_FLOAT_EQ(factor, c.value);
    }
  }
  EXPECT_EQ(ZTCore::SplitLines("one\r\ntwo\n\nthree\n"), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_TRUE(ZTCore::SplitLines("").empty());
}

// A module that answers the names a test gives it.
class AnsweringModule : public ZTOnline::ExtensionModule {
 public:
  // Names that the test lets this module answer; any other name gets null, so dispatch goes on to
  // the next handler.
  std::map<std::string, std::string> answers;
  void Destroy(unsigned) override {}
  uint32_t GetInterfaceVersion() override { return 2; }
  uint32_t GetEngineVersion() override { return ZT_VERSION; }
  const char *GetName() override { return "Answering"; }
  bool Initialize(const zt_api_t *) override { return true; }
  void Shutdown() override {}
  bool MustPause() override { return false; }
  void Update(float) override {}
  // The answer points into the map's string, so it stays valid while the map entry exists.
  const char *Call(const char *name, const char *) override {
    auto found = answers.find(name ? name : "");
    return found == answers.end() ? nullptr : found->second.c_str();
  }
  ZTOnline::BaseImplementation *GetImplementation(int) override { return nullptr; }
};

class PlatformCallsOrderTest : public ZTTest::EngineFixture {};

// Counts calls to the font kind's listing callback; the callback lambda captures nothing, so it
// reaches the counter as a global.
int g_listed = 0;

// Dispatch tries modules before the platform and engine calls. "Cache" with "ReloadResources"
// first runs the reload, which walks the resource kinds once, and only then lets the module
// answer. A name no handler answers gives null.
TEST_F(PlatformCallsOrderTest, FirstHandlerToAnswerWins) {
  AnsweringModule module;
  module.answers = {{"GetLanguage", "module-language"}, {"Cache", "module-cache"}, {"ListResourceUsage", "mod"}};
  ZTOnline::RegisterModule(&module);
  ZTCore::ClearResourceKinds();
  g_listed = 0;
  ZTCore::RegisterResourceKind({ZTCore::ResourceSection::Fonts, "font",
                                [] {
                                  ++g_listed;
                                  return std::vector<ZTCore::ResourceRecord>{};
                                },
                                nullptr, [](const std::string &) { return false; }, nullptr});
  struct Case {
    const char *name, *argument, *answer;
    int listed;  // how often the resource tables were walked by then
  } cases[] = {
      {"GetLanguage", nullptr, "module-language", 0},   // modules before the Windows calls
      {"Cache", "ReloadResources", "module-cache", 1},  // the reload runs first, then the module answers
      {"Cache", "Other", "module-cache", 1},
      {"ListResourceUsage", nullptr, "mod", 1},  // modules before the engine calls
      {"GetEnterButton", nullptr, "GAMEPAD_0_BUTTON_A", 1},
      {"NoSuchCall", "x", "(null)", 1},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Text(CallPlatform(c.name, c.argument)), c.answer) << c.name;
    EXPECT_EQ(g_listed, c.listed) << c.name;
  }
  // Unregisters the module and clears the kinds so later tests start without them.
  ZTOnline::ShutdownModules();
  ZTCore::ClearResourceKinds();
}

// Off Windows the shell is a Recorder. OpenURL passes the URL through unchanged, while ComposeMail
// builds it with MailtoUrl. A null argument opens nothing.
TEST_F(PlatformCallsOrderTest, ShellCallsAndRemovedCalls) {
#ifdef _WIN32
  GTEST_SKIP() << "the real shell and dialogs: covered end to end";
#endif
  ZTShell::Recorder &shell = ZTShell::Recorded();
  // Resets the recorded openings, dialogs and answers left from earlier tests.
  shell = {};
  EXPECT_EQ(Text(CallPlatform("OpenURL", "ztest://a b/\"q\"&x=\xc3\xa9")), "YES");
  EXPECT_EQ(Text(CallPlatform("ComposeMail", "a@b.de;Hi & bye;line 1\nline 2")), "YES");
  // A path is not a URL: the shell would run a program with "open".
  EXPECT_EQ(CallPlatform("IPHONE_OpenURL", "C:\\windows\\system32\\calc.exe"), nullptr);
  EXPECT_EQ(CallPlatform("OpenURL", nullptr), nullptr);
  EXPECT_EQ(shell.opened,
            (std::vector<std::string>{"ztest://a b/\"q\"&x=\xc3\xa9",
                                      "mailto:a%40b.de?subject=Hi%20%26%20bye&body=line%201%0Aline%202"}));
  const std::vector<std::string> log = Bare(HistoryTexts());
  EXPECT_NE(std::find(log.begin(), log.end(), "ShellExecute open 'ztest://a b/\"q\"&x=\xc3\xa9' returned 2a"),
            log.end());

  shell.dialog_answer = "typed";
  EXPECT_EQ(Text(CallPlatform("EditValue", "initial")), "typed");
  shell.dialog_answer = "";
  // An empty dialog answer picks the first choice; the choices reach the dialog joined by '|',
  // each followed by one.
  EXPECT_EQ(Text(CallPlatform("SelectValue", "first\nsecond")), "first");
  // SplitLines leaves no lines from "\n\n", so there is nothing to choose from.
  EXPECT_EQ(CallPlatform("SelectValue", "\n\n"), nullptr);  // no choice: no dialog
  shell.dialog_accepts = false;
  EXPECT_EQ(CallPlatform("EditCode", "\tcode"), nullptr);
  EXPECT_EQ(shell.dialogs, (std::vector<std::string>{"initial", "first|second|", "\tcode"}));

  ScriptedBoxes::shown.clear();
  // Removed or unimplemented extensions each show one message box and return null.
  for (const char *name : {"OpenFileDialog", "Accounts", "UI"}) EXPECT_EQ(CallPlatform(name, "x"), nullptr);
  ASSERT_EQ(ScriptedBoxes::shown.size(), 3u);
  EXPECT_EQ(ScriptedBoxes::shown[0].text,
            "Extension 'OpenFileDialog' has been removed. Use zt_file_system_api_t::ShowNativeFileSelectDialog() "
            "instead.");
  EXPECT_EQ(ScriptedBoxes::shown[1].text, "Extension 'Accounts' has been removed.");
  EXPECT_EQ(ScriptedBoxes::shown[2].text, "Unimplemented.");
}

// Bad factors are refused and leave the earlier 1.5 in place. The "Hacks" call with
// "AllowAllResolutions" sets the config flag.
TEST_F(PlatformCallsOrderTest, OverlayZoomTakesOnlyPositiveFiniteFactors) {
  EXPECT_EQ(Text(CallPlatform("GetOverlayZoom", nullptr)), "1");
  EXPECT_EQ(Text(CallPlatform("SetOverlayZoom", "1.5")), "YES");
  for (const char *bad : {"abc", "0", "-1", "nan", "1e40", ""}) EXPECT_EQ(CallPlatform("SetOverlayZoom", bad), nullptr);
  EXPECT_EQ(Text(CallPlatform("GetOverlayZoom", nullptr)), "1.5");
  EXPECT_FALSE(ZTCore::Config().allow_all_resolutions);
  CallPlatform("Hacks", "AllowAllResolutions");
  EXPECT_TRUE(ZTCore::Config().allow_all_resolutions);
}

class PathCallsTest : public ZTTest::FileSystemFixture {};

// Native paths come back with every '/' turned into '\'. A bare relative path is resolved through
// the search paths. A missing file, "..", an unknown scheme, empty and null all give null, and
// both forward call names agree.
TEST_F(PathCallsTest, PathConversionsRoundTripAndRefuseTheRest) {
  WriteDisk("res/data/level.xml", "<x/>");
  ZTFileSystem::AddSearchPath("res://", false);
  const std::string native_res = root + "/res/data/level.xml";
  std::string backslashed = native_res;
  for (char &c : backslashed)
    if (c == '/') c = '\\';
  struct Case {
    const char *path, *native;
  } to_native[] = {
      {"res://data/level.xml", backslashed.c_str()},
      {"data/level.xml", backslashed.c_str()},  // through the search paths
      {"data/missing.xml", nullptr},
      {"res://../outside", nullptr},
      {"mem://x", nullptr},
      {"", nullptr},
      {nullptr, nullptr},
  };
  for (const Case &c : to_native) {
    EXPECT_EQ(Text(CallPlatform("ConvertStaticPathToNativeOSPath", c.path)), Text(c.native)) << Text(c.path);
    EXPECT_EQ(Text(CallPlatform("GetNativeOSPath", c.path)), Text(c.native)) << Text(c.path);
  }
  // The backward conversion takes the backslashed form; paths that leave the roots give null.
  EXPECT_EQ(Text(CallPlatform("ConvertNativeOSPathToStaticPath", backslashed.c_str())), "res://data/level.xml");
  const std::string escaping = root + "/res/../../elsewhere";
  for (const std::string &outside : {escaping, std::string("/nowhere/at/all"), std::string("")})
    EXPECT_EQ(CallPlatform("ConvertNativeOSPathToStaticPath", outside.c_str()), nullptr) << outside;
}

TEST_F(PathCallsTest, BaseSwitchesTakeExistingDirectoriesOnly) {
  std::filesystem::create_directories(root + "/moved");
  const std::string before = ZTFileSystem::BaseDirectory(ZTFileSystem::SCHEME_USER);
  ScriptedBoxes::shown.clear();
  // Five refused switches leave the user base as it was, and the popup for the invalid path shows
  // only once.
  for (const char *bad : {"", "/no/such/folder"}) {
    EXPECT_EQ(CallPlatform("SwitchUserDataPath", bad), nullptr);
    EXPECT_EQ(CallPlatform("SetUGCBasePath", bad), nullptr);
  }
  EXPECT_EQ(CallPlatform("SwitchUserDataPath", nullptr), nullptr);
  EXPECT_EQ(ZTFileSystem::BaseDirectory(ZTFileSystem::SCHEME_USER), before);
  ASSERT_EQ(ScriptedBoxes::shown.size(), 1u);  // the same popup text shows once
  EXPECT_EQ(ScriptedBoxes::shown[0].text, "SetUGCBasePath: the new path is invalid.");

  // A file open before the switch keeps writing where it was opened.
  zt_file_t *open_before = ZTFileSystem::OpenFile("user://kept.txt", "w");
  ASSERT_NE(open_before, nullptr);
  EXPECT_EQ(Text(CallPlatform("SwitchUserDataPath", (root + "/moved").c_str())), "YES");
  ZTFileSystem::WriteFile("old", 3, open_before);
  ZTFileSystem::CloseFile(open_before);
  EXPECT_TRUE(WriteAll("user://note.txt", "new"));
  EXPECT_TRUE(WriteAll("cache://c.txt", "cached"));
  EXPECT_EQ(ReadDisk("moved/note.txt"), "new");
  EXPECT_EQ(ReadDisk("moved/cache/c.txt"), "cached");
  // The file opened earlier still wrote to the old user directory, while new user, cache, logs and
  // save paths all sit under "moved".
  EXPECT_EQ(ReadDisk("appdata/Studio/Game/kept.txt"), "old");
  EXPECT_EQ(ZTFileSystem::BaseDirectory(ZTFileSystem::SCHEME_LOGS), root + "/moved/logs");
  EXPECT_EQ(ZTFileSystem::BaseDirectory(ZTFileSystem::SCHEME_SAVE), root + "/moved/save");

  EXPECT_EQ(Text(CallPlatform("SetUGCBasePath", (root + "/moved").c_str())), "YES");
  EXPECT_EQ(ReadAll("ugc://note.txt"), "new");
  EXPECT_EQ(Text(CallPlatform("SwitchProgramBasePath", (root + "/moved").c_str())), "YES");
  EXPECT_EQ(ReadAll("res://note.txt"), "new");
}

// ---- the developer tools over a fake resource kind -------------------------

struct FakeKind {
  // What the bitmap kind's listing callback returns.
  std::vector<ZTCore::ResourceRecord> records;
  // Names that the reload callback took, in call order.
  std::vector<std::string> reloaded;
  std::vector<std::string> failing;  // names whose reload fails
  // Counts calls to the refresh callback.
  int refreshed = 0;
};
// Set in SetUp and cleared in TearDown; the kind's lambdas capture nothing and reach the fake
// through this pointer.
FakeKind *g_fake = nullptr;

class DeveloperToolsTest : public ZTTest::FileSystemFixture {
 protected:
  void SetUp() override {
    FileSystemFixture::SetUp();
    g_fake = &fake;
    ZTCore::ClearResourceKinds();
    // The listing callback returns the fake's records and refresh counts its calls. Reload fails
    // for names in failing and records the rest. The fourth callback gives a fixed 2048.0.
    ZTCore::RegisterResourceKind({ZTCore::ResourceSection::Bitmaps, "bitmap", [] { return g_fake->records; },
                                  [] { ++g_fake->refreshed; },
                                  [](const std::string &name) {
                                    for (const std::string &failing : g_fake->failing)
                                      if (failing == name) return false;
                                    g_fake->reloaded.push_back(name);
                                    return true;
                                  },
                                  [] { return 2048.0; }});
  }
  void TearDown() override {
    ZTCore::ClearResourceKinds();
    g_fake = nullptr;
    FileSystemFixture::TearDown();
  }
  // A loaded record of the file res://<name>.tga as it is now.
  void Loaded(const std::string &name, const std::string &content) {
    WriteDisk("res/" + name + ".tga", content);
    ZTCore::ResourceRecord r;
    r.index = int(fake.records.size());
    r.name = name;
    r.loaded = true;
    r.source = "res://" + name + ".tga";
    r.loaded_stamp = ZTCore::StampOf(r.source);
    fake.records.push_back(r);
  }
  // Moves the file's modification time later, so a change that keeps the same size is still seen.
  void Touch(const std::string &name, int seconds_later) {
    const auto path = std::filesystem::path(Native("res/" + name + ".tga"));
    std::filesystem::last_write_time(path,
                                     std::filesystem::last_write_time(path) + std::chrono::seconds(seconds_later));
  }
  // The first index is clamped to the history size before slicing, so a start past the end gives
  // an empty list.
  std::vector<std::string> LinesFrom(size_t first) {
    std::vector<std::string> all = HistoryTexts();
    return Bare(std::vector<std::string>(all.begin() + long(std::min(first, all.size())), all.end()));
  }
  FakeKind fake;
};

// "grown" changes size and "same_size_new_time" changes only its time, so only those two reload.
// "gone" lost its file and "broken" fails to reload; both are logged and keep what was loaded.
TEST_F(DeveloperToolsTest, ReloadPicksChangedFilesInDeveloperMode) {
  Loaded("grown", "1234");
  Loaded("same_size_new_time", "abcd");
  Loaded("unchanged", "abcd");
  Loaded("!generated", "abcd");
  Loaded("gone", "abcd");
  Loaded("broken", "abcd");
  // A record with no source file is never reloaded.
  fake.records.push_back({});  // a record never loaded from a file
  fake.records.back().name = "not_loaded";
  WriteDisk("res/grown.tga", "123456");
  WriteDisk("res/same_size_new_time.tga", "wxyz");
  Touch("same_size_new_time", 5);
  WriteDisk("res/broken.tga", "garbage!");
  std::filesystem::remove(Native("res/gone.tga"));
  fake.failing = {"broken"};

  const size_t first = HistoryTexts().size();
  ZTDiagnostics::GetSettings().developer_mode = true;
  // The reload runs and no module answers afterwards, so the call itself returns null.
  EXPECT_EQ(CallPlatform("Cache", "ReloadResources"), nullptr);
  EXPECT_EQ(fake.reloaded, (std::vector<std::string>{"grown", "same_size_new_time"}));
  const std::vector<std::string> lines = LinesFrom(first);
  auto has = [&](const std::string &text) { return std::find(lines.begin(), lines.end(), text) != lines.end(); };
  EXPECT_TRUE(has("Reloading bitmap 'grown'..."));
  EXPECT_TRUE(has("Reloading bitmap 'same_size_new_time'..."));
  EXPECT_FALSE(has("Reloading bitmap 'unchanged'..."));
  EXPECT_FALSE(has("Reloading bitmap '!generated'..."));
  EXPECT_TRUE(has("Not reloading bitmap 'gone': its file 'res://gone.tga' is gone."));
  EXPECT_TRUE(has("Reloading bitmap 'broken' failed: the loaded one stays."));
  bool counted = false;
  for (const std::string &line : lines) counted |= line.rfind("Reloaded 2 changed bitmaps in ", 0) == 0;
  EXPECT_TRUE(counted);

  // Outside developer mode every record with a file reloads.
  fake.reloaded.clear();
  // Outside developer mode the change check is skipped, yet "!generated", "gone" and "broken"
  // still stay out.
  ZTDiagnostics::GetSettings().developer_mode = false;
  ZTCore::ReloadChangedResources();
  EXPECT_EQ(fake.reloaded, (std::vector<std::string>{"grown", "same_size_new_time", "unchanged"}));
}

TEST_F(DeveloperToolsTest, ListingFormatsTotalsAndHogs) {
  auto record = [](int index, const char *name, double system_kb, double gpu_kb) {
    ZTCore::ResourceRecord r;
    r.index = index;
    r.name = name;
    r.reference_count = 1;
    // Sizes are given in KB and stored as bytes.
    r.system_bytes = system_kb * 1024;
    r.gpu_bytes = gpu_kb * 1024;
    r.width = 64, r.height = 32, r.texture_width = 64, r.texture_height = 32;
    return r;
  };
  fake.records = {record(0, "small", 8, 8), record(1, "huge", 0, 2048), record(2, "mid", 512, 512)};
  fake.records[1].has_system_memory = false;
  ZTCore::RegisterResourceKind({ZTCore::ResourceSection::Sounds, "sound",
                                [] {
                                  ZTCore::ResourceRecord music, effect;
                                  music.index = 0, music.name = "music/theme", music.streamed_music = true;
                                  // The streamed music's 9e9 bytes would swamp every total; the
                                  // listing names it and leaves it out.
                                  music.system_bytes = 9e9;
                                  effect.index = 1, effect.name = "sfx/hit", effect.reference_count = 3;
                                  effect.system_bytes = 1536 * 1024;
                                  return std::vector<ZTCore::ResourceRecord>{music, effect};
                                },
                                nullptr, [](const std::string &) { return false; }, [] { return 1024.0; }});
  const size_t first = HistoryTexts().size();
  // Only the bitmap kind has a refresh callback, so the count becomes 1.
  CallPlatform("RefreshMemUsageEstimates", nullptr);
  EXPECT_EQ(fake.refreshed, 1);
  CallPlatform("ListResourceUsage", nullptr);
  // Bitmaps total 16 + 2048 + 1024 = 3088 KB, shown as 3.0MB, and sounds 1536 KB, shown as 1.5MB,
  // giving 4624 KB overall. The state size 3.0KB matches the 2048 + 1024 bytes from the two kinds'
  // last callbacks. The hogs are ranked by total bytes, and small's 16 KB rounds to 0.0MB. Without
  // system memory, huge's line drops sysmem and keeps a trailing space.
  const std::vector<std::string> expected = {
      "Listing Resource Usage.",
      "Bitmaps:",
      "Bitmap #000 64x32 'small' refc=1 sysmem=8.0KB gpumem=8.0KB texture=64x32",
      "Bitmap #001 64x32 'huge' refc=1 gpumem=2048.0KB  texture=64x32",
      "Bitmap #002 64x32 'mid' refc=1 sysmem=512.0KB gpumem=512.0KB texture=64x32",
      "Sounds:",
      "Assuming Sound #000 'music/theme' is music and not counting its memory",
      "Sound #001 'sfx/hit' refc=3 sysmem=1536.0KB",
      "Fonts:",
      "Total 3.0MB allocated for bitmaps in (system+gpu) memory.",
      "Total 1.5MB allocated for sounds in system memory.",
      "Total 0.0MB allocated for fonts in (system+gpu) memory.",
      "Total 4624.0KB allocated for all resources.",
      "ZENTA state size is 3.0KB.",
      "TOP4 Memory Hogs",
      "#001 GFX 2.0MB 64x32 huge",
      "#001 SND 1.5MB sfx/hit",
      "#002 GFX 1.0MB 64x32 mid",
      "#000 GFX 0.0MB 64x32 small",
  };
  EXPECT_EQ(LinesFrom(first), expected);
}

}  // namespace

#include <gtest/gtest.h>

#include "diagnostics/settings.h"
#include "filesystem/virtual_path.h"

using namespace ZTFileSystem;

namespace {

// Saves the setting on construction and restores it on destruction. Two instances in one scope are
// destroyed in reverse order, so the first one's saved value is what is left at the end.
struct DeveloperMode {
  explicit DeveloperMode(bool on) : saved(ZTDiagnostics::GetSettings().developer_mode) {
    ZTDiagnostics::GetSettings().developer_mode = on;
  }
  ~DeveloperMode() { ZTDiagnostics::GetSettings().developer_mode = saved; }
  bool saved;
};

// Prefixes count only at the start of the path and in lower case. A path without "://" gets 11, an
// unknown, misplaced or upper-case prefix 12.
TEST(VirtualPath, SchemeIndicesFollowThePrefixTable) {
  DeveloperMode on(true);
  const struct {
    const char *path;
    int index;
  } cases[] = {
      {"a/b.txt", 11}, {"res://a", 0},  {"cache://a", 1},   {"docs://a", 2}, {"http://x.org/a", 3},
      {"logs://a", 4}, {"mem://a", 5},  {"project://a", 6}, {"save://a", 7}, {"user://a", 8},
      {"ugc://a", 9},  {"foo://x", 12}, {"a/res://b", 12},  {"RES://a", 12}, {"", 11},
  };
  for (const auto &c : cases) EXPECT_EQ(SchemeIndexOf(c.path), c.index) << c.path;
  DeveloperMode off(false);
  // The same prefix is no longer recognised once developer mode is off.
  EXPECT_EQ(SchemeIndexOf("project://a"), SCHEME_INVALID);
}

TEST(VirtualPath, ValidityRules) {
  DeveloperMode off(false);
  const std::string long_path = "res://" + std::string(505, 'a');  // 511 bytes: still valid
  const std::string too_long = long_path + "a";                    // 512 bytes
  const struct {
    const char *path;
    bool scheme_required, allow_empty, valid;
  } cases[] = {
      {"res://My File (1).txt", false, false, true},
      {"res://a-b_c@d.e/F9.png", false, false, true},
      {"data/x.txt", false, false, true},
      {"data/x.txt", true, false, false},  // scheme required
      {"res://a/../b.txt", false, false, false},
      {"res:///a", false, false, false},
      {"res://a//b", false, false, false},
      {"res://a\\b", false, false, false},
      {"res://a:b", false, false, false},
      {"res://a*b", false, false, false},
      {"res://caf\xC3\xA9.txt", false, false, false},
      {"/abs/path", false, false, false},
      {"..", false, false, false},
      {"foo://x", false, false, false},
      {"project://x", false, false, false},  // outside developer mode
      {"res://", false, false, false},
      {"res://", true, true, true},
      {"", false, true, false},  // empty relative path: never
      {nullptr, false, false, false},
      {long_path.c_str(), false, false, true},
      {too_long.c_str(), false, false, false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(IsPathValid(c.path, c.scheme_required, c.allow_empty), c.valid) << (c.path ? c.path : "(null)");
  DeveloperMode on(true);
  EXPECT_TRUE(IsPathValid("project://x", false, false));
}

// Windows opens a device for these names wherever they stand, whatever
// follows the first dot: on the disk they are refused, in memory they are
// plain names.
TEST(VirtualPath, DeviceNamesAreRefusedOnTheDisk) {
  DeveloperMode on(true);
  const struct {
    const char *path;
    bool valid;
  } cases[] = {
      {"user://nul", false},        {"user://NUL", false},
      {"save://con.txt", false},    {"res://data/Aux/x.png", false},
      {"docs://prn.tar.gz", false}, {"cache://com1", false},
      {"logs://COM9.log", false},   {"project://lpt1/a", false},
      {"ugc://Lpt9.x", false},      {"data/nul.txt", false},
      {"user://a/b/con", false},    {"user://nul .txt", false},
      {"user://nul.", false},       {"user://com0", true},
      {"user://com10", true},       {"user://lpt", true},
      {"user://null", true},        {"user://console.txt", true},
      {"user://auxiliary", true},   {"user://x.nul", true},
      {"user://my con.txt", true},  {"user://a.con/b", true},
      {"mem://nul", true},          {"mem://CON.txt", true},
  };
  for (const auto &c : cases) EXPECT_EQ(IsPathValid(c.path, false, false), c.valid) << c.path;
}

TEST(VirtualPath, WildcardsAndMatching) {
  // Lists are split at ";". Only "*" is allowed as a wildcard, with no backslash, and an over-long
  // list is refused; SplitWildcards drops empty items.
  EXPECT_TRUE(AreWildcardsValid("*.png;*.jpg"));
  EXPECT_TRUE(AreWildcardsValid("*"));
  EXPECT_FALSE(AreWildcardsValid("*.p?g"));
  EXPECT_FALSE(AreWildcardsValid("a\\*"));
  EXPECT_FALSE(AreWildcardsValid((std::string(512, 'a') + ";*").c_str()));
  EXPECT_EQ(SplitWildcards("*.png;;*.jpg"), (std::vector<std::string>{"*.png", "*.jpg"}));

  const struct {
    const char *pattern, *text;
    bool match;
  } cases[] = {
      {"*", "", true},          {"*", "anything.x", true}, {"*.png", "a.png", true}, {"*.png", "a.png.bak", false},
      {"a*b*c", "aXbYc", true}, {"a*b*c", "aXbY", false},  {"*a", "bbba", true},     {"x", "X", true},
      {"**", "q", true},        {"a*", "b", false},        {"*.PNG", "a.png", true}, {"lev*/a", "level/a", true},
  };
  // With true as the third argument, matching ignores letter case; the next line shows false keeps
  // it.
  for (const auto &c : cases) EXPECT_EQ(WildcardMatch(c.pattern, c.text, true), c.match) << c.pattern << " " << c.text;
  EXPECT_FALSE(WildcardMatch("x", "X", false));
  // A hostile pattern is matched in reasonable time, not exponential time.
  const std::string text(4000, 'a');
  // The text has no "b", so the match must fail. Trying every placement of the ten stars on 4000
  // characters would take far too long.
  EXPECT_FALSE(WildcardMatch("*a*a*a*a*a*a*a*a*a*a*b", text.c_str(), false));
}

TEST(VirtualPath, NativeConversions) {
  // Backslashes become slashes and ".." removes the segment before it; "..b" is an ordinary name.
  EXPECT_EQ(NormalizeNativePath("C:\\Games\\x\\..\\y"), "C:/Games/y");
  EXPECT_EQ(NormalizeNativePath("/a/b/../../c"), "/c");
  EXPECT_EQ(NormalizeNativePath("a/../b"), "b");
  EXPECT_EQ(NormalizeNativePath("/a/..b"), "/a/..b");

  ResetBaseDirectories();
  // Base directories are stored normalized, with slashes only and no trailing slash.
  SetBaseDirectory(SCHEME_RES, "C:\\Games\\MyGame");
  SetBaseDirectory(SCHEME_USER, "C:/Users/u/AppData/Roaming/Studio/Game/");
  EXPECT_EQ(BaseDirectory(SCHEME_RES), "C:/Games/MyGame");
  EXPECT_EQ(BaseDirectory(SCHEME_USER), "C:/Users/u/AppData/Roaming/Studio/Game");
  EXPECT_EQ(ConvertPathToNativePath("res://data/a.png", SCHEME_RES), "C:/Games/MyGame/data/a.png");
  EXPECT_EQ(ConvertPathToNativePath("mem://a", SCHEME_MEM), "a");

  EXPECT_EQ(NativeToVirtualPath("C:\\Games\\MyGame\\data\\a.png"), "res://data/a.png");
  EXPECT_EQ(NativeToVirtualPath("C:/Games/MyGame/x/../save.txt"), "res://save.txt");
  EXPECT_EQ(NativeToVirtualPath("C:/Users/u/AppData/Roaming/Studio/Game/s.sav"), "user://s.sav");
  // A base matches only as whole segments, so "MyGameData" is not under "MyGame".
  EXPECT_EQ(NativeToVirtualPath("C:/Games/MyGameData/a.png"), "");  // not under the base, only sharing its start
  EXPECT_EQ(NativeToVirtualPath("D:/elsewhere.txt"), "");
  ResetBaseDirectories();
}

TEST(VirtualPath, ManifestNames) {
  // The folder's segments are joined with "-" into a manifest name at the scheme root; the root
  // folder itself has no manifest.
  EXPECT_EQ(ManifestPathFor("res://data/levels/"), "res://manifest-data-levels.xml");
  EXPECT_EQ(ManifestPathFor("res://gfx/"), "res://manifest-gfx.xml");
  EXPECT_EQ(ManifestPathFor("res://"), "");
}

}  // namespace

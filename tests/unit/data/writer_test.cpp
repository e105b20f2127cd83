/*
 * Checks the DataManager writer. WriteDatabase turns a database built with CreateArray, CreateNode
 * and SetParameter into iso-8859-1 XML text, and the tests check four things: its exact layout,
 * its escapes, that the text loads back through LoadDatabaseFromMemory to the same Describe text,
 * and what SaveDatabase and SaveLeaderboardsDatabase leave in the files. Each test builds its own
 * database and ends with DestroyDatabase. The DataFixture supplies the in-memory files_ map and
 * Reports(), which returns the messages gathered since its previous call, and most tests expect it
 * to be empty at the end. The last test switches to native files to show that a failed save leaves
 * the earlier file whole.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "data/file_access.h"
#include "data/protected_file.h"
#include "data_test_support.h"

namespace {

using namespace DataManager;
using ZTDataTest::Describe;

// Adds ReadBack to the shared data fixture so round-trip tests can compare a loaded copy with the
// source database.
class WriterTest : public ZTDataTest::DataFixture {
 protected:
  // The database read back from `text`.
  std::string ReadBack(const std::string &text) {
    // The copy goes into a fresh database that is destroyed before returning, so each call stands
    // alone; a failed load is prefixed with "failed: ", so one string comparison shows both a load
    // failure and any difference in content.
    DMDatabase *db = CreateDatabase("mem");
    const bool ok = LoadDatabaseFromMemory(db, text.data(), text.size());
    std::string out = (ok ? "" : "failed: ") + Describe(db);
    DestroyDatabase(db);
    return out;
  }
};

TEST_F(WriterTest, ExactLayout) {
  DMDatabase *db = CreateDatabase("mem");
  EXPECT_EQ(WriteDatabase(db), "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<root>\n</root>\n");

  // Covers each layout rule. A node with id plus four parameters (five attributes) stays on one
  // line, while six attributes put each one on its own line. A CDATA parameter becomes a CDATA
  // section body, a DATA parameter becomes plain element text, and a null name writes no id
  // attribute.
  DMArray *array = CreateArray(db, "SCORES");
  SetArrayParameter(array, "kind", "best");
  DMNode *five = CreateNode(array, "a");
  for (const char *name : {"b", "c", "d", "e"}) SetParameter(five, name, "1");
  DMNode *six = CreateNode(array, "s");
  for (const char *name : {"b", "c", "d", "e", "f"}) SetParameter(six, name, "2");
  DMNode *cdata = CreateNode(array, "t");
  SetParameter(cdata, "CDATA", "x < y && z");
  DMNode *data = CreateNode(array, nullptr);
  SetParameter(data, "DATA", "plain text");
  CreateArray(db, nullptr);
  EXPECT_EQ(WriteDatabase(db),
            "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n"
            "<root>\n"
            "\n"
            "\t<array id=\"SCORES\" kind=\"best\">\n"
            "\t\t<node id=\"a\" b=\"1\" c=\"1\" d=\"1\" e=\"1\" />\n"
            "\t\t<node id=\"s\"\n\t\t b=\"2\"\n\t\t c=\"2\"\n\t\t d=\"2\"\n\t\t e=\"2\"\n\t\t f=\"2\"\n\t\t/>\n"
            "\t\t<node id=\"t\" ><![CDATA[x < y && z]]></node>\n"
            "\t\t<node >plain text</node>\n"
            "\t</array>\n"
            "\n"
            "\t<array>\n"
            "\t</array>\n"
            "</root>\n");
  // Raising write_threshold to 6 lets the six-attribute node stay on one line, so the count
  // includes the id attribute.
  db->write_threshold = 6;
  EXPECT_NE(WriteDatabase(db).find("<node id=\"s\" b=\"2\" c=\"2\" d=\"2\" e=\"2\" f=\"2\" />"), std::string::npos);
  DestroyDatabase(db);
  EXPECT_EQ(Reports(), std::vector<std::string>());
}

TEST_F(WriterTest, EveryValueReadsBack) {
  // The values cover quotes, backslashes (one of them trailing), markup, entity text, line breaks,
  // a tab, a CDATA opener, the empty and blank values, and Latin-1 bytes; each one is used as a
  // node name, as an attribute and as a body.
  const char *values[] = {"say \"hi\"",     "back\\slash", "trail\\",      "\\\"", "a<b>c", "&amp; &quot; &lt;",
                          "two\nlines\r\n", "tab\there",   "![CDATA[x]]>", "",     " ",     "\\n",
                          "'single'",       "\xE9t\xE9"};
  DMDatabase *db = CreateDatabase("mem");
  // The array id and its parameter carry quotes, a backslash and a newline, so array attributes
  // get the same round trip as node attributes.
  DMArray *array = CreateArray(db, "quote\" & \\ id");
  SetArrayParameter(array, "p", "line\nbreak \"q\"");
  int i = 0;
  for (const char *value : values) {
    DMNode *node = CreateNode(array, value);
    SetParameter(node, "v", value);
    SetParameter(node, i % 2 ? "DATA" : "CDATA", value);  // as text where it can be, else as an attribute
    ++i;
  }
  // A DATA body set before another parameter shows that the body does not stop the later parameter
  // from being written and read back.
  DMNode *middle = CreateNode(array, "m");
  SetParameter(middle, "DATA", "not last");
  SetParameter(middle, "after", "1");
  bool reads_back = false;
  // reads_back is the writer's own verdict on whether its output will load back unchanged; it must
  // agree with the actual reload below.
  const std::string text = WriteDatabase(db, &reads_back);
  EXPECT_TRUE(reads_back);
  EXPECT_EQ(ReadBack(text), Describe(db)) << text;
  DestroyDatabase(db);
  EXPECT_EQ(Reports(), std::vector<std::string>());
}

// Values are checked for escapes several bytes at a time: every byte that
// needs one, and bytes next to them in value, at every place in values of
// every length up to 20. A large first value and many small ones after it
// also make the output grow by its estimate, not by doubling.
TEST_F(WriterTest, EscapesAtEveryPlaceAndLargeOutputs) {
  // Builds the expected attribute text. A backslash is doubled, '"' and '&' become entities, and
  // newline, CR and tab become backslash letters. Where "![CDATA[" begins, the '!' becomes "!\|"
  // and the remaining "[CDATA[" follows unchanged, so "x![CDATA[" gives "x!\|[CDATA[". Every other
  // byte, including '<', '>' and high bytes, is copied as it is.
  auto escaped = [](const std::string &value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
      switch (value[i]) {
        case '\\': out += "\\\\"; break;
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += value.compare(i, 8, "![CDATA[") == 0 ? "!\\|" : std::string(1, value[i]);
      }
    }
    return out;
  };
  DMDatabase *db = CreateDatabase("mem");
  DMArray *array = CreateArray(db, nullptr);
  // The array has no name, so its tag carries no id.
  std::string expected = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<root>\n\n\t<array>\n";
  auto add = [&](const std::string &value) {
    SetParameter(CreateNode(array, nullptr), "v", value.c_str());
    expected += "\t\t<node v=\"" + escaped(value) + "\" />\n";
  };
  add(std::string(100000, 'x'));
  // Seven bytes that take part in an escape, followed by twelve that must pass unchanged: 19 in
  // all.
  const std::string bytes = std::string("\\\"&\n\r\t!") + "\x08\x0b\x0c\x0e #%'[]\x80\xff";
  // The lengths 1 to 20 give 210 positions in total. Each position takes 19 one-byte variants plus
  // one CDATA-marker value, so 4200 small values follow the 100000-byte one.
  for (size_t length = 1; length <= 20; ++length)
    for (size_t at = 0; at < length; ++at) {
      for (char c : bytes) {
        std::string value(length, 'a');
        value[at] = c;
        add(value);
      }
      // Puts the CDATA marker at every offset, followed by a tail as long as the value's length.
      add((std::string(at, 'a') + "![CDATA[" + std::string(length, 'b')));
    }
  expected += "\t</array>\n</root>\n";
  EXPECT_EQ(WriteDatabase(db), expected);
  DestroyDatabase(db);
}

// Key checks differ between reader and writer. "_under" is reported but still reads back, while
// "bad key" makes reads_back false and the save is refused. Every write checks every key, so the
// two writes and the save's own write report _under, then _under and bad key, then both again,
// followed by the refusal: six messages.
TEST_F(WriterTest, WhatCannotReadBackIsReportedAndNotSaved) {
  DMDatabase *db = CreateDatabase("mem");
  DMNode *node = CreateNode(CreateArray(db, "A"), "n");
  SetParameter(node, "_under", "1");  // the reader takes it; the writer's key check does not
  bool reads_back = false;
  WriteDatabase(db, &reads_back);
  EXPECT_TRUE(reads_back);
  SetParameter(node, "bad key", "1");
  WriteDatabase(db, &reads_back);
  EXPECT_FALSE(reads_back);
  files_.files["user://s.xml"] = "old";
  EXPECT_FALSE(SaveDatabase(db, "user://s.xml", false));
  // A refused save leaves the existing file's bytes untouched.
  EXPECT_EQ(files_.files["user://s.xml"], "old");
  EXPECT_EQ(Reports(), (std::vector<std::string>{
                           "DMDatabase: invalid value key '_under' in node 'n' of array 'A'. Key names need to start "
                           "with a-z or A-Z.",
                           "DMDatabase: invalid value key '_under' in node 'n' of array 'A'. Key names need to start "
                           "with a-z or A-Z.",
                           "DMDatabase: invalid value key 'bad key' in node 'n' of array 'A'. Key names need to start "
                           "with a-z or A-Z.",
                           "DMDatabase: invalid value key '_under' in node 'n' of array 'A'. Key names need to start "
                           "with a-z or A-Z.",
                           "DMDatabase: invalid value key 'bad key' in node 'n' of array 'A'. Key names need to start "
                           "with a-z or A-Z.",
                           "DMDatabase: 'user://s.xml' holds values that would not read back. Not saved."}));

  // A tag longer than the reader keeps.
  DMDatabase *big = CreateDatabase("mem");
  // 16400 bytes is more than the reader keeps in one token (the reader tests pass 16383), so the
  // writer reports that the text would not read back.
  SetParameter(CreateNode(CreateArray(big, "A"), "n"), "v", std::string(16400, 'x').c_str());
  WriteDatabase(big, &reads_back);
  EXPECT_FALSE(reads_back);
  DestroyDatabase(big);
  DestroyDatabase(db);
}

// The name holds quotes and angle brackets. The same boards are saved plain and then protected,
// and IsProtectedFile tells the two files apart; LoadDatabaseFile reads either form back to the
// same Describe text.
TEST_F(WriterTest, LeaderboardsRoundTripPlainAndProtected) {
  DMDatabase *boards = GetLeaderboardsDatabase();
  DMArray *array = CreateArray(boards, "BOARD_1");
  for (int i = 0; i < 3; ++i) {
    DMNode *node = CreateNode(array, ("entry" + std::to_string(i)).c_str());
    SetParameter(node, "score", std::to_string(1000 - i).c_str());
    SetParameter(node, "name", "Ann \"the\" <best>");
  }
  const std::string expected = Describe(boards);
  for (bool protect : {false, true}) {
    ASSERT_TRUE(SaveLeaderboardsDatabase(boards, protect));
    const std::string &file = files_.files[kLeaderboardsPath];
    EXPECT_EQ(ZTData::IsProtectedFile(file.data(), file.size()), protect);
    DMDatabase *loaded = CreateDatabase(kLeaderboardsPath);
    ASSERT_TRUE(LoadDatabaseFile(loaded, kLeaderboardsPath));
    EXPECT_EQ(Describe(loaded), expected);
    DestroyDatabase(loaded);
  }
  EXPECT_EQ(Reports(), std::vector<std::string>());
}

// The native files: a save that fails half-way keeps the old file whole.
TEST_F(WriterTest, AFailedSaveKeepsThePreviousFile) {
  // Without a file access, paths are native paths, here a file named with a rand() number under
  // the gtest temp directory.
  ZTData::SetFileAccess(nullptr);
  const std::string path = testing::TempDir() + "zt-writer-" + std::to_string(rand()) + ".xml";
  auto read = [](const std::string &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return in ? s.str() : std::string("(missing)");
  };
  DMDatabase *db = CreateDatabase("mem");
  DMArray *array = CreateArray(db, "A");
  // 5000 nodes push the file past 100000 bytes, so a fault at half that size lands in the middle
  // of the write.
  for (int i = 0; i < 5000; ++i) SetParameter(CreateNode(array, std::to_string(i).c_str()), "v", "value");
  ASSERT_TRUE(SaveDatabase(db, path.c_str(), true));
  const std::string before = read(path);
  ASSERT_GT(before.size(), 100000u);

  SetParameter(CreateNode(array, "new"), "v", "1");
  // Native writes fail once this many bytes are written; SIZE_MAX is set right after so later
  // saves are not cut short.
  ZTData::SetNativeWriteFaultAfter(before.size() / 2);
  EXPECT_FALSE(SaveDatabase(db, path.c_str(), true));
  ZTData::SetNativeWriteFaultAfter(SIZE_MAX);
  EXPECT_EQ(read(path), before);
  int leftovers = 0;  // no temporary file stays behind
  // rfind(prefix, 0) == 0 is a prefix test: it counts files named after the target followed by
  // ".zt-commit".
  for (const auto &entry : std::filesystem::directory_iterator(testing::TempDir()))
    if (entry.path().filename().string().rfind(std::filesystem::path(path).filename().string() + ".zt-commit", 0) == 0)
      ++leftovers;
  EXPECT_EQ(leftovers, 0);
  EXPECT_EQ(Reports(), std::vector<std::string>{"Unable to write file '" + path + "'. The previous file is kept."});

  // A directory that does not exist fails at open, with a report that differs from the mid-write
  // failure.
  EXPECT_FALSE(SaveDatabase(db, (testing::TempDir() + "no/such/dir/x.xml").c_str(), false));
  EXPECT_EQ(Reports(),
            std::vector<std::string>{"Unable to open file '" + testing::TempDir() + "no/such/dir/x.xml' for writing."});

  // A good save after the failure still works; 5001 is the 5000 nodes plus "new".
  ASSERT_TRUE(SaveDatabase(db, path.c_str(), false));
  DMDatabase *loaded = CreateDatabase(path.c_str());
  ASSERT_TRUE(LoadDatabaseFile(loaded, path.c_str()));
  EXPECT_EQ(NodeCount(GetArray(loaded, 0)), 5001);
  DestroyDatabase(loaded);
  DestroyDatabase(db);
  std::remove(path.c_str());
}

}  // namespace

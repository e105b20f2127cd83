#include <gtest/gtest.h>

#include <string>

#include "data_test_support.h"

namespace {

using namespace DataManager;
using ZTDataTest::Describe;

class CsvTest : public ZTDataTest::DataFixture {};

TEST_F(CsvTest, RowsAndCells) {
  struct Case {
    std::string file, database;
    int rows;
  } cases[] = {
      {"a;b\n1;2\n", "array - | node - a=1 b=2", 1},
      {"a;b\r\n1;2\r\n3;4", "array - | node - a=1 b=2 | node - a=3 b=4", 2},
      // A short row borrows cells from the next line.
      {"a;b;c\n1;2\n3;4;5\n", "array - | node - a=1 b=2 c=3 | node - a=4 b=5 c=(none)", 2},
      {"a;b\n1;\n", "array - | node - a=1 b=", 1},
      {"a;b\n1;2\n\n", "array - | node - a=1 b=2 | node - a= b=(none)", 2},
      {"only\n", "array -", 0},
      {"", "array -", 0},
      {"no line feed at all", "array -", 0},  // no columns: nothing to fill
      {"x;y", "array - | node - x=y", 1},     // one column (no line feed), and "y" cut by the end of the file
      // Carriage returns go wherever they are, also inside names and values.
      {"a\r;b\r\n1\r\r2;\r\r\n", "array - | node - a=12 b=", 1},
      // A NUL ends the value it is in; the cell still runs to its separator.
      {std::string("a;b\n1\0x;2\n", 10), "array - | node - a=1 b=2", 1},
      {std::string("a\0z;b\n\0;2", 9), "array - | node - a= b=2", 1},
  };
  for (const Case &c : cases) {
    files_.files["t.csv"] = c.file;
    DMDatabase *db = CreateDatabase("t.csv");
    EXPECT_TRUE(LoadDatabaseFile(db, "t.csv")) << c.file;
    EXPECT_EQ(Describe(db), c.database) << c.file;
    EXPECT_EQ(HistoryTexts().back(), "1 CSV Arrays loaded with total " + std::to_string(c.rows) + " nodes.") << c.file;
    DestroyDatabase(db);
  }
  EXPECT_EQ(Reports(), std::vector<std::string>());
}

TEST_F(CsvTest, LongCellsAreCutAndMissingFilesReported) {
  files_.files["long.csv"] = std::string(600, 'n') + "\n" + std::string(5000, 'v') + "\n";
  DMDatabase *db = GetDatabase("long.csv");
  const DMNode *node = GetNode(GetArray(db, 0), 0);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(std::string(GetParameterName(node, 0)), std::string(511, 'n'));
  EXPECT_EQ(std::string(GetParameterValue(node, 0)), std::string(4095, 'v'));

  DMDatabase *missing = GetDatabase("gone.csv");
  EXPECT_EQ(ArrayCount(missing), 0);
  EXPECT_EQ(Reports(), std::vector<std::string>{"CSV Array File 'gone.csv' not found!"});
}

}  // namespace

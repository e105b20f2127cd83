/*
 * Checks XmlReader, a pull reader. LoadFromMemory or LoadFromFile checks the document header and
 * returns false when it fails; after that, each ReadNextBlock returns the next XmlBlock, and
 * returns null at the end or after a parse error. A block is either an element tag with count
 * name/value pairs and a closing flag, or a tag-less block whose names[0] is "DATA" or "CDATA" and
 * whose values[0] holds the text. Most tests go through Read, which flattens all blocks into one
 * string, and compare Reports() with the exact messages, rebuilt with ParseError.
 */
#include "data/xml_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data_test_support.h"

namespace {

using ZTData::XmlBlock;
using ZTData::XmlReader;

class XmlReaderTest : public ZTDataTest::DataFixture {
 protected:
  // Every block of `document` as text: "tag a=1", "/tag" (closing or
  // self-closing), "DATA:text", "CDATA:text"; "!" when the header fails.
  std::string Read(const std::string &document) {
    // Blocks are joined with " ~ ". Closing and self-closing elements both print with a leading
    // "/", so "<a/>" and "</a>" read the same, and attribute values print already unescaped.
    XmlReader reader;
    if (!reader.LoadFromMemory(document.data(), document.size())) return "!";
    std::string out;
    while (XmlBlock *b = reader.ReadNextBlock()) {
      if (!out.empty()) out += " ~ ";
      if (!b->tag) {
        out += std::string(b->names[0]) + ":" + b->values[0];
        continue;
      }
      out += std::string(b->closing ? "/" : "") + b->tag;
      for (int i = 0; i < b->count; ++i) out += std::string(" ") + b->names[i] + "=" + b->values[i];
    }
    return out;
  }
};

const std::string kHead = "<?xml version=\"1.0\"?>\n";

// Rebuilds the reader's message: the reason, the line, the character as %c and its code in hex,
// and the text from the error on. Errors at the end of a token show a space and code 0. Messages
// are cut at 1023 characters, which these never reach.
std::string ParseError(const std::string &reason, int line, char c, unsigned code, const std::string &excerpt) {
  char text[1024];
  snprintf(text, sizeof text,
           "Parsing error (%s) around line %d in XML 'FromMem'. Unexpected character '%c' (%x) at:\n'%s'",
           reason.c_str(), line, c, code, excerpt.c_str());
  return text;
}

TEST_F(XmlReaderTest, DocumentsAndWhatTheyYield) {
  struct Case {
    std::string body;  // after the declaration line
    std::string blocks;
  } cases[] = {
      {"<node  id = \"a\"   value=\"b\"  />", "/node id=a value=b"},
      {"<a >\n\t<b\tx=\"1\"\n/>\n</a>", "a ~ /b x=1 ~ /a"},
      {"<a> t </a>   \n", "a ~ DATA: t  ~ /a"},
      {"<a>  \n\t </a>", "a ~ /a"},
      {"<a v=\"say \\\"hi\\\"\\tnow\" w=\"a&amp;b &quot;c&quot;\" z=\"&lt;\\q\\\\\"/>",
       "/a v=say \"hi\"\tnow w=a&b \"c\" z=&lt;\\"},
      {"<a><![CDATA[a<b>]]></a>", "a ~ CDATA:a<b> ~ /a"},
      {"<![CDATA[<x y=\"1\">]]>", "x y=1"},  // CDATA content starting with '<' reads as an element
      {"<a>\"a\" b</a>", "a ~ DATA:\"a\" b ~ /a"},
      {"<!-- note --><a/><!---><b/>", "/a ~ /b"},
      {"<!DOCTYPE thing>", "DATA:<!DOCTYPE thing>"},
      {"<a x=\"1\"", ""},  // truncated: the incomplete token is dropped without a report
      {"text at the end", ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Read(kHead + c.body), c.blocks) << c.body;
    EXPECT_EQ(Reports(), std::vector<std::string>()) << c.body;
  }
}

TEST_F(XmlReaderTest, MalformedDocumentsAndTheirReports) {
  struct Case {
    std::string body;
    std::string blocks;  // before the error
    std::vector<std::string> reports;
  } cases[] = {
      {"<a x=\"1\"y=\"2\">",
       "",
       {ParseError("Unexpected character after value definition.", 2, 'y', 0x79, "\"y=\"2\">")}},
      {"<a x=1>",
       "",
       {ParseError("Expecting \" character to start value definition (all values must be defined name=\"value\" with "
                   "quotes).",
                   2, '1', 0x31, ">"),
        ParseError("Reading next block (case #2)", 2, ' ', 0, ">")}},
      {"<a>\"a\"b</a>", "a", {ParseError("Unexpected character after value definition.", 2, 'b', 0x62, "\"b</a>")}},
      {"<a/>\n<!-- x <!- y -->",
       "/a",
       {ParseError("New comment block start within a comment block.", 3, '<', 0x3c, " <!- y -->")}},
      {"<a/><!-- open", "/a", {ParseError("Comment block not ended properly.", 2, ' ', 0x20, "n")}},
      {"<a><![CDATA[x</a>",
       "a",
       {ParseError("'![CDATA[' does not end with ']]>' pattern.", 2, ' ', 0x20, "<![CDATA[x</a>")}},
      {"<a/>>", "/a", {ParseError("not expecting '>'", 2, '>', 0x3e, ">>")}},
      {"<<a/>", "", {ParseError("not expecting another '<'", 2, '<', 0x3c, "<<a/>")}},
      {"<>", "", {ParseError("not expecting '<' yet", 2, '>', 0x3e, "<>")}},
      {"<a b>", "", {ParseError("Reading next block (case #1)", 2, ' ', 0, ">")}},
      {"<a 1b=\"x\">", "", {ParseError("Reading next block (case #1)", 2, ' ', 0, ">")}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Read(kHead + c.body), c.blocks) << c.body;
    EXPECT_EQ(Reports(), c.reports) << c.body;
  }
}

TEST_F(XmlReaderTest, HeaderRules) {
  // A UTF-8 byte order mark and blank lines may come before the header, and any "<?...?>" header
  // passes, not only an xml one.
  EXPECT_EQ(Read("\xEF\xBB\xBF\n\n  <?xml version=\"1.0\"?><a/>"), "/a");
  EXPECT_EQ(Read("<?anything at all?><a/>"), "/a");
  EXPECT_EQ(Read("  x<?xml?>"), "!");
  EXPECT_EQ(Read("\n\xE9"), "!");
  EXPECT_EQ(Read("<?xml version=\"1.0\"?"), "!");
  // The first-character messages give the code in decimal; only the three failing reads report.
  EXPECT_EQ(Reports(),
            (std::vector<std::string>{
                "First non-whitespace char in XML document needs to be '<'. First char in 'FromMem' is #120 'x'.",
                "First non-whitespace char in XML document needs to be '<'. First char in 'FromMem' is #233 '\xE9'.",
                "XML document needs to start with line like <?xml versions=... ?>. File 'FromMem' doesn't."}));

  // encoding() gives the declared encoding, and allows spaces around '=' and before "?>". Loading
  // again on the same reader without one resets it to null.
  XmlReader reader;
  const std::string declared = "<?xml version=\"1.0\" encoding = \"iso-8859-1\" ?><a/>";
  ASSERT_TRUE(reader.LoadFromMemory(declared.data(), declared.size()));
  EXPECT_STREQ(reader.encoding(), "iso-8859-1");
  const std::string plain = "<?xml version=\"1.0\"?><a/>";
  ASSERT_TRUE(reader.LoadFromMemory(plain.data(), plain.size()));
  EXPECT_EQ(reader.encoding(), nullptr);
}

TEST_F(XmlReaderTest, LimitsOfTokensAndAttributes) {
  // 513 attributes: one report, the first 512 pairs kept.
  std::string many = "<many";
  // Attributes a0 to a512 make 513, one more than a block holds.
  for (int i = 0; i < 513; ++i) many += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  many += "/>";
  XmlReader reader;
  const std::string document = kHead + many;
  ASSERT_TRUE(reader.LoadFromMemory(document.data(), document.size()));
  XmlBlock *b = reader.ReadNextBlock();
  ASSERT_NE(b, nullptr);
  // The pairs past 512 are dropped with one report, and the trailing "/>" still marks the block as
  // closing.
  EXPECT_EQ(b->count, 512);
  EXPECT_STREQ(b->names[511], "a511");
  EXPECT_STREQ(b->values[511], "511");
  EXPECT_TRUE(b->closing);
  EXPECT_EQ(Reports(), std::vector<std::string>{"Too many blocks (512 limit) in object 'many' in xml 'FromMem'."});

  // Text of 16383 bytes passes; one more is a buffer overrun.
  EXPECT_EQ(Read(kHead + "<a>" + std::string(16383, 'x') + "</a>"), "a ~ DATA:" + std::string(16383, 'x') + " ~ /a");
  // At 16384 text bytes the reader reports a buffer overrun and stops after the "a" block.
  EXPECT_EQ(Read(kHead + "<a>" + std::string(16384, 'x') + "</a>"), "a");
  auto reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].rfind("Parsing error (buffer overrun) around line 2", 0), 0u);

  // Inside a tag the excess is dropped and the element still closes.
  const std::string value(20000, 'v');
  // The limit counts the whole token from '<': 16383 minus the 6 bytes of `<a v="` leaves 16377
  // bytes of value, and reading continues with b.
  EXPECT_EQ(Read(kHead + "<a v=\"" + value + "\"/><b/>"), "a v=" + std::string(16383 - 6, 'v') + " ~ /b");
  // CDATA sections have no limit.
  EXPECT_EQ(Read(kHead + "<![CDATA[" + value + "]]>"), "CDATA:" + value);
  EXPECT_EQ(Reports(), std::vector<std::string>());
}

TEST_F(XmlReaderTest, HostileBytesEndCleanly) {
  // A NUL inside a value ends it at "x" and the rest of the tag is skipped; a NUL between elements
  // yields an empty DATA block.
  std::string nul = kHead + "<a v=\"x";
  nul += '\0';
  nul += "y\"/>";
  nul += '\0';
  nul += "<b/>";
  EXPECT_EQ(Read(nul), "/a v=x ~ DATA: ~ /b");  // a NUL cuts texts, nothing more
  std::string only_nul(1, '\0');
  EXPECT_EQ(Read(only_nul), "!");
  EXPECT_EQ(Reports(),
            (std::vector<std::string>{
                "First non-whitespace char in XML document needs to be '<'. First char in 'FromMem' is #0 ' '."}));
  // Documents cut off inside each kind of opening only need to return; their reports are taken and
  // not checked.
  for (const char *cut : {"<", "<a", "<a x=", "<a x=\"", "<!--", "<![CDATA[", "<?xml"}) Read(std::string(kHead) + cut);
  Reports();
}

TEST_F(XmlReaderTest, ParseErrorsCountLinesAndStopTheReader) {
  XmlReader reader;
  // The lines run: 1 header, 2 <a>, 3 empty, 4 <b/>, 5 the bad <c x=1/>. Only a and b are read,
  // and d never is.
  const std::string document = std::string(kHead) + "<a>\n\n<b/>\n<c x=1/>\n<d/>";
  ASSERT_TRUE(reader.LoadFromMemory(document.data(), document.size()));
  EXPECT_NE(reader.ReadNextBlock(), nullptr);
  EXPECT_NE(reader.ReadNextBlock(), nullptr);
  EXPECT_EQ(reader.ReadNextBlock(), nullptr);
  // After a parse error the reader is invalid and has no text left, so every later call returns
  // null.
  EXPECT_FALSE(reader.valid());
  EXPECT_FALSE(reader.HasTextLeft());
  EXPECT_EQ(reader.ReadNextBlock(), nullptr);
  auto reports = Reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_NE(reports[0].find("around line 5 in XML 'FromMem'"), std::string::npos) << reports[0];
}

// LoadFromFile reads through the fixture's files_ map and keeps the path for file_name(). Missing,
// empty and null paths fail without a report, and a failed load drops the earlier document too.
TEST_F(XmlReaderTest, FilesComeThroughTheFileAccess) {
  files_.files["res://a.xml"] = std::string(kHead) + "<a/>";
  XmlReader reader;
  EXPECT_TRUE(reader.LoadFromFile("res://a.xml"));
  EXPECT_STREQ(reader.file_name(), "res://a.xml");
  EXPECT_NE(reader.ReadNextBlock(), nullptr);
  EXPECT_FALSE(reader.LoadFromFile("res://missing.xml"));
  EXPECT_FALSE(reader.LoadFromFile(""));
  EXPECT_FALSE(reader.LoadFromFile(nullptr));
  EXPECT_EQ(reader.ReadNextBlock(), nullptr);
  EXPECT_EQ(Reports(), std::vector<std::string>());
}

}  // namespace

/*
 * Tests the DataManager database: XML parsing from memory and the reports each malformed shape
 * gives, the id hash and the node lookups built on it, parameter edits, duplicate checks, and the
 * registry that shares one load per path among threads. Every test runs under DataFixture, so
 * files come from memory and Reports both returns and clears what the data code reported. A failed
 * load is expected to leave the database empty but still usable, and loaded texts must outlive the
 * buffer they came from. Load wraps a body in a declaration for the parse tests, and HeldFirstRead
 * parks the first read of one path so threads can be caught in the middle of a load.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "data_test_support.h"

namespace {

using namespace DataManager;
using ZTDataTest::Describe;

class DatabaseTest : public ZTDataTest::DataFixture {
 protected:
  // Loads `body` (after a declaration) from memory into a fresh database.
  std::string Load(const std::string &body, bool *ok = nullptr) {
    DMDatabase *db = CreateDatabase("mem");
    const std::string text = "<?xml version=\"1.0\"?>\n" + body;
    const bool loaded = LoadDatabaseFromMemory(db, text.data(), text.size());
    if (ok) *ok = loaded;
    // Prefixing failed: lets one expected string cover both the result and the contents, and since
    // a failed load leaves the database empty, a failure reads as just "failed: ".
    std::string out = (loaded ? "" : "failed: ") + Describe(db);
    // Each call makes and destroys its own database, so no case sees arrays left by another.
    DestroyDatabase(db);
    return out;
  }
};

// An empty root gives an empty description, while a self-closed root fails. On arrays the last id
// and last value of a name win, giving array B with p=2; on nodes every attribute is kept, and the
// last id names the node.
TEST_F(DatabaseTest, WellFormedDatabases) {
  struct Case {
    std::string body, database;
  } cases[] = {
      {"<root></root>", ""},
      {"<root/>\n", "failed: "},
      {"<root>\n<!-- c -->\n<array id=\"A\" p=\"1\" p=\"2\" id=\"B\">\n<node id=\"x\" v=\"1\"/>\n</array>\n</root>\n",
       "array B p=2 | node x id=x v=1"},
      {"<root><array id=\"A\"><node id=\"a\" id=\"b\" v=\"1\"></node><node/></array></root>",
       "array A | node b id=a id=b v=1 | node -"},
      {"<root><array id=\"T\"><node id=\"d\"> some text </node><node id=\"c\"><![CDATA[a<x>&]]></node></array></root>",
       "array T | node d id=d DATA= some text  | node c id=c CDATA=a<x>&"},
      {"<root></array><array id=\"E\"/><array id=\"F\"></array></array></root>", "array F"},
      {"<root><array><node a=\"1\"/></node><node b=\"2\"/></array></root>", "array - | node - a=1 | node - b=2"},
      // Self-closing nodes in a row are each a node; a stray </node> is skipped.
      {"<root><array><node id=\"1\"/><node id=\"2\"/><node id=\"3\"/></node></array></root>",
       "array - | node 1 id=1 | node 2 id=2 | node 3 id=3"},
  };
  for (const Case &c : cases) {
    bool ok = false;
    EXPECT_EQ(Load(c.body, &ok), c.database) << c.body;
    // One report is expected exactly when the case failed and none otherwise; rfind at position 0
    // acts as a starts-with test.
    EXPECT_EQ(Reports().size(), c.database.rfind("failed", 0) == 0 ? 1u : 0u) << c.body;
  }
}

TEST_F(DatabaseTest, StructuralErrorsAndTheirReports) {
  struct Case {
    std::string body;
    std::vector<std::string> reports;
  } cases[] = {
      {"<array/>",
       {"DataManager: XML database needs to be contained within 'root' block (not expecting 'array'). 'FromMem' is "
        "invalid."}},
      {"",
       {"DataManager: XML database needs to be contained within 'root' block (not expecting 'null'). 'FromMem' is "
        "invalid."}},
      {"<root></root>\n<x/>", {"DataManager: No blocks can exist after </root>. 'FromMem' is invalid."}},
      {"<root><node/></root>",
       {"DataManager: root/array/node structure violated. 'node' is not 'array'. 'FromMem' is invalid."}},
      {"<root>text</root>",
       {"DataManager: root/array/node structure violated. '(null)' is not 'array'. 'FromMem' is invalid."}},
      {"<root><array id=\"a\"></array>\n",
       {"DataManager: XML database needs to end with root block closing. 'FromMem' is invalid."}},
      {"<root><array id=\"a\">", {"DataManager: File 'FromMem' ends unexpectedly. Not loaded."}},
      {"<root><array><array></array></array></root>",
       {"DataManager: File 'FromMem' has enclosing arrays which is not supported. Not loaded."}},
      {"<root><array><item/></array></root>",
       {"DataManager: in 'FromMem' is expecting to find two types of elements inside root: 'array' and 'node'. 'item' "
        "is not one of them."}},
      {"<root><array><node id=\"n\">", {"DataManager: error parsing file 'FromMem' after node #1 with id 'n'."}},
      {"<root><array id=\"a\"><node/><node/></array><array><node/><node id=\"q\"><x/></array></root>",
       {"DataManager: error parsing file 'FromMem' after node #4 with id 'q'. Basic root/array/node structure "
        "violated."}},
      {"<root><array><node a=1/></array></root>",
       {"Parsing error (Expecting \" character to start value definition (all values must be defined name=\"value\" "
        "with "
        "quotes).) around line 2 in XML 'FromMem'. Unexpected character '1' (31) at:\n'></array></root>'",
        "Parsing error (Reading next block (case #2)) around line 2 in XML 'FromMem'. Unexpected character ' ' (0) "
        "at:\n'>'",
        "DataManager: File 'FromMem' ends unexpectedly. Not loaded."}},
      {"<root><array/>>",
       {"Parsing error (not expecting '>') around line 2 in XML 'FromMem'. Unexpected character '>' (3e) at:\n'>>'",
        "DataManager: XML database needs to end with root block closing. 'FromMem' is invalid."}},
  };
  for (const Case &c : cases) {
    bool ok = true;
    // Every case must fail with an empty database and give exactly the listed reports in order; a
    // parse error can be followed by a second parse error and then a structural report.
    EXPECT_EQ(Load(c.body, &ok), "failed: ") << c.body;
    EXPECT_EQ(Reports(), c.reports) << c.body;
  }
  DMDatabase *db = CreateDatabase("mem");
  // Three bytes that begin a declaration but never end it, then a declaration preceded by another
  // byte; both loads are rejected.
  EXPECT_FALSE(LoadDatabaseFromMemory(db, "<?x", 3));
  EXPECT_FALSE(LoadDatabaseFromMemory(db, "x<?x?>", 6));
  DestroyDatabase(db);
  auto reports = Reports();
  // Only the first and third of the three reports are pinned to the generic text; the middle one
  // is left unchecked.
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0], "XML database file loaded from memory is invalid!");
  EXPECT_EQ(reports[2], "XML database file loaded from memory is invalid!");
}

TEST_F(DatabaseTest, AFailedLoadEmptiesTheDatabaseItWasLoadingInto) {
  DMDatabase *db = CreateDatabase("mem");
  const std::string good = "<?xml?><root><array id=\"old\"><node id=\"n\"/></array></root>";
  const std::string bad = "<?xml?><root><array id=\"new\"><node id=\"n\"/></array><x/></root>";
  ASSERT_TRUE(LoadDatabaseFromMemory(db, good.data(), good.size()));
  EXPECT_FALSE(LoadDatabaseFromMemory(db, bad.data(), bad.size()));
  // The bad load wipes the arrays from the earlier good load too: the count is 0, not 1.
  EXPECT_EQ(ArrayCount(db), 0);
  // Still usable afterwards.
  ASSERT_TRUE(LoadDatabaseFromMemory(db, good.data(), good.size()));
  EXPECT_EQ(Describe(db), "array old | node n id=n");
  DestroyDatabase(db);
  Reports();
}

// The hash is computed several bytes at a time; every length and byte value
// must give h = h * 37 + byte, wrapping, as files and archives store it.
TEST_F(DatabaseTest, HashFollowsTheByteRuleAtEveryLength) {
  // Lengths 0 through the whole string cover every leftover count after a several-byte step, and
  // bytes above 127 must add as unsigned values. For example, "ab" gives 97*37+98 = 3687.
  const std::string text = "\xFF\x80z0aK\x01~b&\xC3\xA9xyz";
  for (size_t length = 0; length <= text.size(); ++length) {
    uint32_t expected = 0;
    // The cast to unsigned char makes a byte 0xFF add 255 rather than -1.
    for (size_t i = 0; i < length; ++i) expected = expected * 37u + static_cast<unsigned char>(text[i]);
    EXPECT_EQ(DM_Hash(text.substr(0, length).c_str()), expected) << length;
  }
}

TEST_F(DatabaseTest, QueriesAndEdits) {
  DMDatabase *db = CreateDatabase("mem");
  DMArray *array = CreateArray(db, "A");
  EXPECT_EQ(FindArray(db, "A"), array);
  EXPECT_EQ(FindArray(db, nullptr), nullptr);
  EXPECT_EQ(FindArray(nullptr, "A"), nullptr);
  // "aK" and "b&" share a hash: lookups confirm by text, in small and large arrays.
  ASSERT_EQ(DM_Hash("aK"), DM_Hash("b&"));
  EXPECT_EQ(DM_Hash(nullptr), 0u);
  EXPECT_EQ(DM_Hash("\xFF"), 255u);
  // Each size holds size-2 plain nodes and then the two colliding ids, so the last index is size-1
  // and GetNode(nodes, size) is one past the end.
  for (int size : {4, 100}) {
    DMArray *nodes = CreateArray(db, nullptr);
    for (int i = 0; i < size - 2; ++i) CreateNode(nodes, ("n" + std::to_string(i)).c_str());
    DMNode *first = CreateNode(nodes, "b&");
    // It must miss even though b& with the same hash is already there, which proves the text is
    // compared.
    EXPECT_EQ(FindNode(nodes, "aK"), nullptr);
    DMNode *second = CreateNode(nodes, "aK");  // appended after a lookup
    EXPECT_EQ(FindNode(nodes, "b&"), first);
    EXPECT_EQ(FindNode(nodes, "aK"), second);
    // Nodes keep creation order, so index 1 is the node created as n1.
    EXPECT_EQ(FindNode(nodes, "n1"), GetNode(nodes, 1));
    SetParameter(GetNode(nodes, 1), "id", "renamed");
    EXPECT_EQ(FindNode(nodes, "n1"), nullptr);
    EXPECT_EQ(FindNode(nodes, "renamed"), GetNode(nodes, 1));
    EXPECT_EQ(GetParameter(GetNode(nodes, 1), "id"), std::string("renamed"));
    // Renaming through the id parameter replaced that parameter in place, so the count stays 1.
    EXPECT_EQ(ParameterCount(GetNode(nodes, 1)), 1);
    // Id changes keep lookups right, also for the first of two ids sharing a hash.
    SetParameter(first, "id", "zz");
    EXPECT_EQ(FindNode(nodes, "aK"), second);
    EXPECT_EQ(FindNode(nodes, "b&"), nullptr);
    EXPECT_EQ(FindNode(nodes, "zz"), first);
    SetParameter(second, "id", "n0");  // a later node taking an earlier node's id
    // With two nodes holding n0, the one earlier in the array is returned.
    EXPECT_EQ(FindNode(nodes, "n0"), GetNode(nodes, 0));
    SetParameter(GetNode(nodes, 0), "id", "x0");
    // Once node 0 gives up n0, the lookup falls to second, so the index must have kept both
    // holders.
    EXPECT_EQ(FindNode(nodes, "n0"), second);
    EXPECT_EQ(FindNode(nodes, "aK"), nullptr);
    SetParameter(GetNode(nodes, 0), "id", "zz");  // an earlier node taking a later node's id
    // Node 0 now wins zz over first because it comes earlier.
    EXPECT_EQ(FindNode(nodes, "zz"), GetNode(nodes, 0));
    EXPECT_EQ(GetNode(nodes, size), nullptr);
    EXPECT_EQ(GetNode(nodes, -1), nullptr);
  }

  DMNode *node = CreateNode(array, nullptr);
  SetParameter(node, "a", "1");
  SetParameter(node, "b", nullptr);  // a new parameter without value
  SetParameter(node, "a", nullptr);  // an absent value keeps the old one
  SetParameter(node, "a", "2");
  // A null name is expected to add nothing: the description still shows only a and b, and index 2
  // has no name.
  SetParameter(node, nullptr, "x");
  // Only 26 characters are compared, ending inside b=(none) and leaving out the two arrays the
  // loop above added.
  EXPECT_EQ(Describe(db).substr(0, 26), "array A | node - a=2 b=(no");
  EXPECT_EQ(GetParameterName(node, 1), std::string("b"));
  EXPECT_EQ(GetParameterValue(node, 1), nullptr);
  EXPECT_EQ(GetParameterName(node, 2), nullptr);
  EXPECT_EQ(GetParameter(node, nullptr), nullptr);

  // Setting the id parameter renames the array for FindArray and is not kept as an ordinary
  // parameter, so after two writes of k only one parameter remains, holding w.
  SetArrayParameter(array, "id", "B");
  SetArrayParameter(array, "k", "v");
  SetArrayParameter(array, "k", "w");
  EXPECT_EQ(FindArray(db, "B"), array);
  EXPECT_EQ(GetArrayParameter(array, "k"), std::string("w"));
  EXPECT_EQ(array->parameters.size(), 1u);
  SetArrayId(array, nullptr);
  EXPECT_EQ(array->id, nullptr);
  // A cleared id gets hash 0, the same value DM_Hash(nullptr) gives.
  EXPECT_EQ(array->id_hash, 0u);
  DestroyDatabase(db);
}

TEST_F(DatabaseTest, LargeIndexesThroughManyIdChanges) {
  DMDatabase *db = CreateDatabase("mem");
  DMArray *array = CreateArray(db, "A");
  const std::string long_id(40, 'L');  // too long to be held in an index slot
  for (int i = 0; i < 40; ++i) CreateNode(array, ("n" + std::to_string(i)).c_str());
  DMNode *renamed = GetNode(array, 3);
  SetParameter(GetNode(array, 5), "id", long_id.c_str());
  EXPECT_EQ(FindNode(array, long_id.c_str()), GetNode(array, 5));
  // Ids are stored eight bytes a unit: lengths around the unit edges, and
  // the empty id, are found whole and not by a prefix.
  const std::vector<std::string> edge_ids = {"", "1234567", "12345678", "123456789", "123456789012345"};
  // Nodes 20 to 24 take the edge ids, the empty one included.
  for (size_t i = 0; i < edge_ids.size(); ++i) SetParameter(GetNode(array, 20 + int(i)), "id", edge_ids[i].c_str());
  for (size_t i = 0; i < edge_ids.size(); ++i)
    EXPECT_EQ(FindNode(array, edge_ids[i].c_str()), GetNode(array, 20 + int(i)));
  // 1234567890 extends a stored id and prefixes another, and 123456 prefixes 1234567, so both must
  // miss.
  EXPECT_EQ(FindNode(array, "1234567890"), nullptr);
  EXPECT_EQ(FindNode(array, "123456"), nullptr);
  // "&" and "\x01\x01" share a hash, and so do both with the same suffix:
  // ids of different lengths behind one hash are told apart, either way round.
  const std::string shorter = "&123456789012", longer =
                                                   "\x01\x01"
                                                   "123456789012";
  // The byte & is 38, and 1*37+1 is also 38; since the hash only multiplies and adds, the same
  // suffix keeps the two hashes equal.
  ASSERT_EQ(DM_Hash(shorter.c_str()), DM_Hash(longer.c_str()));
  SetParameter(GetNode(array, 30), "id", shorter.c_str());
  EXPECT_EQ(FindNode(array, longer.c_str()), nullptr);
  SetParameter(GetNode(array, 30), "id", longer.c_str());
  EXPECT_EQ(FindNode(array, shorter.c_str()), nullptr);
  EXPECT_EQ(FindNode(array, longer.c_str()), GetNode(array, 30));
  // Every rename leaves a removed entry behind: the table must make room
  // again rather than fill up with them, and appends make it grow.
  for (int i = 0; i < 5000; ++i) {
    // 5000 renames of one node; every fiftieth pass appends a node, so i = 0, 50, ..., 4950 gives
    // 100 appends.
    SetParameter(renamed, "id", ("r" + std::to_string(i)).c_str());
    if (i % 50 == 0) CreateNode(array, ("m" + std::to_string(i)).c_str());
  }
  EXPECT_EQ(FindNode(array, "r4999"), renamed);
  EXPECT_EQ(FindNode(array, "r4998"), nullptr);
  // n3 was the renamed node's first id, so it must no longer be found.
  EXPECT_EQ(FindNode(array, "n3"), nullptr);
  // 40 starting nodes plus 100 appends put the last one, m4950, at index 139.
  EXPECT_EQ(FindNode(array, "m4950"), GetNode(array, 139));
  EXPECT_EQ(FindNode(array, long_id.c_str()), GetNode(array, 5));
  // The long id given to an earlier node wins; taken away, the later one is found again.
  SetParameter(GetNode(array, 1), "id", long_id.c_str());
  EXPECT_EQ(FindNode(array, long_id.c_str()), GetNode(array, 1));
  SetParameter(GetNode(array, 1), "id", "n1");
  EXPECT_EQ(FindNode(array, long_id.c_str()), GetNode(array, 5));
  DestroyDatabase(db);
}

TEST_F(DatabaseTest, NodesFilledInTurnKeepTheirParameters) {
  DMDatabase *db = CreateDatabase("mem");
  DMArray *array = CreateArray(db, "A");
  DMNode *a = CreateNode(array, "a");
  DMNode *b = CreateNode(array, "b");
  for (int i = 0; i < 20; ++i) {
    const std::string name = "p" + std::to_string(i);
    SetParameter(a, name.c_str(), ("a" + std::to_string(i)).c_str());
    SetParameter(b, name.c_str(), ("b" + std::to_string(i)).c_str());
    // Every third name also goes on the array, so array and node writes of the same name
    // alternate.
    if (i % 3 == 0) SetArrayParameter(array, name.c_str(), "x");
  }
  // 20 parameters plus the id given at creation make 21; the array's parameters are not counted
  // in.
  ASSERT_EQ(ParameterCount(a), 21);
  ASSERT_EQ(ParameterCount(b), 21);
  for (int i = 0; i < 20; ++i) {
    const std::string name = "p" + std::to_string(i);
    EXPECT_EQ(GetParameter(a, name.c_str()), "a" + std::to_string(i));
    EXPECT_EQ(GetParameter(b, name.c_str()), "b" + std::to_string(i));
  }
  // Names are stored once per database.
  EXPECT_EQ(GetParameterName(a, 7), GetParameterName(b, 7));
  DestroyDatabase(db);
}

TEST_F(DatabaseTest, LoadedTextsLiveAsLongAsTheDatabase) {
  DMDatabase *db = CreateDatabase("mem");
  for (const char *id : {"one", "two"}) {
    // Each text is gone once loaded: the database keeps what it needs.
    std::string text = std::string("<?xml?><root><array id=\"") + id +
                       "\"><node id=\"plain\" v=\"a b\" w=\"x\\\"y\" e=\"&amp;\"/>"
                       "<node id=\"c\"><![CDATA[a<c>]]></node><node id=\"d\"> text </node></array></root>";
    ASSERT_TRUE(LoadDatabaseFromMemory(db, text.data(), text.size()));
    // Filling the source with # after each load means any text still pointing into it would show
    // up as # in the description.
    text.assign(text.size(), '#');
  }
  // A backslash before a quote keeps the quote in the value, &amp; becomes &, and CDATA and plain
  // text keep their inner characters and spaces under the names CDATA and DATA.
  EXPECT_EQ(Describe(db),
            "array one | node plain id=plain v=a b w=x\"y e=& | node c id=c CDATA=a<c> | node d id=d DATA= text "
            " | array two | node plain id=plain v=a b w=x\"y e=& | node c id=c CDATA=a<c> | node d id=d DATA= text ");
  // A failed load empties the database, old texts included.
  const std::string bad = "<?xml?><root><array><node id=\"z\"/><x/></array></root>";
  EXPECT_FALSE(LoadDatabaseFromMemory(db, bad.data(), bad.size()));
  EXPECT_EQ(ArrayCount(db), 0);
  DestroyDatabase(db);
}

TEST_F(DatabaseTest, CheckArrayDuplicates) {
  DMDatabase *db = CreateDatabase("mem");
  const std::string text =
      "<?xml?><root><array id=\"A\"><node id=\"x\"/><node id=\"x\" v=\"1\" v=\"2\"/><node/><node/></array>"
      "<array><node id=\"y\"/><node id=\"y\"/></array></root>";
  ASSERT_TRUE(LoadDatabaseFromMemory(db, text.data(), text.size()));
  // One report per duplicate node id and per duplicate parameter name; nodes with no id are not
  // reported as duplicates, and a nameless array prints as 'null'.
  CheckArrayDuplicates(GetArray(db, 0));
  CheckArrayDuplicates(GetArray(db, 1));
  EXPECT_EQ(Reports(), (std::vector<std::string>{"Array 'A' contains two nodes with id 'x'.",
                                                 "Node 'x' contains duplicate parameters with id 'v'.",
                                                 "Array 'null' contains two nodes with id 'y'."}));
  DestroyDatabase(db);
}

// Reads from the fixture's files, but the first read of one path blocks until
// the test lets it go, so other threads can be placed inside the load.
class HeldFirstRead : public ZTData::FileAccess {
 public:
  HeldFirstRead(ZTDataTest::MemoryFiles &files, std::string path) : files_(files), path_(std::move(path)) {}
  // Only the first read of path_ waits; reads of other paths go straight to the memory files.
  // Setting reading_ before waiting lets WaitUntilReading return once the loader is inside the
  // read.
  bool ReadWholeFile(const char *path, std::string &bytes) override {
    if (path_ == path) {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!first_done_) {
        reading_ = true;
        changed_.notify_all();
        // Waits with mutex_ released until LetGo sets let_go_; the predicate also covers spurious
        // wakeups.
        changed_.wait(lock, [&] { return let_go_; });
        first_done_ = true;
      }
    }
    return files_.ReadWholeFile(path, bytes);
  }
  ZTData::WriteStatus WriteFileAtomically(const char *path, const void *bytes, size_t size) override {
    return files_.WriteFileAtomically(path, bytes, size);
  }
  void WaitUntilReading() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return reading_; });
  }
  void LetGo() {
    std::lock_guard<std::mutex> lock(mutex_);
    let_go_ = true;
    changed_.notify_all();
  }

 private:
  // The fixture's files_ must outlive this object, as it does in every use here.
  ZTDataTest::MemoryFiles &files_;
  std::string path_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // All three flags are read and written only under mutex_.
  bool reading_ = false, let_go_ = false, first_done_ = false;
};

// Releasing a database while threads wait for its load must neither free the
// mutex they wait on nor hand them a freed database.
TEST_F(DatabaseTest, ReleaseDuringLoadKeepsWaitersSafe) {
  files_.files["res://slow.xml"] = "<?xml?><root><array id=\"S\"><node id=\"a\"/></array></root>";
  HeldFirstRead held(files_, "res://slow.xml");
  ZTData::SetFileAccess(&held);
  DMDatabase *seen[3] = {};
  std::vector<std::thread> threads;
  // Thread 0 becomes the loader and parks in the read; the other two start only afterwards, so
  // they must wait on its load rather than start their own.
  threads.emplace_back([&] { seen[0] = GetDatabase("res://slow.xml"); });
  held.WaitUntilReading();
  for (int t = 1; t < 3; ++t) threads.emplace_back([&, t] { seen[t] = GetDatabase("res://slow.xml"); });
  while (LoadWaiterCount("res://slow.xml") < 3) std::this_thread::yield();

  // Released while the loader and two waiters are inside: it returns at once,
  // and they all end up with the path's new, fully loaded database.
  ReleaseDatabaseByPath("res://slow.xml");
  // The release returns with the registry empty while the load is still held.
  EXPECT_EQ(RegisteredDatabaseCount(), 0);
  held.LetGo();
  for (auto &thread : threads) thread.join();
  ZTData::SetFileAccess(&files_);
  // Asked again once the threads finish, the path gives the database they all got, so the finished
  // load is expected to register it again.
  DMDatabase *current = GetDatabase("res://slow.xml");
  for (DMDatabase *db : seen) {
    EXPECT_EQ(db, current);
    EXPECT_EQ(NodeCount(FindArray(current, "S")), 1);
  }
  EXPECT_EQ(RegisteredDatabaseCount(), 1);
  // Every waiter has left, so the count is back to 0.
  EXPECT_EQ(LoadWaiterCount("res://slow.xml"), 0);

  // The same at shutdown: releasing everything during a load.
  files_.files["res://slow2.xml"] = files_.files["res://slow.xml"];
  HeldFirstRead held2(files_, "res://slow2.xml");
  ZTData::SetFileAccess(&held2);
  DMDatabase *loaded = nullptr;
  std::thread loader([&] { loaded = GetDatabase("res://slow2.xml"); });
  held2.WaitUntilReading();
  // Everything is released while the only loader is parked, and the loader's result must still be
  // the path's registered database.
  ReleaseAllDatabases();
  held2.LetGo();
  loader.join();
  ZTData::SetFileAccess(&files_);
  EXPECT_EQ(loaded, GetDatabase("res://slow2.xml"));
  EXPECT_EQ(NodeCount(FindArray(loaded, "S")), 1);
  // Neither release is expected to count as a failed load, so nothing is reported.
  EXPECT_EQ(Reports(), std::vector<std::string>());
}

TEST_F(DatabaseTest, RegistrySharesOneLoadPerPath) {
  files_.files["res://prog.xml"] = "<?xml?><root><array id=\"P\"/></root>";
  DMDatabase *a = GetDatabase("res://prog.xml");
  EXPECT_EQ(GetDatabase("res://prog.xml"), a);
  // One read after two calls shows the second call was served from the registry.
  EXPECT_EQ(files_.reads["res://prog.xml"], 1);
  EXPECT_STREQ(a->path, "res://prog.xml");

  // Many threads asking at once for a new path: one database, one load, and
  // nobody sees it half loaded.
  std::string big = "<?xml?><root><array id=\"B\">";
  // 20000 nodes make the load long, so the four threads are likely to overlap inside it.
  for (int i = 0; i < 20000; ++i) big += "<node id=\"" + std::to_string(i) + "\"/>";
  files_.files["res://big.xml"] = big + "</array></root>";
  std::vector<std::thread> threads;
  std::atomic<int> complete{0};
  std::vector<DMDatabase *> seen(4);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      seen[t] = GetDatabase("res://big.xml");
      // A thread counts only if it saw every node, so a database handed out half loaded would
      // leave the total under 4.
      if (NodeCount(FindArray(seen[t], "B")) == 20000) ++complete;
    });
  for (auto &thread : threads) thread.join();
  EXPECT_EQ(complete.load(), 4);
  for (DMDatabase *db : seen) EXPECT_EQ(db, seen[0]);
  EXPECT_EQ(files_.reads["res://big.xml"], 1);

  // The leaderboards database is registered but never loaded.
  files_.files[kLeaderboardsPath] = "<?xml?><root><array id=\"L\"/></root>";
  DMDatabase *boards = GetLeaderboardsDatabase();
  EXPECT_EQ(ArrayCount(boards), 0);
  EXPECT_EQ(GetDatabase(kLeaderboardsPath), boards);
  // A file exists for the path, yet it is never read, and GetDatabase returns the same empty
  // database.
  EXPECT_EQ(files_.reads[kLeaderboardsPath], 0);

  // prog, big and leaderboards make 3.
  EXPECT_EQ(RegisteredDatabaseCount(), 3);
  ReleaseDatabaseByPath("res://prog.xml");
  ReleaseDatabaseByPath("res://prog.xml");
  ReleaseDatabase(boards);
  // The second release of prog is expected to do nothing; after ReleaseDatabase only big is left.
  EXPECT_EQ(RegisteredDatabaseCount(), 1);
  GetDatabase("res://prog.xml");
  // A released path is read again when asked for, so its read count goes to 2.
  EXPECT_EQ(files_.reads["res://prog.xml"], 2);
  EXPECT_EQ(Reports(), std::vector<std::string>());
}

TEST_F(DatabaseTest, FileTypesByExtension) {
  files_.files["a.XML"] = files_.files["b.Dat"] = "<?xml?><root><array id=\"X\"></array></root>";
  files_.files["c.txt"] = files_.files["d.CSV"] = "k;v\n1;2\n";
  EXPECT_EQ(ArrayCount(GetDatabase("a.XML")), 1);
  EXPECT_EQ(ArrayCount(GetDatabase("b.Dat")), 1);
  EXPECT_EQ(ArrayCount(GetDatabase("d.CSV")), 1);
  // Extensions match regardless of case; .txt and a bare name with no dot are each reported and
  // give an empty database.
  EXPECT_EQ(ArrayCount(GetDatabase("c.txt")), 0);
  EXPECT_EQ(ArrayCount(GetDatabase("xml")), 0);
  EXPECT_EQ(Reports(),
            (std::vector<std::string>{"Unknown database file type 'c.txt'. Supported formats are: .csv .xml",
                                      "Unknown database file type 'xml'. Supported formats are: .csv .xml"}));
}

TEST_F(DatabaseTest, FailedFileLoadsAskToRetry) {
  // Kept static so the captureless lambda below can reach them.
  static std::vector<std::string> questions;
  questions.clear();
  static ZTDataTest::MemoryFiles *files;
  files = &files_;
  SetRetryQuestion([](const char *request) -> const char * {
    questions.push_back(request);
    // The first answer, CONTINUE, gives up and GetDatabase returns an empty database; on the
    // second question the file is put in place and TRY_AGAIN lets LoadDatabaseFile succeed.
    if (questions.size() == 1) return "CONTINUE";
    files->files["res://late.xml"] = "<?xml?><root><array id=\"L\"></array></root>";  // fixed by the user
    return "TRY_AGAIN";
  });
  DMDatabase *db = GetDatabase("res://late.xml");
  EXPECT_EQ(ArrayCount(db), 0);
  // The request is the button set, a comma, then the message shown.
  EXPECT_EQ(questions, std::vector<std::string>{"CANCEL_TRY_CONTINUE,Failed to load XML file 'res://late.xml'."});
  EXPECT_TRUE(LoadDatabaseFile(db, "res://late.xml"));
  EXPECT_EQ(questions.size(), 2u);
  EXPECT_EQ(ArrayCount(db), 1);

  // The default asks through the popup service: Try again, then Continue.
  SetRetryQuestion(nullptr);
  ZTTest::ScriptedBoxes::answers = {ZTPopup::Answer::TryAgain, ZTPopup::Answer::Continue};
  EXPECT_EQ(ArrayCount(GetDatabase("res://never.xml")), 0);
  ASSERT_EQ(ZTTest::ScriptedBoxes::shown.size(), 2u);
  EXPECT_EQ(ZTTest::ScriptedBoxes::shown[0].text, "Failed to load XML file 'res://never.xml'.");
  EXPECT_EQ(ZTTest::ScriptedBoxes::shown[0].buttons, 4);
  // Try again caused one more read before Continue stopped, so the missing file was read twice.
  EXPECT_EQ(files_.reads["res://never.xml"], 2);
}

}  // namespace

namespace {

TEST_F(DatabaseTest, FiftyMegabytesWholeAndCut) {
  std::string text = "<?xml version=\"1.0\"?>\n<root>\n<array id=\"BIG\">\n";
  size_t cut = 0;
  for (int i = 0; i < 700000; ++i) {
    text += "\t\t<node id=\"n" + std::to_string(i) + "\" name=\"player name\" score=\"" + std::to_string(i * 31) +
            "\" level=\"12\" time=\"2026-01-01\" />\n";
    // cut marks the end of node n349999's line, so the cut file holds 350000 whole nodes and no
    // closing tags.
    if (i == 349999) cut = text.size();
  }
  text += "</array>\n</root>\n";
  // 50u << 20 is 50 MiB.
  ASSERT_GT(text.size(), 50u << 20);
  files_.files["res://big.xml"] = text;
  DMDatabase *db = GetDatabase("res://big.xml");
  ASSERT_EQ(NodeCount(FindArray(db, "BIG")), 700000);
  // The last node's score, 699999*31 = 21699969, checks that the far end was parsed.
  EXPECT_EQ(GetParameter(FindNode(FindArray(db, "BIG"), "n699999"), "score"), std::to_string(699999 * 31));

  files_.files["res://cut.xml"] = text.substr(0, cut);
  EXPECT_EQ(ArrayCount(GetDatabase("res://cut.xml")), 0);
  // The cut file fails at its end and reports the number and id of its last whole node.
  EXPECT_EQ(Reports(), std::vector<std::string>{
                           "DataManager: error parsing file 'res://cut.xml' after node #350000 with id 'n349999'."});
}

}  // namespace

// The data code against references measured in the same run: loading a
// 10 MB database against pugixml's DOM parse of the same bytes, a 10 MB CSV
// database against a plain splitter of the same bytes, writing a database
// against a plain string builder, and lookups in 100,000 nodes against the
// same lookups in 100.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <pugixml.hpp>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.h"
#include "data/data_manager.h"

namespace {

// About 10 MB: 200,000 nodes with an id and three more parameters.
const std::string &TenMegabytes() {
  static const std::string text = [] {
    std::string t = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<root>\n\n\t<array id=\"SCORES\">\n";
    for (int i = 0; i < 200000; ++i) {
      const std::string n = std::to_string(i);
      t += "\t\t<node id=\"entry" + n + "\" name=\"player " + n + "\" score=\"" + std::to_string(i * 7919 % 1000003) +
           "\" level=\"" + std::to_string(i % 50) + "\" />\n";
    }
    return t + "\t</array>\n</root>\n";
  }();
  return text;
}

DMDatabase *Loaded() {
  static DMDatabase *database = [] {
    StartBenchEngine(2);
    DMDatabase *db = DataManager::CreateDatabase("bench");
    DataManager::LoadDatabaseFromMemory(db, TenMegabytes().data(), TenMegabytes().size());
    return db;
  }();
  return database;
}

void Load(benchmark::State &state) {
  StartBenchEngine(2);
  const std::string &text = TenMegabytes();
  for (auto _ : state) {
    DMDatabase *db = DataManager::CreateDatabase("bench");
    const bool loaded = DataManager::LoadDatabaseFromMemory(db, text.data(), text.size());
    // A load that stops early would look fast: it must give every node.
    if (!loaded || DataManager::NodeCount(DataManager::GetArray(db, 0)) != 200000) {
      state.SkipWithError("the database did not load whole");
      DataManager::DestroyDatabase(db);
      break;
    }
    DataManager::DestroyDatabase(db);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
void LoadBaseline(benchmark::State &state) {
  const std::string &text = TenMegabytes();
  for (auto _ : state) {
    pugi::xml_document document;
    benchmark::DoNotOptimize(document.load_buffer(text.data(), text.size()));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(Load)->Name("data_load_10mb")->Unit(benchmark::kMillisecond);
BENCHMARK(LoadBaseline)->Name("data_load_10mb/baseline")->Unit(benchmark::kMillisecond);

void Write(benchmark::State &state) {
  const DMDatabase *db = Loaded();
  for (auto _ : state) benchmark::DoNotOptimize(DataManager::WriteDatabase(db));
}
// The same text from the same database, appended without checks or escaping.
void WriteBaseline(benchmark::State &state) {
  const DMDatabase *db = Loaded();
  for (auto _ : state) {
    std::string out = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<root>\n";
    for (const DMArray *array : db->arrays) {
      out += "\n\t<array id=\"";
      out += array->id;
      out += "\">\n";
      for (const DMNode *node : array->nodes) {
        out += "\t\t<node ";
        for (const DMParameter &p : node->parameters) {
          out += p.name;
          out += "=\"";
          out += p.value;
          out += "\" ";
        }
        out += "/>\n";
      }
      out += "\t</array>\n";
    }
    out += "</root>\n";
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(Write)->Name("data_write_10mb")->Unit(benchmark::kMillisecond);
BENCHMARK(WriteBaseline)->Name("data_write_10mb/baseline")->Unit(benchmark::kMillisecond);

// About 10 MB of CSV: 350,000 rows of four columns.
const std::string &TenMegabytesOfCsv() {
  static const std::string text = [] {
    std::string t = "id;name;score;level\n";
    for (int i = 0; i < 350000; ++i) {
      const std::string n = std::to_string(i);
      t += "entry" + n + ";player " + n + ";" + std::to_string(int64_t(i) * 7919 % 1000003) + ";" +
           std::to_string(i % 50) + "\n";
    }
    return t;
  }();
  return text;
}

void LoadCsv(benchmark::State &state) {
  StartBenchEngine(2);
  const std::string &text = TenMegabytesOfCsv();
  for (auto _ : state) {
    DMDatabase *db = DataManager::CreateDatabase("bench.csv");
    const bool loaded = DataManager::LoadCsvText(db, text.data(), text.size());
    if (!loaded || DataManager::NodeCount(DataManager::GetArray(db, 0)) != 350000) {
      state.SkipWithError("the database did not load whole");
      DataManager::DestroyDatabase(db);
      break;
    }
    DataManager::DestroyDatabase(db);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
// A plain splitter over the same bytes: every cell, cut at ";" or a line
// feed, as a view into the text, into one vector.
void LoadCsvBaseline(benchmark::State &state) {
  const std::string &text = TenMegabytesOfCsv();
  for (auto _ : state) {
    std::vector<std::string_view> cells;
    const char *start = text.data();
    const char *end = start + text.size();
    for (const char *p = start; p < end; ++p) {
      if (*p == ';' || *p == '\n') {
        cells.emplace_back(start, size_t(p - start));
        start = p + 1;
      }
    }
    if (start < end) cells.emplace_back(start, size_t(end - start));
    benchmark::DoNotOptimize(cells.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(LoadCsv)->Name("data_load_csv_10mb")->Unit(benchmark::kMillisecond);
BENCHMARK(LoadCsvBaseline)->Name("data_load_csv_10mb/baseline")->Unit(benchmark::kMillisecond);

// An array of `count` nodes, each with an id and four more parameters.
DMArray *ArrayOf(int count) {
  StartBenchEngine(2);
  DMDatabase *db = DataManager::CreateDatabase("lookup");
  DMArray *array = DataManager::CreateArray(db, "A");
  for (int i = 0; i < count; ++i) {
    DMNode *node = DataManager::CreateNode(array, ("entry" + std::to_string(i)).c_str());
    for (const char *name : {"name", "score", "level", "time"}) DataManager::SetParameter(node, name, "1");
  }
  return array;
}

// Looks up `ids` in turn, over and over. The ids are strings a game holds
// (in the cache, as a literal or a name it just built); the loop counter
// wraps without a division, whose cost would hide part of the lookup's.
void LookUp(benchmark::State &state, const DMArray *array, const std::vector<std::string> &ids) {
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(DataManager::FindNode(array, ids[i].c_str()));
    if (++i == ids.size()) i = 0;
  }
}

// A game's working set: 1000 ids spread evenly over the array, in a
// scattered order (at 100 nodes, each id ten times). At 100,000 nodes they
// touch 1000 different places of the index, which stay in the second-level
// cache from one round to the next.
void FindNodeIn(benchmark::State &state, int count) {
  DMArray *array = ArrayOf(count);
  std::vector<std::string> ids;
  for (int i = 0; i < 1000; ++i) ids.push_back("entry" + std::to_string(int64_t(i) * 7919 % count));
  LookUp(state, array, ids);
  DataManager::DestroyDatabase(array->database);
}
void FindNode100k(benchmark::State &state) { FindNodeIn(state, 100000); }
void FindNode100(benchmark::State &state) { FindNodeIn(state, 100); }
BENCHMARK(FindNode100k)->Name("data_find_node_100k");
BENCHMARK(FindNode100)->Name("data_find_node_100k/baseline");

// Every id once per round in a shuffled order: at 100,000 nodes almost every
// lookup goes to main memory, so this is the cost of a cold lookup rather
// than of the index's work.
void FindEveryNodeIn(benchmark::State &state, int count) {
  DMArray *array = ArrayOf(count);
  std::vector<std::string> ids;
  for (int i = 0; i < count; ++i) ids.push_back("entry" + std::to_string(i));
  std::shuffle(ids.begin(), ids.end(), std::mt19937(7919));
  LookUp(state, array, ids);
  DataManager::DestroyDatabase(array->database);
}
void FindEveryNode100k(benchmark::State &state) { FindEveryNodeIn(state, 100000); }
void FindEveryNode100(benchmark::State &state) { FindEveryNodeIn(state, 100); }
BENCHMARK(FindEveryNode100k)->Name("data_find_node_cold_100k");
BENCHMARK(FindEveryNode100)->Name("data_find_node_cold_100k/baseline");

void GetParameterIn(benchmark::State &state, int count) {
  DMArray *array = ArrayOf(count);
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(DataManager::GetParameter(DataManager::GetNode(array, i), "time"));
    if (++i == count) i = 0;
  }
  DataManager::DestroyDatabase(array->database);
}
void GetParameter100k(benchmark::State &state) { GetParameterIn(state, 100000); }
void GetParameter100(benchmark::State &state) { GetParameterIn(state, 100); }
BENCHMARK(GetParameter100k)->Name("data_get_parameter_100k");
BENCHMARK(GetParameter100)->Name("data_get_parameter_100k/baseline");

}  // namespace

// File system costs against what they are built on, measured in the same run:
// a file from a big archive against the same file loose on disk, archive
// lookups in a big against a small archive, and mem:// against memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "filesystem/file_system.h"
#include "filesystem/pak_writer.h"

namespace {

using namespace ZTFileSystem;

void WriteNative(const std::filesystem::path &path, const std::vector<uint8_t> &bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> Archive(int entries, size_t file_size) {
  std::vector<PakInput> inputs;
  inputs.reserve(size_t(entries));
  for (int i = 0; i < entries; ++i)
    inputs.push_back({"f" + std::to_string(i) + ".bin", std::string(file_size, char('a' + i % 26)), 0});
  return BuildPakBytes(inputs);
}

// res:// over a private folder holding the archives and the loose file.
void StartFileSystems() {
  static bool started = [] {
    StartBenchEngine(2);
    const auto root = std::filesystem::temp_directory_path() / "zt-bench-filesystem";
    std::filesystem::remove_all(root);
    WriteNative(root / "res/data.pak", Archive(10000, 4096));
    WriteNative(root / "res/small.pak", Archive(1000, 16));
    WriteNative(root / "res/big.pak", Archive(100000, 16));
    WriteNative(root / "res/loose/f5000.bin", std::vector<uint8_t>(4096, 'x'));
    ResetBaseDirectories();
    SetBaseDirectory(SCHEME_RES, root.generic_string() + "/res");
    CreateFileSystems();
    SetEngineInitialised(true);
    // Load every archive once: the benchmarks measure lookups, not loading.
    FileExists("res://data/f0.bin");
    FileExists("res://small/f0.bin");
    FileExists("res://big/f0.bin");
    return true;
  }();
  (void)started;
}

void OpenRead4k(benchmark::State &state, const char *path) {
  StartFileSystems();
  char buffer[4096];
  for (auto _ : state) {
    zt_file_t *file = OpenFile(path, "r");
    if (!file) {
      state.SkipWithError("open failed");
      break;
    }
    benchmark::DoNotOptimize(ReadFile(buffer, sizeof buffer, file));
    CloseFile(file);
  }
}
void PakOpenRead(benchmark::State &state) { OpenRead4k(state, "res://data/f5000.bin"); }
void LooseOpenRead(benchmark::State &state) { OpenRead4k(state, "res://loose/f5000.bin"); }
BENCHMARK(PakOpenRead)->Name("pak_open_read_4k");
BENCHMARK(LooseOpenRead)->Name("pak_open_read_4k/baseline");

void Lookup(benchmark::State &state, const char *archive, int entries) {
  StartFileSystems();
  std::vector<std::string> paths;
  for (int i = 0; i < 1000; ++i)
    paths.push_back(std::string("res://") + archive + "/F" + std::to_string((i * 7919) % entries) + ".BIN");
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(FileExists(paths[i++ % paths.size()].c_str()));
}
void LookupBig(benchmark::State &state) { Lookup(state, "big", 100000); }
void LookupSmall(benchmark::State &state) { Lookup(state, "small", 1000); }
BENCHMARK(LookupBig)->Name("pak_lookup_100000_entries");
BENCHMARK(LookupSmall)->Name("pak_lookup_100000_entries/baseline");  // the same lookups in 1,000 entries

constexpr size_t kTotal = 1 << 20;
constexpr size_t kChunk = 4096;

void MemWrite(benchmark::State &state) {
  StartFileSystems();
  std::vector<char> chunk(kChunk, 'm');
  for (auto _ : state) {
    zt_file_t *file = OpenFile("mem://bench.bin", "w");
    for (size_t done = 0; done < kTotal; done += kChunk) WriteFile(chunk.data(), kChunk, file);
    CloseFile(file);
  }
  state.SetBytesProcessed(int64_t(state.iterations() * kTotal));
}
void MemcpyWrite(benchmark::State &state) {
  std::vector<char> chunk(kChunk, 'm');
  // One destination for the whole run, emptied each time but keeping its
  // memory, as a memory file reopened for writing keeps its buffer; chunks
  // are appended, with no zero-filling the file does not do either.
  std::vector<char> destination;
  for (auto _ : state) {
    destination.clear();
    for (size_t done = 0; done < kTotal; done += kChunk)
      destination.insert(destination.end(), chunk.begin(), chunk.end());
    benchmark::DoNotOptimize(destination.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations() * kTotal));
}
BENCHMARK(MemWrite)->Name("mem_write_1m");
BENCHMARK(MemcpyWrite)->Name("mem_write_1m/baseline");

void MemRead(benchmark::State &state) {
  StartFileSystems();
  {
    std::vector<char> content(kTotal, 'r');
    zt_file_t *file = OpenFile("mem://read.bin", "w");
    WriteFile(content.data(), uint32_t(kTotal), file);
    CloseFile(file);
  }
  std::vector<char> chunk(kChunk);
  for (auto _ : state) {
    zt_file_t *file = OpenFile("mem://read.bin", "r");
    for (size_t done = 0; done < kTotal; done += kChunk) ReadFile(chunk.data(), kChunk, file);
    benchmark::DoNotOptimize(chunk.data());
    CloseFile(file);
  }
  state.SetBytesProcessed(int64_t(state.iterations() * kTotal));
}
void MemcpyRead(benchmark::State &state) {
  std::vector<char> content(kTotal, 'r'), chunk(kChunk);
  for (auto _ : state) {
    for (size_t done = 0; done < kTotal; done += kChunk) {
      memcpy(chunk.data(), content.data() + done, kChunk);
      benchmark::DoNotOptimize(chunk.data());
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations() * kTotal));
}
BENCHMARK(MemRead)->Name("mem_read_1m");
BENCHMARK(MemcpyRead)->Name("mem_read_1m/baseline");

}  // namespace

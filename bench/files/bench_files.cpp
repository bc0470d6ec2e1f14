// File layer throughput: LZSS decoding in MB/s of output on a 16 MB
// text-like content, and name lookups per second in an archive of 10,000
// entries.
#include "engine/files/bigfile.h"
#include "engine/files/lzss.h"
#include "tools/files/bigfile_writer.h"
#include "tools/files/lzss_encoder.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kContentSize = 16u << 20;

// Script-like text: a vocabulary of words with numbers and line ends.
const Bytes& TextContent() {
  static const Bytes content = [] {
    static const char* words[] = {"function ", "end\r\n", "local ", "if ", "then ", "GetCore():", "PlaySound(",
                                  "\"Warp_", "Scene", "Item", "Zone", "= ", "nil ", "return ", "-- ", "CurDecor",
                                  "\t", ", ", ") ", "SetCameraView("};
    std::mt19937 rng(2024);
    Bytes out;
    out.reserve(kContentSize + 32);
    while (out.size() < kContentSize) {
      const char* w = words[rng() % 20];
      out.insert(out.end(), w, w + std::strlen(w));
      if (rng() % 7 == 0) {
        std::string n = std::to_string(rng() % 1000);
        out.insert(out.end(), n.begin(), n.end());
      }
    }
    out.resize(kContentSize);
    return out;
  }();
  return content;
}

const Bytes& CodedContent() {
  static const Bytes coded = tools::LzssEncode(TextContent());
  return coded;
}

struct Memory {
  const Bytes* data;
  size_t pos = 0;
  static const uint8_t* OnBuffer(int32_t requested, int32_t* supplied, void* user) {
    auto* m = static_cast<Memory*>(user);
    size_t n = std::min<size_t>(static_cast<size_t>(requested), m->data->size() - m->pos);
    const uint8_t* p = m->data->data() + m->pos;
    m->pos += n;
    *supplied = static_cast<int32_t>(n);
    return p;
  }
  static void OnSeek(int32_t offset, void* user) { static_cast<Memory*>(user)->pos = static_cast<size_t>(offset); }
};

void BM_LzssDecode(benchmark::State& state) {
  const Bytes& coded = CodedContent();
  Bytes out(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    Memory m{&coded};
    CLzssStream codec;
    codec.Init(10000);
    codec.SetCallbacks(&Memory::OnBuffer, &Memory::OnSeek, 16384, &m);
    int32_t length = codec.Start(1);
    for (int32_t at = 0; at < length;) {
      int32_t n = std::min<int32_t>(static_cast<int32_t>(out.size()), length - at);
      if (codec.ReadData(out.data(), n) != 0) state.SkipWithError("decode failed");
      at += n;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kContentSize));
  state.counters["ratio"] = static_cast<double>(coded.size()) / static_cast<double>(kContentSize);
}
BENCHMARK(BM_LzssDecode)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);

class Scratch {
 public:
  Scratch() : dir_(std::filesystem::temp_directory_path() / ("bench_files_" + std::to_string(getpid()))) {
    std::filesystem::create_directories(dir_);
  }
  ~Scratch() { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& name, const Bytes& bytes) const {
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return (dir_ / name).string();
  }

 private:
  std::filesystem::path dir_;
};

// The same content read as a packed entry of an archive, file reads included.
void BM_PackedEntryRead(benchmark::State& state) {
  Scratch scratch;
  tools::BigFileWriter w;
  w.AddFile("Scp\\Big.scp", TextContent(), true);
  const std::string path = scratch.Write("big.bf", w.Build());
  CBigFile bf;
  bf.Init(CBigFile::kLibraryVersion);
  bf.OpenArchive(path.c_str());
  Bytes out(65536);
  for (auto _ : state) {
    int32_t h = 0, got = 0;
    bf.Open("scp\\big.scp", &h, CBigFile::kModeBinary);
    while (bf.Read(h, out.data(), static_cast<int32_t>(out.size()), &got) == 1 && got > 0) {
    }
    bf.Close(h);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kContentSize));
}
BENCHMARK(BM_PackedEntryRead)->Unit(benchmark::kMillisecond);

void BM_ArchiveLookup(benchmark::State& state) {
  Scratch scratch;
  tools::BigFileWriter w;
  std::vector<std::string> names;
  for (int i = 0; i < 10000; ++i) {
    std::string name = "Folder" + std::to_string(i % 100) + "\\Sub" + std::to_string(i % 7) + "\\File" +
                       std::to_string(i) + ".spr";
    names.push_back(name);
    w.AddFile(name, Bytes{static_cast<uint8_t>(i)}, false);
  }
  const std::string path = scratch.Write("many.bf", w.Build());
  CBigFile bf;
  bf.Init(CBigFile::kLibraryVersion);
  bf.OpenArchive(path.c_str());
  // Asked in upper case, as the file manager does.
  for (std::string& n : names) std::transform(n.begin(), n.end(), n.begin(), ::toupper);
  std::mt19937 rng(7);
  size_t i = 0;
  for (auto _ : state) {
    int32_t h = 0;
    if (bf.Open(names[(i++ * 7919) % names.size()].c_str(), &h, CBigFile::kModeBinary) != 1)
      state.SkipWithError("lookup failed");
    bf.Close(h);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ArchiveLookup);

}  // namespace

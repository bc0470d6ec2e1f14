// A stand-in for libFuzzer's main: feeds the target its seeds and the files
// named on the command line, then a bounded number of random and mutated
// inputs from a fixed seed, so a run is short and repeatable. The time
// limit counts from the start: the seeds always run, and the random inputs
// have what they leave of it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <chrono>
#include <random>
#include <vector>

#include "fuzz/seeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
void OrvexFuzzSeeds(FuzzSeeds& seeds) __attribute__((weak));

int main(int argc, char** argv) {
  long runs = 1000;
  double maxSeconds = 0;  // 0: no time limit
  FuzzSeeds corpus;
  if (OrvexFuzzSeeds) OrvexFuzzSeeds(corpus);
  const size_t seedCount = corpus.size();
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "-runs=", 6) == 0) {
      runs = std::strtol(argv[i] + 6, nullptr, 10);
      continue;
    }
    if (std::strncmp(argv[i], "-max_total_time=", 16) == 0) {
      maxSeconds = std::strtod(argv[i] + 16, nullptr);
      continue;
    }
    if (argv[i][0] == '-') continue;
    std::ifstream in(argv[i], std::ios::binary);
    corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const auto start = std::chrono::steady_clock::now();
  for (auto& input : corpus) LLVMFuzzerTestOneInput(input.data(), input.size());

  std::mt19937 rng(12345);
  std::vector<uint8_t> data;
  long run = 0;
  for (; run < runs; ++run) {
    if (maxSeconds > 0 && std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > maxSeconds)
      break;
    if (!corpus.empty() && rng() % 2) {
      data = corpus[rng() % corpus.size()];
      for (int m = 1 + rng() % 8; m > 0 && !data.empty(); --m) data[rng() % data.size()] = uint8_t(rng());
      if (rng() % 4 == 0) data.resize(rng() % (data.size() + 1));
    } else {
      data.resize(rng() % 4096);
      for (auto& b : data) b = uint8_t(rng() % 4 ? rng() % 8 : rng());
    }
    LLVMFuzzerTestOneInput(data.data(), data.size());
  }
  std::printf("fuzz driver: %zu seeds, %zu files, %ld random runs\n", seedCount, corpus.size() - seedCount, run);
  return 0;
}

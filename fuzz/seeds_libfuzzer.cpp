// Under libFuzzer: writes the target's seeds into its corpus folder (the
// first argument that names a folder) before the run reads it. With -fork,
// the jobs are started on folders of their own with the inputs the first
// process hands them (-seed_inputs): a job writes no seeds, so that it does
// not run them all again (nor stop at one that crashes).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/seeds.h"

void OrvexFuzzSeeds(FuzzSeeds& seeds) __attribute__((weak));

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  if (!OrvexFuzzSeeds) return 0;
  for (int i = 1; i < *argc; ++i)
    if (std::strncmp((*argv)[i], "-seed_inputs=", 13) == 0) return 0;
  for (int i = 1; i < *argc; ++i) {
    const char* arg = (*argv)[i];
    std::error_code ec;
    if (arg[0] == '-' || !std::filesystem::is_directory(arg, ec)) continue;
    FuzzSeeds seeds;
    OrvexFuzzSeeds(seeds);
    for (size_t n = 0; n < seeds.size(); ++n) {
      std::ofstream out(std::filesystem::path(arg) / ("seed-" + std::to_string(n)), std::ios::binary);
      out.write(reinterpret_cast<const char*>(seeds[n].data()), static_cast<std::streamsize>(seeds[n].size()));
    }
    break;
  }
  return 0;
}

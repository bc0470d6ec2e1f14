// orvex_bfpack: packs a folder tree into a ".bf" archive.
//   orvex_bfpack [-z] <archive.bf> <folder>
// Every file under the folder becomes an entry named by its path relative to
// the folder, with backslashes; -z LZSS-codes the entries.
#include "tools/files/bigfile_writer.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  bool packed = false;
  int arg = 1;
  if (arg < argc && std::strcmp(argv[arg], "-z") == 0) {
    packed = true;
    ++arg;
  }
  if (argc - arg != 2) {
    std::fprintf(stderr, "usage: %s [-z] <archive.bf> <folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path out = argv[arg], folder = argv[arg + 1];
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    std::fprintf(stderr, "%s: not a folder\n", folder.c_str());
    return 1;
  }
  tools::BigFileWriter writer;
  std::vector<std::string> skipped;
  std::string error;
  const bool walked = writer.AddFolder(folder, packed, skipped, error);
  for (const std::string& line : skipped) std::fprintf(stderr, "%s (skipped)\n", line.c_str());
  if (!walked) {
    std::fprintf(stderr, "%s: %s\n", folder.c_str(), error.c_str());
    return 1;
  }
  if (!writer.WriteTo(out.string())) {
    std::fprintf(stderr, "%s: cannot write\n", out.c_str());
    return 1;
  }
  std::printf("%s: %zu entries\n", out.c_str(), writer.FileCount());
  return 0;
}

// orvex_install: writes an install table.
//   orvex_install <out.ins> [-v major.minor.patch] [-a archive,location,flag]...
//                 [-f file,location,packed]...
// Archives are listed before files, each in the order given.
#include "tools/files/install_writer.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {
bool Split(const char* arg, std::string& name, unsigned& location, int& flag) {
  std::string s = arg;
  size_t b = s.rfind(','), a = b == std::string::npos ? b : s.rfind(',', b - 1);
  if (a == std::string::npos || b == std::string::npos) return false;
  name = s.substr(0, a);
  return std::sscanf(s.c_str() + a + 1, "%u,%d", &location, &flag) == 2 && !name.empty();
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <out.ins> [-v 1.0.0] [-a name,location,flag]... [-f name,location,packed]...\n",
                 argv[0]);
    return 2;
  }
  tools::InstallTable table;
  for (int i = 2; i < argc; ++i) {
    if (i + 1 >= argc) {
      std::fprintf(stderr, "%s: missing value\n", argv[i]);
      return 2;
    }
    const char* value = argv[++i];
    if (std::strcmp(argv[i - 1], "-v") == 0) {
      table.hasVersion = std::sscanf(value, "%d.%d.%d", &table.major, &table.minor, &table.patch) >= 1;
      continue;
    }
    std::string name;
    unsigned location = 0;
    int flag = 0;
    if (!Split(value, name, location, flag)) {
      std::fprintf(stderr, "%s: expected name,location,flag\n", value);
      return 2;
    }
    if (std::strcmp(argv[i - 1], "-a") == 0) {
      table.archives.push_back({name, location, flag});
    } else if (std::strcmp(argv[i - 1], "-f") == 0) {
      table.files.push_back({name, location, flag});
    } else {
      std::fprintf(stderr, "%s: unknown option\n", argv[i - 1]);
      return 2;
    }
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << tools::BuildInstallTable(table);
  return out ? 0 : 1;
}

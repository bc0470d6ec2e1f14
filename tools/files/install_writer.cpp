#include "tools/files/install_writer.h"

#include <cstdio>

namespace tools {

std::string BuildInstallTable(const InstallTable& table) {
  std::string out;
  char line[4200];
  if (table.hasVersion) {
    std::snprintf(line, sizeof line, "SetGameVersion(%d.%d.%d)\r\n", table.major, table.minor, table.patch);
    out += line;
  }
  for (const auto& a : table.archives) {
    std::snprintf(line, sizeof line, "AddBigFile(\"%s\",%u,%d)\r\n", a.name.c_str(), a.location, a.flag);
    out += line;
  }
  for (const auto& f : table.files) {
    std::snprintf(line, sizeof line, "AddFile(\"%s\",%u,%d)\r\n", f.name.c_str(), f.location, f.packed);
    out += line;
  }
  return out;
}

}  // namespace tools

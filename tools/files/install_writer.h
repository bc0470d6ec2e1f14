// Writer of install tables ("INS\Install.ins"): the game's version, the
// archives of each location and the file table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct InstallTable {
  struct Archive {
    std::string name;  // for example "loc_FR_med.bf"
    unsigned location = 0;  // 0 to 2
    int flag = 1;  // 1: in the installation's location folder; 0: on the location's own drive
  };
  struct File {
    std::string name;  // as the engine asks for it, for example "Scp\\Global.scp"
    unsigned location = 255;  // 0 to 2, 254 (patch archive) or 255 (loose)
    int packed = 0;  // 1 when the file is inside an archive
  };
  bool hasVersion = false;
  int major = 0, minor = 0, patch = 0;
  std::vector<Archive> archives;
  std::vector<File> files;
};

// The table's text with CR LF line ends, every line ended.
std::string BuildInstallTable(const InstallTable& table);

}  // namespace tools

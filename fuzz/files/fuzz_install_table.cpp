// The install table ("INS\Install.ins"): the game's version, the archives of
// each location and the file table, read by a fresh file manager each run.
#include <cstdint>
#include <string>

#include "engine/files/file_manager.h"
#include "fuzz/core_files.h"
#include "fuzz/seeds.h"
#include "tools/files/install_writer.h"

void OrvexFuzzSeeds(FuzzSeeds& seeds) {
  tools::InstallTable t;
  t.hasVersion = true;
  t.major = 1;
  t.minor = 2;
  t.patch = 3;
  t.archives = {{"loc_FR_med.bf", 0, 1}, {"cmn.bf", 2, 0}};
  t.files = {{"Scp\\Global.scp", 0, 1}, {"Db\\Scene.db", 254, 1}, {"Loose.txt", 255, 0}};
  AddSeed(seeds, tools::BuildInstallTable(t));
  // The second seed has no version and no archive list, so only the file table is left to read.
  t.hasVersion = false;
  t.archives.clear();
  AddSeed(seeds, tools::BuildInstallTable(t));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_core::StartCore(false);
  // The input overwrites the same file under the scratch folder each run, so every fresh file
  // manager reads this run's table and not a previous one.
  std::filesystem::create_directories(fuzz_core::Folder() / "table" / "CMN" / "CMN" / "INS");
  std::ofstream(fuzz_core::Folder() / "table" / "CMN" / "CMN" / "INS" / "Install.ins", std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  CFileManager files;
  files.SetRootFolder((fuzz_core::Folder() / "table").c_str());
  if (files.LoadFileTable("INS\\Install.ins")) {
    int32_t handle = 0;
    // Opens are tried only after the table loads: a file the seed lists, one with a different
    // letter case from the seed's "Loose.txt", and the table file itself.
    for (const char* name : {"Scp\\Global.scp", "loose.txt", "INS\\Install.ins"}) {
      if (files.Open(&handle, name, "rb")) files.Close(handle);
    }
  }
  return 0;
}

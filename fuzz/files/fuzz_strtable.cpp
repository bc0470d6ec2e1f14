// String tables read through the file manager from a loose file.
#include "engine/files/file_manager.h"
#include "engine/files/string_manager.h"
#include "fuzz/files/fuzz_common.h"

#include <string>

#include "fuzz/seeds.h"
#include "tools/files/strtable_writer.h"

// Tables made by our writer, taken whole (first byte even).
void OrvexFuzzSeeds(FuzzSeeds& seeds) {
  for (const auto& entries : {std::vector<tools::StringEntry>{{0, "Bonjour", "", 0}, {1, "Au revoir", "voice01.wav", 7}},
                              std::vector<tools::StringEntry>{{5, "Un", "", 0}, {2, "", "deux.wav", 1}, {5, "Cinq", "", 0}}}) {
    std::vector<uint8_t> table = tools::BuildStringTable(entries, 100);
    table.insert(table.begin(), 0);
    AddSeed(seeds, std::move(table));
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char kMagic[12] = {'S', 'T', 'R', 'v', '0', '2', '.', '0', '0', '.', '0', '0'};
  const bool withMagic = size > 0 && (data[0] & 1);
  // Half the runs get the magic in place of the first byte, so the records
  // and texts are reached.
  if (withMagic)
    fuzz_files::WriteScratch("CMN/CMN/T.BIN", kMagic, sizeof kMagic, data + 1, size - 1);
  else
    fuzz_files::WriteScratch("CMN/CMN/T.BIN", kMagic, 0, data, size);
  CFileManager files;
  files.SetRootFolder(fuzz_files::ScratchFolder().c_str());
  files.AddFile("T.BIN", CFileManager::kLooseLocation, 0);
  CStringManager strings(&files);
  if (strings.AddTable({"T.BIN", 0, 0x7FFFFFFF})) {
    std::string main, second;
    for (uint32_t n : {0u, 1u, 2u, 100u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
      strings.GetString(n);
      strings.GetStrings(n, main, second);
      strings.HasSecondText(n);
    }
  }
  return 0;
}

// Item records of scene files read one after another through the loader
// registry, from a loose file: known types with their own data, unknown
// types skipped by their announced size, texts of any length.
#include <cstring>
#include <string>

#include "engine/files/file_manager.h"
#include "engine/script/script_host.h"
#include "engine/world/item.h"
#include "fuzz/files/fuzz_common.h"
#include "fuzz/seeds.h"
#include "tools/level/level_writer.h"
#include "tests/support/script_test_host.h"

namespace {

// A type whose data is a fixed block of eight bytes.
bool FixedLoader(int32_t file, void** data) {
  auto* block = new uint8_t[8];
  if (GetScriptFileManager()->ReadFileData(file, block, 8) != 8) {
    delete[] block;
    return false;
  }
  *data = block;
  return true;
}
void FixedDestroyer(void* data, CScene*) { delete[] static_cast<uint8_t*>(data); }

// A type whose data is one length-prefixed text.
bool TextLoader(int32_t file, void** data) {
  auto* text = new std::string;
  GetScriptFileManager()->ReadFileString(file, *text);
  *data = text;
  return true;
}
void TextDestroyer(void* data, CScene*) { delete static_cast<std::string*>(data); }

}  // namespace

// Records written by the level tool's item writer: both known types, an
// unknown type skipped by its size, data shorter and longer than announced,
// and a size past the end of the file.
void OrvexFuzzSeeds(FuzzSeeds& seeds) {
  std::vector<uint8_t> text;
  level_tool::PutText(text, "Bonjour");
  const std::vector<uint8_t> fixed = {1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<uint8_t> file;
  const std::vector<level_tool::Item> items = {{"Lamp", "CFixed", fixed, {}},
                                               {"Sign", "CText", text, {}},
                                               {"Ghost", "CUnknown", {9, 9, 9, 9, 9}, {}},
                                               {"Long", "CFixed", {1, 2, 3, 4, 5, 6, 7, 8, 0, 0}, {}},
                                               {"Short", "CText", text, 6},
                                               {"", "CFixed", fixed, {}}};
  for (const level_tool::Item& item : items) level_tool::PutItem(file, item);
  AddSeed(seeds, file);
  level_tool::PutItem(file, {"Cut", "CText", text, 4000});
  AddSeed(seeds, std::move(file));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = [] {
    CItem::AddLoader("CFixed", FixedLoader, nullptr, FixedDestroyer, 8);
    CItem::AddLoader("CText", TextLoader, nullptr, TextDestroyer, 4);
    return true;
  }();
  (void)registered;
  fuzz_files::WriteScratch("CMN/CMN/ITEMS.BIN", "", 0, data, size);
  CFileManager files;
  files.SetRootFolder(fuzz_files::ScratchFolder().c_str());
  files.AddFile("ITEMS.BIN", CFileManager::kLooseLocation, 0);
  TestScriptHost().files = &files;
  int32_t file = 0;
  if (files.Open(&file, "ITEMS.BIN", "rb")) {
    for (int i = 0; i < 32; ++i) {
      CItemRecord record;
      if (CItem::Create(file, &record) && record.data) CItem::Destroyer(record.typeName.c_str(), record.data, nullptr);
    }
    files.Close(file);
  }
  TestScriptHost().files = nullptr;
  return 0;
}

// Item records of scene files read one after another through the loader
// registry, from a loose file: known types with their own data, unknown
// types skipped by their announced size, texts of any length.
#include <cstring>
#include <string>

#include "engine/files/file_manager.h"
#include "engine/script/script_host.h"
#include "engine/world/item.h"
#include "fuzz/files/fuzz_common.h"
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

// The readers of level files on any bytes: the whole level file, or one
// decor or scene record read where a level file has its first one (the
// bytes before it are skipped as the level and decor headers announce).
// Each build of this file fuzzes one reader: FUZZ_READER_LEVEL,
// FUZZ_READER_DECOR or FUZZ_READER_SCENE. The seeds are level files written
// by the level tool.
#include <cstring>
#include <string>

#include "engine/files/file_manager.h"
#include "engine/script/script_host.h"
#include "engine/world/decor.h"
#include "engine/world/item.h"
#include "engine/world/level.h"
#include "engine/world/record_reader.h"
#include "engine/world/scene.h"
#include "engine/world/scene_loader.h"
#include "fuzz/files/fuzz_common.h"
#include "tests/support/script_test_host.h"

namespace {

// Item data: a fixed block of eight bytes.
bool BlockLoader(int32_t file, void** data) {
  auto* block = new uint8_t[8];
  if (GetScriptFileManager()->ReadFileData(file, block, 8) != 8) {
    delete[] block;
    return false;
  }
  *data = block;
  return true;
}
void BlockDestroyer(void* data, CScene*) { delete[] static_cast<uint8_t*>(data); }

#if !defined(FUZZ_READER_LEVEL)
// Skips a header: a length-prefixed name and the count after it.
void SkipHeader(CRecordReader& reader) {
  std::string text;
  int32_t count = 0;
  reader.ReadText(text);
  reader.ReadInt32(count);
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = [] {
    for (const char* type : {"CWarpItem", "CZoneItem", "CSpwItem", "CBlockItem"})
      CItem::AddLoader(type, BlockLoader, nullptr, BlockDestroyer, 8);
    return true;
  }();
  (void)registered;
  fuzz_files::WriteScratch("CMN/CMN/LEVEL.LVL", "", 0, data, size);
  CFileManager files;
  files.SetRootFolder(fuzz_files::ScratchFolder().c_str());
  files.AddFile("LEVEL.LVL", CFileManager::kLooseLocation, 0);
  TestScriptHost().files = &files;
#if defined(FUZZ_READER_LEVEL)
  std::string name;
  CLevel* level = nullptr;
  if (CLevel::Create("LEVEL.LVL", name, level)) delete level;
#else
  int32_t file = 0;
  if (files.Open(&file, "LEVEL.LVL", "rb")) {
    CRecordReader reader(files, file);
    SkipHeader(reader);
    std::string name;
#if defined(FUZZ_READER_DECOR)
    CDecor* decor = nullptr;
    CDecor::Create(reader, name, decor, nullptr);
    delete decor;
#else
    SkipHeader(reader);
    CScene* scene = nullptr;
    CSceneLoader::Create(reader, name, scene, nullptr);
    delete scene;
#endif
  }
  files.Close(file);
#endif
  TestScriptHost().files = nullptr;
  return 0;
}

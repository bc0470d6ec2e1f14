// Save files read back from a profile folder: the listing, the selection of
// a save's thumbnail, the emptiness check and the full load, over any bytes.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/files/file_manager.h"
#include "engine/script/script_host.h"
#include "engine/script/script_manager.h"
#include "engine/world/save_manager.h"
#include "fuzz/files/fuzz_common.h"
#include "fuzz/seeds.h"
#include "platform/win32/path.h"
#include "tests/support/script_test_host.h"

namespace {

// One state for the whole run: entries set script variables in it. Arrays
// are saved and loaded by script functions that write and read nothing.
CScriptManager* Scripts() {
  static CScriptManager* scripts = [] {
    auto* manager = new CScriptManager;
    manager->Create(nullptr);
    manager->DoString("function SaveGlobalArray(f, n) end function LoadGlobalArray(f) end");
    return manager;
  }();
  return scripts;
}

}  // namespace

// Saves written by the save manager itself into a profile of its own: one
// of every variable kind and a thumbnail of the target's size, then one
// without variables.
void OrvexFuzzSeeds(FuzzSeeds& seeds) {
  TestScriptHost().manager = Scripts();
  Scripts()->DoString("Score = 12.5  Hero = 'Gaspard'  Door = 1  Bag = { 7, 9, 11 }");
  const std::filesystem::path folder = fuzz_files::ScratchFolder() / "Users" / "Seeds";
  std::filesystem::create_directories(folder);
  CFileManager files;
  files.SetRootFolder((fuzz_files::ScratchFolder() / "root").string().c_str());
  TestScriptHost().files = &files;
  for (bool variables : {true, false}) {
    CSaveManager saves;
    saves.SetThumbnailSize(20, 16, 12);
    if (variables) {
      saves.AddVariable("Score", CSaveManager::kEntryNumber);
      saves.AddVariable("Hero", CSaveManager::kEntryText);
      saves.AddVariable("Door", CSaveManager::kEntryFlag);
      saves.AddVariable("Bag", CSaveManager::kEntryArray);
    }
    saves.UpdateList("Seeds");
    const std::string path = saves.GetSlotPath(0, true);
    if (!saves.Save(0, variables ? "Chapitre 1" : "Vide", 0)) continue;
    std::ifstream in(win32::ResolvePath(path.c_str()), std::ios::binary);
    AddSeed(seeds, std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  std::filesystem::remove_all(folder);
  TestScriptHost().files = nullptr;
  TestScriptHost().manager = nullptr;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TestScriptHost().manager = Scripts();
  // The profile folder is the root's "..\Users\<profile>".
  fuzz_files::WriteScratch("Users/Fuzz/Save.001", "", 0, data, size);
  fuzz_files::WriteScratch("Users/Fuzz/Save.002", "SAV", 3, data, size);
  CFileManager files;
  files.SetRootFolder((fuzz_files::ScratchFolder() / "root").string().c_str());
  TestScriptHost().files = &files;
  CSaveManager saves;
  saves.SetThumbnailSize(20, 16, 12);
  saves.UpdateList("Fuzz");
  for (int32_t slot = 1; slot <= 2; ++slot) {
    saves.IsEmpty(slot);
    saves.SelectSave(slot);
    saves.Load(slot, 0);
  }
  TestScriptHost().files = nullptr;
  TestScriptHost().manager = nullptr;
  return 0;
}

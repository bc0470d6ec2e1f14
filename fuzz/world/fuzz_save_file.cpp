// Save files read back from a profile folder: the listing, the selection of
// a save's thumbnail, the emptiness check and the full load, over any bytes.
#include <cstring>
#include <string>

#include "engine/files/file_manager.h"
#include "engine/script/script_host.h"
#include "engine/script/script_manager.h"
#include "engine/world/save_manager.h"
#include "fuzz/files/fuzz_common.h"
#include "tests/support/script_test_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One state for the whole run: entries set script variables in it.
  static CScriptManager* scripts = [] {
    auto* manager = new CScriptManager;
    manager->Create(nullptr);
    return manager;
  }();
  TestScriptHost().manager = scripts;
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

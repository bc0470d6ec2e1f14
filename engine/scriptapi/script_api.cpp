#include "engine/scriptapi/script_api.h"

void InstallScriptApi() {
  // The families in their order of registration; the families that come
  // with the world, the panoramas and the interface items take their places
  // in this list as they are built.
  using Family = std::span<const ScriptFunctionEntry> (*)();
  static const Family kFamilies[] = {
      scriptapi::Functions3D,
      scriptapi::GameFunctions,      scriptapi::PanoramaFunctions, scriptapi::LevelFunctions,
      scriptapi::SoundFunctions,     scriptapi::MenuFunctions,     scriptapi::SpriteFunctions,
      scriptapi::ScreenFunctions,    scriptapi::DatabaseFunctions, scriptapi::SaveFunctions,
      scriptapi::ItemFunctions,      scriptapi::CommandFunctions,  scriptapi::InventoryFunctions,
      scriptapi::PrintFunctions,     scriptapi::BehaviourFunctions, scriptapi::MediaFunctions,
      scriptapi::LogicFunctions,
  };
  for (Family family : kFamilies) {
    const std::span<const ScriptFunctionEntry> entries = family();
    AddScriptFunctions(entries.data(), entries.size());
  }
}

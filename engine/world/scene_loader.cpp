/*
 * Builds one scene from a record reader. It reads the scene type, which gives a fixed-view scene
 * for type 2 and a panorama scene for any other type, then the name, script file and ambiance
 * volume, and creates the scene in the decor. It then reads each item record into the scene and,
 * for types other than 1, the first ambiance slot. Every failure logs a message and returns false,
 * and leaves the scene built so far in the out pointer for the caller.
 */
#include "engine/world/scene_loader.h"

#include <cmath>
#include <new>

#include "engine/base/log.h"
#include "engine/world/decor.h"
#include "engine/world/item.h"
#include "engine/world/record_reader.h"
#include "engine/world/scene.h"
#include "engine/world/world_host.h"

bool CSceneLoader::Create(CRecordReader& reader, std::string& name, CScene*& scene, CDecor* decor) {
  scene = nullptr;
  int32_t type = 0;
  if (!reader.ReadInt32(type)) {
    LogMessage("Erreur( CScene \\ Create ):Erreur type de scene !\n");
    return false;
  }
  if (type == 2)
    scene = new (std::nothrow) CFixedViewScene();
  else
    scene = new (std::nothrow) CPanoramaScene();
  if (!scene) {
    LogMessage("Erreur( CScene \\ Create ):Erreur allocation objet scene impossible !\n");
    return false;
  }
  scene->SetType(type);
  std::string script;
  reader.ReadText(name);
  reader.ReadText(script);
  if (reader.Failed()) {
    LogMessage(reader.TextTooLong() ? "Erreur( CScene \\ Create ):Erreur nom trop long !\n"
                                    : "Erreur( CScene \\ Create ):Erreur lecture nom de scene !\n");
    return false;
  }
  float volume = 0.0f;
  if (!reader.ReadFloat(volume)) {
    LogMessage("Erreur( CScene \\ Create ):Erreur lecture volume d'ambiance !\n");
    return false;
  }
  // A negative or NaN volume fails this test and becomes 0.
  if (!(volume >= 0.0f)) volume = 0.0f;
  if (!scene->Create(decor, name.c_str(), script.c_str(), volume)) {
    LogMessage("Erreur( CScene \\ Create ):Erreur création scéne !\n");
    return false;
  }
  uint32_t count = 0;
  if (!reader.ReadCount(count, kMinItemRecord)) {
    LogMessage("Erreur( CScene \\ Create ):Erreur nombre d'items %u invalide !\n", count);
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    GetWorldHost()->KeepAmbianceRunning(decor);
    CItemRecord* record = new (std::nothrow) CItemRecord();
    if (!record) {
      LogMessage("Erreur( CScene \\ Create ):Erreur allocation structre ITEM !\n");
      return false;
    }
    // A record that fails while the reader itself is still sound is skipped, and the loop goes on
    // with the next record. Only a reader failure ends the whole load.
    if (!CItem::Create(reader, record)) {
      delete record;
      // A cut record leaves nothing further to read.
      if (reader.Failed()) {
        LogMessage(reader.TextTooLong() ? "Erreur( CSceneLoader \\ Create ):Erreur nom d'item trop long !\n"
                                        : "Erreur( CSceneLoader \\ Create ):Erreur item tronque !\n");
        return false;
      }
      LogMessage("Erreur( CSceneLoader \\ Create ):Erreur lecture item !\n");
      continue;
    }
    // The record is deleted here when AddItem refuses it, because the scene owns a record only
    // once it has been added.
    if (!scene->AddItem(record)) {
      LogMessage("Erreur( CScene \\ Create ):Erreur ajout item -> scene !\n");
      delete record;
      return false;
    }
  }
  // A type 1 scene has no ambiance record after its items.
  if (type != 1 && !ReadAmbianceRecord(reader, scene->GetAmbiance(0))) {
    LogMessage("Erreur( CSceneLoader \\ ReadAmbiance ):Erreur lecture ambiance !\n");
    return false;
  }
  return true;
}

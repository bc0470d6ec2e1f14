// The scenes of the world model as the scene items ask for them: the type,
// script, panorama, camera and sprites of a scene, and the frames, sounds
// and sprite-state memory of its decor. The core installs one while it runs.
#pragma once

#include "engine/items/items_seams.h"

class CWorldItemSceneHost final : public CItemSceneHost {
 public:
  CScene* GetCurScene() override;
  int32_t GetSceneType(CScene* scene) override;
  int32_t GetSceneScriptHandle(CScene* scene) override;
  CSceneItem* GetPanoramaItem(CScene* scene) override;
  void SetPanoramaItem(CScene* scene, CSceneItem* item) override;
  CCamera* GetSceneCamera(CScene* scene) override;
  std::vector<CSpwItem*> GetSpwItems(CScene* scene) override;
  CSpwStateMemory* GetSpriteStates(CScene* scene) override;
  bool FindFrame(CScene* scene, const char* name, CFrame& frame) override;
  bool FindSceneItemFrame(CScene* scene, const char* name, CFrame& frame) override;
  std::string GetDecorDatabaseName(CScene* scene) override;
  CSoundManagerEx* GetDecorSoundManager(CScene* scene) override;
};

/*
 * Answers the items' questions about scenes from the world model. Each method follows the scene to
 * its decor or scene item and, when the scene or that part is missing, answers the neutral default
 * of the base host: 0, -1, null, false or an empty string.
 */
#include "engine/items/scene_host.h"

#include "engine/items/spw_item.h"
#include "engine/items/warp_item.h"
#include "engine/world/decor.h"
#include "engine/world/scene.h"
#include "engine/world/scene_items.h"
#include "engine/world/world_host.h"

// A current scene of another kind gives null.
CScene* CWorldItemSceneHost::GetCurScene() { return dynamic_cast<CScene*>(GetWorldHost()->GetCurScene()); }

int32_t CWorldItemSceneHost::GetSceneType(CScene* scene) { return scene ? scene->GetType() : 0; }

int32_t CWorldItemSceneHost::GetSceneScriptHandle(CScene* scene) { return scene ? scene->GetScriptHandle() : -1; }

CSceneItem* CWorldItemSceneHost::GetPanoramaItem(CScene* scene) {
  // A scene item that is not a CSceneItem also gives null.
  return scene ? dynamic_cast<CSceneItem*>(scene->GetSceneItem()) : nullptr;
}

void CWorldItemSceneHost::SetPanoramaItem(CScene* scene, CSceneItem* item) {
  if (scene) scene->SetSceneItem(item);
}

CCamera* CWorldItemSceneHost::GetSceneCamera(CScene* scene) { return scene ? scene->GetCamera() : nullptr; }

std::vector<CSpwItem*> CWorldItemSceneHost::GetSpwItems(CScene* scene) {
  std::vector<CSpwItem*> sprites;
  if (scene)
    for (CItem* item : scene->GetSpriteItems())
      if (auto* sprite = dynamic_cast<CSpwItem*>(item)) sprites.push_back(sprite);
  return sprites;
}

CSpwStateMemory* CWorldItemSceneHost::GetSpriteStates(CScene* scene) {
  CDecor* decor = scene ? scene->GetDecor() : nullptr;
  // The pointer leads into the decor, so it must not be kept past the decor's life.
  return decor ? &decor->GetSpwStates() : nullptr;
}

bool CWorldItemSceneHost::FindFrame(CScene* scene, const char* name, CFrame& frame) {
  CDecor* decor = scene ? scene->GetDecor() : nullptr;
  if (!decor || !name) return false;
  const auto [found, named] = decor->GetFrame(name);
  // The frame is left untouched when the name is not found.
  if (found) frame.Copy(named);
  return found;
}

bool CWorldItemSceneHost::FindSceneItemFrame(CScene* scene, const char* name, CFrame& frame) {
  // Only a scene item implementing IFixedViewSceneItem has a database to search; any other gives
  // false.
  auto* view = scene && name ? dynamic_cast<IFixedViewSceneItem*>(scene->GetSceneItem()) : nullptr;
  CFrame* node = view ? view->FindDatabaseFrame(name) : nullptr;
  if (!node) return false;
  // The pose alone: the database's frames go with their view.
  C3DVector position;
  CQuaternion rotation;
  node->GetPosition(position, CFrame::s_pRootFrame);
  node->GetRotation(rotation, CFrame::s_pRootFrame);
  // Copying the root and then setting rotation before position leaves the frame with the node's
  // root-space pose and nothing else from the node.
  frame.Copy(*CFrame::s_pRootFrame);
  frame.SetRotation(CFrame::s_pRootFrame, rotation);
  frame.SetPosition(CFrame::s_pRootFrame, position);
  return true;
}

std::string CWorldItemSceneHost::GetDecorDatabaseName(CScene* scene) {
  CDecor* decor = scene ? scene->GetDecor() : nullptr;
  return decor ? decor->GetDatabaseName() : std::string();
}

CSoundManagerEx* CWorldItemSceneHost::GetDecorSoundManager(CScene* scene) {
  CDecor* decor = scene ? scene->GetDecor() : nullptr;
  return decor ? decor->GetSoundManager() : nullptr;
}

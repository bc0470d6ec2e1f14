#include "engine/world/scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "engine/audio/sound_manager_ex.h"
#include "engine/base/log.h"
#include "engine/base/watch_snapshot.h"
#include "engine/math3d/camera.h"
#include "engine/script/script_manager.h"
#include "engine/world/decor.h"
#include "engine/world/interface.h"
#include "engine/world/panorama_view.h"
#include "engine/world/scene_items.h"
#include "engine/world/world_host.h"

namespace {

template <class T>
T* As(CItem* item) {
  return item ? dynamic_cast<T*>(item) : nullptr;
}

void EraseAll(std::vector<CItem*>& items, CItem* item) { items.erase(std::remove(items.begin(), items.end(), item), items.end()); }

void SendToRoot(const char* command, const char* argument) {
  if (CInterface* root = GetWorldHost()->GetRootInterface()) root->Command(command, argument);
}

bool IsWarp(const CItemRecord& record) { return record.typeName == "CWarpItem"; }

// The world position of a frame.
C3DVector WorldPosition(CFrame* frame) {
  C3DVector position;
  if (frame) frame->GetPosition(position, CFrame::s_pRootFrame);
  return position;
}

// The frame the base class answers: identity pose under the root frame.
CFrame& DefaultFrame() {
  static CFrame frame;
  return frame;
}

// A walk's collector of every item of a list, and the check that an item is
// still in it.
auto AllOf(const std::vector<CItem*>& list) {
  return [&list](auto add) {
    for (CItem* item : list) add(item);
  };
}
auto ListedIn(const std::vector<CItem*>& list) {
  return [&list](CItem* item) { return std::find(list.begin(), list.end(), item) != list.end(); };
}

}  // namespace

int32_t WarpNumber(const std::string& sceneName) {
  int32_t number = 0;
  if (std::sscanf(sceneName.c_str(), "Warp_%d", &number) != 1) return 0;
  return number;
}

std::string WarpFrameName(const std::string& sceneName) {
  char name[32];
  std::snprintf(name, sizeof name, "warp%03d", WarpNumber(sceneName));
  return name;
}

std::map<std::string, CScene::CachedItem>& CScene::ItemCache() {
  static std::map<std::string, CachedItem> cache;
  return cache;
}

CItem** CScene::CacheSlot(const CItemRecord& record, bool enter) {
  if (!m_itemsCached || IsWarp(record)) return nullptr;
  auto& cache = ItemCache();
  auto it = cache.find(CacheKey(record));
  if (it == cache.end()) {
    if (!enter) return nullptr;
    it = cache.emplace(CacheKey(record), CachedItem{{}, this}).first;
  }
  CachedItem& entry = it->second;
  if (entry.owner != this) return nullptr;
  // The records of one name share the key; each has the slot of its rank
  // among them.
  size_t rank = 0, count = 0;
  for (const CItemRecord* other : m_records) {
    if (other->name != record.name) continue;
    if (other == &record) rank = count;
    ++count;
  }
  if (entry.items.size() < count) entry.items.resize(count, nullptr);
  return &entry.items[rank];
}

bool CScene::IsCachedItem(const CItemRecord& record, const CItem* item) {
  CItem** slot = CacheSlot(record, false);
  return slot && item && *slot == item;
}

CScene::CScene() = default;

CScene::~CScene() { CScene::Destroy(); }

int32_t CScene::AmbianceSlot() {
  const int32_t slot = GetWorldHost()->GetAmbianceSet();
  return slot < 0 || slot >= kAmbianceSlots ? 0 : slot;
}

bool CScene::Create(CDecor* decor, const char* name, const char* scriptFile, float volume) {
  if (!BaseCreate(name, scriptFile, volume)) {
    LogMessage("Erreur( CScene \\ Create ):Erreur appel fonction de base !\n");
    return false;
  }
  m_lastScriptUpdate = -1;
  m_decor = decor;
  return true;
}

bool CScene::AddItem(CItemRecord* record) {
  if (!record) {
    LogMessage("Erreur( CScene \\ AddItem ):Pointeur d'item invalide !\n");
    return false;
  }
  m_records.push_back(record);
  return true;
}

void CScene::Activate() {
  const uint32_t activation = ++m_activation;
  m_lastScriptUpdate = -1;
  m_sounds = m_decor ? m_decor->GetSoundManager() : nullptr;
  if (!m_sounds) {
    LogMessage("Erreur( CScene \\ Activate ):Erreur pointeur de sound-manager invalide !\n");
    return;
  }
  m_sounds->SetScript(m_scriptHandle);
  m_soundNames.clear();
  // Building the items may reach a script (the root's progress commands, an
  // item's first state), which may leave the scene or unload its level: the
  // activation ends there.
  const CWatch<CScene> self(this);
  auto left = [&] { return !self || m_activation != activation; };
  CreateItems();
  if (left()) return;
  m_decor->DeleteKeptItems();

  // The sounds both scenes use stay loaded across the change.
  auto& decorNames = m_decor->GetSoundNames();
  for (auto it = decorNames.begin(); it != decorNames.end();) {
    if (m_soundNames.count(it->first)) {
      ++it;
      continue;
    }
    m_sounds->DestroySound(it->first.c_str());
    it = decorNames.erase(it);
  }
  for (const auto& entry : m_soundNames) decorNames.emplace(entry.first, entry.second);

  std::vector<std::string> keys;
  for (CItem* item : m_spriteItems)
    if (auto* sprite = As<ISpriteSceneItem>(item)) keys.push_back(sprite->GetStateKey());
  auto& states = m_decor->GetSpwStates();
  for (auto it = states.begin(); it != states.end();)
    it = std::find(keys.begin(), keys.end(), it->first) == keys.end() ? states.erase(it) : std::next(it);
  for (CItem* item : m_spriteItems)
    if (auto* sprite = As<ISpriteSceneItem>(item)) sprite->RestoreAnimState(*m_decor);

  m_decor->StartAmbiance();
  m_ambiances[AmbianceSlot()].Start(m_sounds);
  m_active = true;
  if (CScriptManager* scripts = GetWorldHost()->GetScriptManager()) {
    scripts->Notify("DefaultInitialize", "");
    // A scene left by the global entry is not entered.
    if (left()) return;
    scripts->InitializeScript(m_scriptHandle);
  }
}

bool CScene::CreateItems() {
  const std::string count = std::to_string(m_records.size());
  SendToRoot("SetProgressBarRange", count.c_str());
  CWorldHost* host = GetWorldHost();
  // Zones, sprites and 3D items stand in the scene item built before them.
  auto standIn = [this](CItem* item) {
    if (auto* user = As<ISceneItemUser>(item)) user->SetSceneItem(m_sceneItem);
  };
  // A panorama or fixed view built again (its name no longer ignored) is
  // the one the items listed after it and the scripts' sprite copies stand
  // in when they outlived the one deleted, as if they had been built with
  // it; an item that stands in a live one keeps it.
  bool viewBuilt = false;
  auto standInNew = [&](CItem* item) {
    auto* user = As<ISceneItemUser>(item);
    if (viewBuilt && user && !user->HasSceneItem()) standIn(item);
  };
  for (CItemRecord* record : m_records) {
    if (host->IsIgnoredItem(record->name.c_str())) {
      if (record->item) {
        CItem* item = record->item;
        EraseItem(item);
        if (!IsCachedItem(*record, item)) DeleteWorldItem(item);
        record->item = nullptr;
      }
    } else if (!record->item) {
      CItem* item = nullptr;
      // An absent key is entered with no item; a key another scene holds
      // leaves the record to build its own.
      if (CItem** slot = CacheSlot(*record, true)) {
        item = *slot;
        if (auto* character = As<I3DSceneItem>(item)) character->CreateSounds();
      } else if (record->creater) {
        item = record->creater(record->data, this);
      }
      record->item = item;
      ListsChanged();
      if (item) {
        switch (item->GetKind()) {
          case kItemSpw:
            standIn(item);
            m_spriteItems.push_back(item);
            break;
          case kItemView:
            m_views[record->name] = item;
            break;
          case kItemWarp:
          case kItemFixedView:
            m_sceneItem = item;
            viewBuilt = true;
            break;
          case kItemZone:
            standIn(item);
            m_otherItems.push_back(item);
            break;
          case kItem3D:
            standIn(item);
            m_3dItems.push_back(item);
            break;
          default:
            m_otherItems.push_back(item);
            break;
        }
      }
    } else {
      standInNew(record->item);
    }
    SendToRoot("UpdateProgressBar", "1");
  }
  for (CItem* item : m_spriteItems)
    if (!IsRecordItem(item)) standInNew(item);
  SendToRoot("CloseProgressBar", count.c_str());
  // A fixed view hidden or built again takes the cameras it holds with it:
  // the camera is looked up again.
  m_camera = nullptr;
  m_cameraKnown = false;
  return true;
}

void CScene::EraseItem(CItem* item) {
  ListsChanged();
  EraseAll(m_spriteItems, item);
  EraseAll(m_otherItems, item);
  EraseAll(m_3dItems, item);
  for (auto it = m_views.begin(); it != m_views.end();) it = it->second == item ? m_views.erase(it) : std::next(it);
  if (m_sceneItem == item) m_sceneItem = nullptr;
}

bool CScene::IsRecordItem(const CItem* item) const {
  return std::any_of(m_records.begin(), m_records.end(), [item](const CItemRecord* record) { return record->item == item; });
}

void CScene::LetRuntimeSpritesGo() {
  for (CItem* item : m_spriteItems)
    if (auto* sprite = IsRecordItem(item) ? nullptr : As<ISpriteSceneItem>(item)) sprite->LeaveScene();
}

void CScene::Deactivate() {
  ++m_activation;
  if (m_decor)
    for (CItem* item : m_spriteItems)
      if (auto* sprite = As<ISpriteSceneItem>(item)) sprite->SaveAnimState(*m_decor);
  m_ambiances[AmbianceSlot()].Stop(m_sounds);
  // The leave script may unload the level, the scene with it.
  CWatch<CScene> self(this);
  if (CScriptManager* scripts = GetWorldHost()->GetScriptManager()) scripts->UnInitializeScript(m_scriptHandle);
  if (!self) return;
  if (m_sounds) m_sounds->SetScript(0);
  DestroyItems(true);
  m_sounds = nullptr;
  m_cameraKnown = false;
  m_active = false;
}

bool CScene::DestroyItems(bool keep3DItems) {
  const bool keep = keep3DItems && !m_itemsCached;
  auto deleted = [&](const CItemRecord& record) {
    CItem* item = record.item;
    if (keep && std::find(m_3dItems.begin(), m_3dItems.end(), item) != m_3dItems.end()) return false;
    return item->GetKind() == kItemWarp || !IsCachedItem(record, item);
  };
  LetRuntimeSpritesGo();
  ListsChanged();
  for (CItemRecord* record : m_records) {
    CItem* item = record->item;
    if (!item) continue;
    // A cached panorama is built again at each activation.
    const bool gone = deleted(*record);
    record->item = nullptr;
    if (gone) DeleteWorldItem(item);
  }
  m_spriteItems.clear();
  if (keep && m_decor) m_decor->KeepItems(m_3dItems);
  m_3dItems.clear();
  m_views.clear();
  m_otherItems.clear();
  m_sceneItem = nullptr;
  GetWorldHost()->FlushSpriteCache();
  return true;
}

void CScene::SortSprites(CFrame* cameraFrame) {
  const C3DVector eye = WorldPosition(cameraFrame);
  auto distance = [&eye](CItem* item) {
    auto* sprite = As<ISpriteSceneItem>(item);
    const C3DVector p = WorldPosition(sprite ? sprite->GetSpriteFrame() : nullptr);
    const float dx = p.x - eye.x, dy = p.y - eye.y, dz = p.z - eye.z;
    return dx * dx + dy * dy + dz * dz;
  };
  std::stable_sort(m_spriteItems.begin(), m_spriteItems.end(),
                   [&](CItem* a, CItem* b) { return distance(a) < distance(b); });
}

template <class Collect, class Listed, class Step>
bool CScene::WalkItems(Collect&& collect, Listed&& listed, Step&& step) {
  CWatchSnapshot<CItem> items;
  collect([&items](CItem* item) { items.Add(item); });
  CWatch<CScene> self(this);
  const uint32_t activation = m_activation, generation = m_listGeneration;
  for (const CWatch<CItem>& entry : items) {
    if (!self || m_activation != activation) return false;
    CItem* item = entry;
    if (item && (m_listGeneration == generation || listed(item))) step(item);
  }
  return self && m_activation == activation;
}

void CScene::Update(int32_t ms) {
  CWorldHost* host = GetWorldHost();
  SortSprites(&GetPanoramaView().camera.m_frame);
  if (host->IsFlareVisible()) host->UpdateFlares(ms);
  // Every item's update may run a script (a notification) that ends the
  // scene, deletes it with its level, or destroys or adds items.
  CWatch<CScene> self(this);
  auto update = [ms](CItem* item) { item->Update(ms); };
  auto records = [this](bool warps) {
    return [this, warps](auto add) {
      for (CItemRecord* record : m_records) {
        if (!record->item) continue;
        const int32_t kind = record->item->GetKind();
        if (warps ? kind == kItemWarp : kind != kItemSpw && kind != kItemWarp && kind != kItem3D) add(record->item);
      }
    };
  };
  auto heldByRecord = [this](CItem* item) { return IsRecordItem(item); };
  auto sprites = [this](bool flat) {
    return [this, flat](auto add) {
      for (CItem* item : m_spriteItems) {
        auto* sprite = As<ISpriteSceneItem>(item);
        if ((sprite && sprite->IsFlat()) == flat) add(item);
      }
    };
  };
  const bool walked = WalkItems(records(true), heldByRecord, update) &&
                      WalkItems(AllOf(m_3dItems), ListedIn(m_3dItems), update) &&
                      WalkItems(sprites(false), ListedIn(m_spriteItems), update) &&
                      WalkItems(records(false), heldByRecord, update) &&
                      WalkItems(sprites(true), ListedIn(m_spriteItems), update);
  if (!self) return;
  if (walked && m_scriptManager && m_scriptHandle != -1) {
    const int32_t elapsed = m_lastScriptUpdate == -1 ? 0 : ms - m_lastScriptUpdate;
    m_scriptManager->ScriptUpdate(m_scriptHandle, static_cast<uint32_t>(elapsed));
    if (!self) return;
    m_lastScriptUpdate = ms;
  }
  host->ShiftHoverNames();
  m_ambiances[AmbianceSlot()].Update(m_sounds, static_cast<uint32_t>(ms));
}

void CScene::DrawBase() {
  if (GetWorldHost()->TakeIgnoredItemsChanged()) CreateItems();
}

void CScene::Draw() { DrawBase(); }

void CScene::Refresh() {
  for (CItemRecord* record : m_records) {
    if (record->item)
      record->item->Refresh();
    else
      LogMessage("Erreur( CScene \\ Refresh ):Erreur pointeur de warp invalide !\n");
  }
}

void CScene::DeleteRecordItem(CItemRecord& record) {
  if (!record.item) return;
  record.item->Release();
  DeleteWorldItem(record.item);
  record.item = nullptr;
}

void CScene::Destroy() {
  FlushCachedItems();
  if (m_scriptManager && m_scriptHandle != -1) {
    m_scriptManager->DestroyScript(m_scriptHandle);
    m_scriptManager = nullptr;
  }
  // Run-time sprite items outlive the scene.
  LetRuntimeSpritesGo();
  ListsChanged();
  m_spriteItems.clear();
  m_otherItems.clear();
  m_3dItems.clear();
  for (CItemRecord* record : m_records) {
    DeleteRecordItem(*record);
    if (record->data) CItem::Destroyer(record->typeName.c_str(), record->data, this);
    delete record;
  }
  m_records.clear();
  m_views.clear();
  m_sceneItem = nullptr;
}

void CScene::CacheItems() {
  if (m_itemsCached) return;
  m_itemsCached = true;
  CWorldHost* host = GetWorldHost();
  for (CItemRecord* record : m_records) {
    if (host->IsIgnoredItem(record->name.c_str()) || IsWarp(*record)) continue;
    // A key another scene of the same name holds stays its own.
    CItem** slot = CacheSlot(*record, true);
    if (!slot || *slot) continue;
    // A live item of an active scene becomes the cached one rather than
    // building a second copy beside it.
    if (record->item) {
      *slot = record->item;
      continue;
    }
    // One built here is the cache's: it is shown, and handed the scene item,
    // only when an activation takes it. A panorama or fixed view registers
    // itself as the scene's as it is built: the scene goes on showing what it
    // showed.
    const CWatch<CItem> shown(m_sceneItem);
    CItem* item = record->creater ? record->creater(record->data, this) : nullptr;
    m_sceneItem = shown;
    if (auto* user = As<ISceneItemUser>(item)) user->SetSceneItem(nullptr);
    // Loads hold what the sounds tell scripts, but a script reached while
    // the item was made (FlushScene) would have taken the slot away: it is
    // looked up again, and an item the cache no longer wants goes.
    slot = CacheSlot(*record, true);
    if (slot && !*slot)
      *slot = item;
    else
      DeleteWorldItem(item);
  }
}

void CScene::FlushCachedItems() {
  if (!m_itemsCached) return;
  // A record hidden since it was cached left its item to the cache: the
  // cache deletes it too.
  std::vector<CItem*> gone;
  for (CItemRecord* record : m_records) {
    CItem** slot = CacheSlot(*record, false);
    if (!slot) continue;
    CItem* item = std::exchange(*slot, nullptr);
    // While the scene is active its records still hold the cached items:
    // each returns to its record, which deletes it at the deactivation.
    if (item && record->item != item) gone.push_back(item);
  }
  for (CItemRecord* record : m_records) {
    auto it = ItemCache().find(CacheKey(*record));
    if (!IsWarp(*record) && it != ItemCache().end() && it->second.owner == this) ItemCache().erase(it);
  }
  m_itemsCached = false;
  for (CItem* item : gone) DeleteWorldItem(item);
}

bool CScene::AddSpriteItem(CItem* item) {
  if (item && item->GetKind() == kItemSpw) m_spriteItems.push_back(item);
  ListsChanged();
  return true;
}

bool CScene::RemoveSpriteItem(CItem* item) {
  if (item && item->GetKind() == kItemSpw) EraseAll(m_spriteItems, item);
  ListsChanged();
  return true;
}

CItem* CScene::FindItem(const char* name) {
  if (!name) return nullptr;
  for (const std::vector<CItem*>* list : {&m_3dItems, &m_spriteItems})
    for (CItem* item : *list)
      if (item->GetName() == name) return item;
  if (m_sceneItem && m_sceneItem->GetName() == name) return m_sceneItem;
  for (CItem* item : m_otherItems)
    if (item->GetName() == name) return item;
  return nullptr;
}

CCamera* CScene::GetCamera() {
  // A camera known but cleared went with the item or decor that held it.
  if (m_cameraKnown && m_camera) return m_camera;
  m_camera = nullptr;
  if (m_type == 2 && m_sceneItem) {
    if (auto* fixed = As<IFixedViewSceneItem>(m_sceneItem)) {
      m_camera = fixed->FindCamera(m_name);
      if (!m_camera && m_decor) m_camera = fixed->FindCamera(m_decor->GetDatabaseName() + m_name);
    }
  }
  if (!m_camera && m_decor) m_camera = m_decor->FindCamera(m_name);
  bool fallback = false;
  if (!m_camera) {
    m_camera = &GetPanoramaView().camera;
    fallback = true;
  }
  m_cameraKnown = !(fallback && m_type == 2);
  return m_camera;
}

CFrame* CScene::GetCameraFrame() { return &DefaultFrame(); }

const void* CScene::FindSpritePoint(const char* entity, const char* point) {
  if (!entity) return nullptr;
  for (CItem* item : m_spriteItems) {
    auto* sprite = As<ISpriteSceneItem>(item);
    if (sprite && sprite->GetStateKey() == entity) return sprite->FindPoint(point);
  }
  return nullptr;
}

namespace {
ISpriteSceneItem* FindSprite(const std::vector<CItem*>& sprites, const char* name) {
  if (!name) return nullptr;
  for (CItem* item : sprites)
    if (item->GetName() == name) return As<ISpriteSceneItem>(item);
  return nullptr;
}
}  // namespace

bool CScene::PlayAnimSprite(const char* sprite, const char* animation, int32_t value) {
  if (ISpriteSceneItem* item = FindSprite(m_spriteItems, sprite)) {
    item->PlayAnim(animation, value, true);
    return true;
  }
  LogMessage("Erreur( CScene \\ PlayAnimSprite ):Erreur Animation introuvable (%.200s %.200s) !\n", sprite ? sprite : "",
             animation ? animation : "");
  return false;
}

bool CScene::PlayAnimSpriteNoTimeReset(const char* sprite, const char* animation, int32_t value) {
  if (ISpriteSceneItem* item = FindSprite(m_spriteItems, sprite)) {
    item->PlayAnimNoTimeReset(animation, value, true);
    return true;
  }
  LogMessage("Erreur( CScene \\ PlayAnimSpriteNoTimeReset ):Erreur Animation introuvable (%.200s %.200s) !\n",
             sprite ? sprite : "", animation ? animation : "");
  return false;
}

int32_t CScene::StopAnimSprite(const char* sprite) {
  if (ISpriteSceneItem* item = FindSprite(m_spriteItems, sprite)) return item->StopAnim();
  LogMessage("Erreur( CScene \\ StopAnimSprite ):Erreur Animation introuvable !\n");
  return -1;
}

bool CScene::PauseAnimSprite(const char* sprite, bool paused) {
  if (ISpriteSceneItem* item = FindSprite(m_spriteItems, sprite)) {
    item->SetPaused(paused);
    return true;
  }
  LogMessage("Erreur( CScene \\ PauseAnimSprite ):Erreur Animation introuvable !\n");
  return false;
}

void CScene::UpdateAmbiance() {
  const uint32_t time = static_cast<uint32_t>(GetWorldHost()->GetClockMs());
  if (!m_sounds) return;
  // The sounds' scripts may leave the scene (it lets go of the manager) or
  // unload its level.
  const CWatch<CScene> self(this);
  m_sounds->Update(time);
  if (self) m_ambiances[AmbianceSlot()].Update(m_sounds, time);
}

void CScene::SwitchAmbiance(int32_t oldSlot, int32_t newSlot) {
  if (oldSlot >= 0 && oldSlot < kAmbianceSlots) m_ambiances[oldSlot].Stop(m_sounds);
  if (newSlot >= 0 && newSlot < kAmbianceSlots) m_ambiances[newSlot].Start(m_sounds);
}

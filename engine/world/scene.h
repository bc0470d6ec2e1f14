// CScene: one place of a decor where the player stands (a panorama or a
// fixed view) with the items of that place, a script of its own and its
// ambient sounds. A scene keeps the item records of its file for its whole
// life and builds the live items from them only while it is active.
//
// CPanoramaScene draws a cube panorama and answers the view operations from
// the panorama camera; CFixedViewScene draws its fixed view through a camera
// of its own and keeps the base answers to the view operations.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/audio/ambiance.h"
#include "engine/base/frame.h"
#include "engine/base/watch.h"
#include "engine/base/quaternion.h"
#include "engine/base/vector.h"
#include "engine/world/item.h"
#include "engine/world/screen.h"

class CCamera;
class CDecor;
class CSoundManagerEx;

class CScene : public CScreen {
 public:
  static constexpr int32_t kAmbianceSlots = 5;

  CScene();
  ~CScene() override;

  void Destroy() override;
  void Update(int32_t ms) override;
  void Draw() override;
  void Refresh() override;
  bool PlayAnimSpriteNoTimeReset(const char* sprite, const char* animation, int32_t value) override;
  bool PlayAnimSprite(const char* sprite, const char* animation, int32_t value) override;
  int32_t StopAnimSprite(const char* sprite) override;
  bool PauseAnimSprite(const char* sprite, bool paused) override;

  virtual bool Create(CDecor* decor, const char* name, const char* scriptFile, float volume);
  virtual void Activate();
  virtual void Deactivate();
  virtual bool SetView(const char* /*view*/, bool /*smooth*/) { return true; }
  virtual CFrame* GetCameraFrame();
  virtual bool IsSmoothViewDone() { return true; }
  virtual void StopSmoothView() {}
  virtual void SetCameraView(const CQuaternion& /*rotation*/, const C3DVector& /*position*/, float /*fov*/) {}
  virtual void GetCameraPosition(C3DVector& /*position*/) {}
  virtual float GetCameraFOV() { return 0.0f; }
  virtual void GetCameraRotation(CQuaternion& /*rotation*/) {}
  virtual void GetCameraView(CQuaternion& /*rotation*/, C3DVector& /*position*/, float& /*fov*/) {}
  virtual int32_t AngleToView(const char* /*view*/, bool /*vertical*/) { return 0; }
  // The animation that the core's scene-change sequence plays before it
  // leaves the scene, and whether it is over. A scene of its own plays
  // none: the sequence goes on at once.
  virtual bool PlayAnimation(const char* /*name*/, bool /*flag*/) { return false; }
  virtual bool IsAnimationDone() { return true; }

  // Takes the record (owned from now on); false for a null record.
  bool AddItem(CItemRecord* record);
  bool CreateItems();
  bool DestroyItems(bool keep3DItems);
  bool AddSpriteItem(CItem* item);
  bool RemoveSpriteItem(CItem* item);
  void CacheItems();
  void FlushCachedItems();
  CItem* FindItem(const char* name);
  CCamera* GetCamera();
  const void* FindSpritePoint(const char* entity, const char* point);
  void UpdateAmbiance();
  void SwitchAmbiance(int32_t oldSlot, int32_t newSlot);

  void SetType(int32_t type) { m_type = type; }
  int32_t GetType() const { return m_type; }
  CDecor* GetDecor() const { return m_decor; }
  bool IsActive() const { return m_active; }
  bool IsCached() const { return m_itemsCached; }
  CItem* GetSceneItem() const { return m_sceneItem.Get(); }
  // The panorama or fixed view that the scene draws; its creating callback
  // registers it, and takes it back when its creation fails.
  void SetSceneItem(CItem* item) { m_sceneItem = item; }
  CSoundManagerEx* GetSceneSoundManager() const { return m_sounds; }
  CAmbiance& GetAmbiance(int32_t slot) { return m_ambiances[slot]; }
  const std::vector<CItemRecord*>& GetItemRecords() const { return m_records; }
  const std::vector<CItem*>& GetSpriteItems() const { return m_spriteItems; }
  const std::vector<CItem*>& GetOtherItems() const { return m_otherItems; }
  const std::vector<CItem*>& Get3DItems() const { return m_3dItems; }
  const std::map<std::string, CItem*>& GetViews() const { return m_views; }
  // The sound entities of the scene's items enter their sound names here.
  std::map<std::string, std::string>& GetSoundNames() { return m_soundNames; }

  // The process-wide cache of scene items kept across activations. An entry
  // belongs to the scene that cached it: another scene of the same name
  // (the same level loaded again, another level) builds its own items. Its
  // key is shared by the records of one name in that scene: each of them has
  // a slot of its own, in record order, so no two records hold one item.
  struct CachedItem {
    std::vector<CItem*> items;
    const CScene* owner = nullptr;
  };
  static std::map<std::string, CachedItem>& ItemCache();

 protected:
  // The rebuild of the items that the core asks for when its ignored items
  // changed; every class runs it first in its Draw.
  void DrawBase();
  // Sorts the sprite items nearest first from a camera frame's position.
  void SortSprites(CFrame* cameraFrame);
  // A walk that calls into items, whose code may run scripts that end the
  // scene, delete the scene, or destroy or add items: `collect` hands the
  // entries to a snapshot of watches first; each entry is then stepped only
  // while the scene lives in the same activation, the entry lives and
  // `listed` still finds it in the live list (asked only once a list
  // changed). Entries added during the walk wait for the next one. False
  // when the scene went or left this activation: the caller reads nothing
  // more of it.
  template <class Collect, class Listed, class Step>
  bool WalkItems(Collect&& collect, Listed&& listed, Step&& step);
  // Every list change (an item in or out of a list or a record) counts
  // here, so a walk checks membership only after one.
  void ListsChanged() { ++m_listGeneration; }
  // The slot of the core's ambiance index, clamped to the five slots.
  static int32_t AmbianceSlot();
  // Removes every occurrence of the item from the lists, the views and the
  // scene item.
  void EraseItem(CItem* item);
  // The sprites of the list that no record holds (scripts' copies) stay
  // alive after the scene drops its items: they leave the scene.
  void LetRuntimeSpritesGo();
  // Whether one of the records holds the item.
  bool IsRecordItem(const CItem* item) const;
  void DeleteRecordItem(CItemRecord& record);
  std::string CacheKey(const CItemRecord& record) const { return record.name + m_name; }
  // The record's slot in the cache while this scene is cached and holds the
  // record's key (a warp never has one); `enter` enters an absent key, with
  // empty slots. Null when another scene holds the key.
  CItem** CacheSlot(const CItemRecord& record, bool enter);
  // Whether the record's item belongs to the cache rather than the record:
  // it is the one in the record's slot.
  bool IsCachedItem(const CItemRecord& record, const CItem* item);

  std::vector<CItemRecord*> m_records;
  // The lists and the views hold items that the records, the item cache or
  // (run-time sprites) the core own. Every path that deletes one while it
  // is listed takes it out first: a hidden record's item (EraseItem), a
  // destroyed sprite copy (RemoveSpriteItem, which the core asks of every
  // scene of its loaded levels: a scene leaves, and its leave script runs,
  // while its level is still loaded), all of them at a deactivation
  // (DestroyItems). They are emptied whenever the scene drops its items.
  std::vector<CItem*> m_spriteItems;
  std::vector<CItem*> m_otherItems;
  std::map<std::string, CItem*> m_views;
  std::vector<CItem*> m_3dItems;
  std::map<std::string, std::string> m_soundNames;
  int32_t m_type = 0;
  // The decor that owns the scene and deletes it before it goes.
  CDecor* m_decor = nullptr;
  // Built by a record or taken from the cache; cleared when deleted.
  CWatch<CItem> m_sceneItem;
  // In the fixed view, the decor or the panorama view; cleared when its
  // holder goes, and then looked up again.
  CWatch<CCamera> m_camera;
  bool m_cameraKnown = false;
  int32_t m_lastScriptUpdate = -1;
  bool m_active = false;
  // Counts activations and deactivations: a walk begun in one stops when
  // the scene leaves it.
  uint32_t m_activation = 0;
  uint32_t m_listGeneration = 0;
  CAmbiance m_ambiances[kAmbianceSlots];
  bool m_itemsCached = false;
  // The decor's sound manager while the scene is active; not owned.
  CSoundManagerEx* m_sounds = nullptr;
};

class CPanoramaScene : public CScene {
 public:
  void Draw() override;
  bool SetView(const char* view, bool smooth) override;
  CFrame* GetCameraFrame() override;
  bool IsSmoothViewDone() override;
  void StopSmoothView() override;
  void SetCameraView(const CQuaternion& rotation, const C3DVector& position, float fov) override;
  void GetCameraPosition(C3DVector& position) override;
  float GetCameraFOV() override;
  void GetCameraRotation(CQuaternion& rotation) override;
  void GetCameraView(CQuaternion& rotation, C3DVector& position, float& fov) override;
  int32_t AngleToView(const char* view, bool vertical) override;
};

class CFixedViewScene : public CScene {
 public:
  void Draw() override;
  CFrame* GetCameraFrame() override;
};

// The number n of a scene named "Warp_n"; 0 for any other name.
int32_t WarpNumber(const std::string& sceneName);
// "warp%03d" of that number.
std::string WarpFrameName(const std::string& sceneName);

// Zones: invisible clickable quadrilaterals of a scene. Over a panorama the
// corners are points of the cube's space and the line of sight through the
// mouse is tested against them; over a fixed view the corners are screen
// pixels. A hovered zone sets the cursor and tells the scene's script; a
// click goes to the script and, by its answer and the scene's type, queues
// a jump or runs the global DefaultZoneClicNotify.
#pragma once

#include <cstdint>
#include <string>

#include "engine/items/warp_item.h"
#include "engine/base/watch.h"
#include "engine/world/item.h"
#include "engine/world/scene_items.h"

class CScene;

class CZoneItem : public CItem, public ISceneItemUser {
 public:
  // The loaded scene-file record; the zone points into it.
  struct Record {
    std::string name;
    float corners[4][3] = {};
    std::string level, decor, scene;
    uint8_t extra = 0;
    std::string extra1, extra2;
  };

  CZoneItem();
  ~CZoneItem() override;

  static bool RegisterLoader();
  static bool Loader(int32_t file, void** data);
  static CItem* Creater(void* data, CScene* scene);
  static void Destroyer(void* data, CScene* scene);

  bool Create(const char* name, const float (*corners)[3], const std::string* level, const std::string* decor,
              const std::string* scene, const uint8_t* extra, const std::string* extra1, const std::string* extra2);
  void Release() override;
  void OnPaint() override;
  int32_t Update(int32_t ms) override;
  virtual bool HitTest(int32_t x, int32_t y);
  bool HitTestExact(int32_t x, int32_t y);

  // False for null (the old one is kept).
  bool SetSceneItem(CSceneItem* item);
  // The scene's hand-over: its panorama or fixed view, as above.
  void SetSceneItem(CItem* item) override { SetSceneItem(dynamic_cast<CSceneItem*>(item)); }
  bool HasSceneItem() const override { return m_sceneItem; }
  CSceneItem* GetSceneItem() const { return m_sceneItem; }
  void SetScene(CScene* scene);
  std::string GetKey() const { return "ZCN" + m_name; }

  static void EnableZones(bool on) { s_enabled = on; }
  static bool AreZonesEnabled() { return s_enabled; }
  static void SetTargetCursorMode(int32_t flag) { s_targetCursor = flag == 0; }
  // Hovered zones show the target cursor even when their decor is "unknow".
  static bool IsTargetCursorShown() { return s_targetCursor; }

 private:
  void ClickRoad();

  const float (*m_corners)[3] = nullptr;
  // Null once the panorama or fixed view is deleted: the zone is then never
  // hit until it is handed the next one.
  CWatch<CSceneItem> m_sceneItem;
  const std::string* m_level = nullptr;
  const std::string* m_decor = nullptr;
  const std::string* m_sceneTarget = nullptr;
  const uint8_t* m_extra = nullptr;
  const std::string* m_extra1 = nullptr;
  const std::string* m_extra2 = nullptr;
  // The scene that built the zone; its records or its item cache own the
  // zone. Watched all the same: a zone held elsewhere reads null.
  CWatch<CScene> m_scene;
  // A corner that is no number: the zone is never hit.
  bool m_unusable = false;

  static bool s_enabled;
  static bool s_targetCursor;
};

// The leave notification of the item a hover name names ("SPW" sprites,
// otherwise zones), through the script of the handle; the hover name is
// then forgotten.
void NotifyHoverLeft(int32_t handle, const std::string& hoverName);

// A named viewpoint of a panorama scene: an orientation, a position and a
// field of view read from the scene file. Never drawn, never hit; the scene
// turns the panorama camera to it when a view is selected.
#pragma once

#include <cstdint>
#include <string>

#include "engine/base/quaternion.h"
#include "engine/base/vector.h"
#include "engine/scene3d/records.h"
#include "engine/world/item.h"
#include "engine/world/scene_items.h"

class CViewItem : public CItem, public IViewSceneItem {
 public:
  struct Record {
    std::string name;
    CQuaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
    C3DVector position{0.0f, 0.0f, 0.0f};
    float fieldOfView = 0.0f;
  };

  CViewItem() : CItem(kItemView) {}
  ~CViewItem() override = default;

  static bool RegisterLoader();
  static bool Loader(int32_t file, void** data);
  static CItem* Creater(void* data, CScene* scene);
  static void Destroyer(void* data, CScene* scene);

  bool Create(const char* name, const Record* record);
  void Release() override {}
  virtual bool HitTest(int32_t, int32_t) { return false; }

  const Record* GetRecord() const { return m_record; }
  // The camera record that selecting this view hands to the panorama.
  CCameraRecord GetCameraRecord() const;
  // What the scene reads when it selects the view, measures the angle to
  // it or lights a flare from it; null before Create.
  const CViewRecord* GetViewRecord() const override { return m_record ? &m_view : nullptr; }

 private:
  const Record* m_record = nullptr;
  CViewRecord m_view;
};

// The fixed view: one full-screen picture behind a scene instead of a
// turning panorama, with zones tested in screen pixels. It owns the inner
// picture item named "Background", draws it and sets the default cursor at
// every update. The 3D fixed view derives from it and adds its 3D scene.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/items/warp_item.h"

class CFixedViewItem : public CSceneItem {
 public:
  struct Record {
    std::string name;
    std::string picture;
    std::string scene;
  };

  CFixedViewItem();
  ~CFixedViewItem() override;

  static bool RegisterLoader();
  static bool Loader(int32_t file, void** data);
  static CItem* Creater(void* data, CScene* scene);
  static void Destroyer(void* data, CScene* scene);
  // Creates the item (made by the caller, null when it could not be) from
  // its record for the scene; deletes it and answers null on failure.
  static CItem* CreateFromRecord(void* data, CScene* scene, CFixedViewItem* item);

  virtual bool Create(const char* name, const char* file, float x, float y, float width, float height);
  // The creation that the 3D fixed view extends: the picture, then its scene
  // file (empty: the picture's path + ".db").
  virtual bool Create3D(const char* name, const char* file, const char* sceneFile, float x, float y, float width,
                        float height);
  void Release() override {}
  void OnPaint() override;
  int32_t Update(int32_t ms) override;
  bool IsInside(float, float) override { return false; }
  void Refresh() override;

  bool SetBackground(const char* file);
  // The picture's path without drive and extension.
  const std::string& GetScenePath() const { return m_scenePath; }
  // The scene database this view reads.
  const std::string& GetSceneFile() const { return m_sceneFile; }
  CItem* GetBackground() const { return m_background.get(); }

  // The picture path without its drive letter and extension.
  static std::string ScenePathOf(const std::string& file);

 private:
  std::string m_scenePath;
  std::string m_sceneFile;
  std::unique_ptr<CItem> m_background;
};

// The fixed view with a real-time 3D scene behind its picture: a ".db"
// scene database whose meshes match what the picture shows. The picture
// stays what the player sees; the scene's meshes fill only the depth buffer.
// That depth is cleared again before the 3D items are drawn, except in
// developer mode (there the items stand in the pictured scene until the
// toggle of Z clears it). The view gives its 3D items ground to walk
// on (the "#Ground" nodes), lights and meshes to collide with, and turns
// mouse clicks into 3D points for the scripts.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/vector.h"
#include "engine/items/fixed_view_item.h"
#include "engine/math3d/camera.h"
#include "engine/math3d/ground_mesh.h"
#include "engine/render/color.h"
#include "engine/render3d/mesh_render_list.h"
#include "engine/render3d/render_model.h"
#include "engine/scene3d/scene_database.h"
#include "engine/scene3d/texture.h"
#include "engine/world/scene_items.h"

class CScene;
class C2DTexture;
class C3DItem;

// How strongly a shadow light darkens under an item at the point, given in
// the light's own axes and scale: 0 to 1 and more for a near point light,
// 0 outside a spot light's cone and for other lights.
float ShadowIntensity(const CSceneLight& light, const C3DVector& local);

class CFixedView3DItem : public CFixedViewItem, public IFixedViewSceneItem {
 public:
  // Registers the "CFixedViewItem" kind of scene files so that every fixed
  // view is created as a 3D one.
  static bool RegisterLoader();
  static CItem* Creater(void* data, CScene* scene);

  CFixedView3DItem();
  ~CFixedView3DItem() override;

  // The picture, then the scene database (an empty name: the picture's path
  // with ".db"). A scene that cannot be read leaves an empty database and
  // does not make the creation fail.
  bool Create3D(const char* name, const char* file, const char* sceneFile, float x, float y, float width,
                float height) override;
  // Loads the database and finds its special objects by name: the grounds,
  // the lights, the cameras and the fog of the scene camera. D and S are the
  // decor's short name and the scene's name. The files come from the scene
  // file's folder of the game files, or from the loader given.
  void LoadScene(const std::string& sceneFile, const std::string& decorShortName, const std::string& sceneName,
                 CLoader* files = nullptr);

  void Release() override;
  void OnPaint() override;
  int32_t Update(int32_t ms) override;
  bool IsInside(float, float) override { return false; }

  CCamera* FindCamera(const std::string& name) override;
  CFrame* FindDatabaseFrame(const std::string& name) override;
  // The path planned on the named ground between two points; empty when no
  // ground has that name.
  CGroundPath FindPath(const std::string& ground, const C3DVector& start, const C3DVector& goal);
  // The user text of the named node of the scene; empty when there is none.
  std::string GetUserInfo(const std::string& object) const;
  // The pose in the root frame of the scene's frame of that name; false when
  // there is none.
  bool FindFramePose(const char* name, C3DVector* position, CQuaternion* rotation);
  // Whether the scene has a frame of that name.
  bool HasFrame(const char* name);

  // The lights that light the view's 3D items.
  const std::vector<CSceneLight*>& GetLights() const { return m_lightList; }
  // The lights whose names hold "#Shadow#" and the decor's short name.
  const std::vector<std::unique_ptr<CSceneLight>>& GetShadowLights() const { return m_shadowLights; }
  // The projector's picture on the device; null without a projector or a
  // readable picture.
  CTexture* GetProjectorTexture() const;
  // The name of the node that is the mirror; empty without one.
  const std::string& GetMirrorName() const { return m_mirrorName; }

  // The scene database: its meshes, frames, grounds and trigger nodes.
  CSceneDatabase& GetScene() { return *m_database; }

  CMeshRenderList meshList;
  // The point under the mouse pointer at the last update (the click point
  // when the pointer hit nothing), and the point of the last accepted click.
  C3DVector pointerPoint;
  C3DVector clickPoint;
  std::map<std::string, CGroundMesh> grounds;
  std::map<std::string, CCamera> cameras;
  // The camera named like the scene with "_Projector", null without one,
  // and its picture; the picture under which shadows may fall.
  CCamera* projectorCamera = nullptr;  // in this view's own cameras
  CNamedTexture projectorTexture;
  CNamedTexture shadowMask;
  uint8_t shadowMaskLoaded = 0;
  float fogStart = 0.0f;
  float fogEnd = 0.0f;
  CColor32 fogColor{0u};

 private:
  // The camera that the current scene draws with, null without one.
  CCamera* SceneCamera();
  void Pick();
  void BuildGrounds();
  // The 3D items of the current scene that are shown and drawn by this view.
  std::vector<C3DItem*> VisibleItems();
  // The scene's 3D items reflected in the mirror, where the stencil holds
  // the mirror's visible pixels.
  void DrawMirror(CCamera& camera);
  void DrawShadows(CCamera& camera, CSceneLight& light);
  // Darkens the receivers under the silhouette in the shadow texture.
  void ProjectSilhouette(CCamera& camera, CCamera& lightCamera, int32_t alpha);
  // Loads a picture of the scene's folder and uploads it; false (and an
  // empty texture) when it cannot be read.
  bool LoadPicture(const std::string& name, CLoader& loader, CNamedTexture& texture,
                   std::unique_ptr<Halvane::CDirectDrawSurface>& device);

  std::unique_ptr<CSceneDatabase> m_database;
  std::unique_ptr<CRenderModel> m_model;
  std::vector<std::unique_ptr<CSceneLight>> m_lights;
  std::vector<CSceneLight*> m_lightList;
  std::vector<std::unique_ptr<CSceneLight>> m_shadowLights;
  // The scene that built the view (its records or item cache own it); null
  // once that scene is gone.
  CWatch<CScene> m_scene;
  std::string m_mirrorName;
  const CRenderNode* m_mirror = nullptr;  // in the render model's scene
  std::unique_ptr<Halvane::CDirectDrawSurface> m_projectorDevice;
  std::unique_ptr<Halvane::CDirectDrawSurface> m_shadowMaskDevice;
  C2DTexture* m_shadowTexture = nullptr;  // one reference held, made at the first shadow
  std::vector<uint8_t> m_outcodes;        // per receiver vertex, kept between frames
};

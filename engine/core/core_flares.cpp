// The core's lens flares: kept by name, updated with the scene and drawn
// after a panorama scene, hidden behind what the scene's meshes drew into
// the frame's depth pyramid.
#include <string>

#include "engine/base/frame.h"
#include "engine/core/core.h"
#include "engine/core/core_host.h"
#include "engine/math3d/rotation.h"
#include "engine/render3d/item3d.h"
#include "engine/render3d/lens_flare.h"
#include "engine/render3d/mesh_render_list.h"
#include "engine/render3d/occlusion_pyramid.h"
#include "engine/world/panorama_view.h"
#include "engine/world/scene.h"
#include "engine/world/scene_items.h"

namespace {

// Level 0 of the flares' depth pyramid, in texels each way.
constexpr int32_t kFlareDepthSize = 256;
// How far along a view's direction its light stands.
constexpr float kViewLightDistance = 10000.0f;

// A point of the world as the camera sees it, then on the screen.
C3DVector ProjectWorldPoint(CCamera& camera, const C3DVector& point) {
  return camera.Project(camera.m_frame.TransformFromRoot(point));
}

}  // namespace

// What a flare asks of the core: its light in the current panorama scene,
// the screen, the commands and the game files.
class CCoreFlareHost final : public CLensFlare::CHost {
 public:
  explicit CCoreFlareHost(CCore& core) : m_core(core) {}

  bool ProjectLight(const CLensFlare& flare, C3DVector& projected) override {
    CScene* scene = m_core.GetCurScenePtr();
    if (!scene || scene->GetType() != 0) return false;
    CCamera& camera = GetPanoramaView().camera;
    if (!flare.skyName.empty()) {
      auto* sky = dynamic_cast<C3DItem*>(scene->FindItem(flare.skyName.c_str()));
      CFrame* light = sky ? sky->FindFrame(flare.lightDummy.c_str()) : nullptr;
      if (!light) return false;
      projected = ProjectWorldPoint(camera, light->TransformToRoot(C3DVector(0.0f, 0.0f, 0.0f)));
      return true;
    }
    const auto view = scene->GetViews().find(flare.lightDummy);
    if (view == scene->GetViews().end()) return false;
    const auto* record = dynamic_cast<IViewSceneItem*>(view->second);
    const CViewRecord* values = record ? record->GetViewRecord() : nullptr;
    const CQuaternion rotation = values ? values->rotation : CQuaternion();
    // A direction: the light stands that far from wherever the camera is.
    const C3DVector eye = camera.m_frame.TransformToRoot(C3DVector(0.0f, 0.0f, 0.0f));
    projected =
        ProjectWorldPoint(camera, eye + RotateVector(rotation, C3DVector(0.0f, 0.0f, kViewLightDistance)));
    return true;
  }
  int32_t GetScreenWidth() override { return m_core.GetScreenWidth(); }
  int32_t GetScreenHeight() override { return m_core.GetScreenHeight(); }
  void SendCommand(const char* name, const char* arguments) override { m_core.SendCommand(name, arguments); }
  CLoader* GetFiles() override { return m_core.m_sceneFiles; }
  CPixelFormat GetTextureFormat() override { return m_core.GetWorkSurfaceFormat(); }

 private:
  CCore& m_core;
};

CLensFlare* CCore::CreateLensFlare(const std::string& name) {
  if (!m_flareHost) m_flareHost = new CCoreFlareHost(*this);
  DeleteLensFlare(name);
  CLensFlare* flare = new CLensFlare(*m_flareHost);
  m_lensFlares[name] = flare;
  return flare;
}

CLensFlare* CCore::FindLensFlare(const std::string& name) const {
  const auto found = m_lensFlares.find(name);
  return found != m_lensFlares.end() ? found->second : nullptr;
}

void CCore::DeleteLensFlare(const std::string& name) {
  const auto found = m_lensFlares.find(name);
  if (found == m_lensFlares.end()) return;
  delete found->second;
  m_lensFlares.erase(found);
}

void CCore::DeleteLensFlares() {
  if (CMeshRenderList::GetFrameOccluders() == m_flareDepth) CMeshRenderList::SetFrameOccluders(nullptr);
  for (auto& [name, flare] : m_lensFlares) delete flare;
  m_lensFlares.clear();
  delete m_flareDepth;
  m_flareDepth = nullptr;
  delete m_flareHost;
  m_flareHost = nullptr;
}

void CCore::UpdateFlares() {
  if (m_lensFlares.empty()) return;
  // The flares test their lights against the depth the last frame drew;
  // the pyramid is then emptied for the meshes of this frame.
  for (auto& [name, flare] : m_lensFlares) flare->Update();
  // Only a panorama scene draws flares: elsewhere nothing fills the pyramid.
  CScene* scene = GetCurScenePtr();
  if (!scene || scene->GetType() != 0) {
    if (CMeshRenderList::GetFrameOccluders() == m_flareDepth) CMeshRenderList::SetFrameOccluders(nullptr);
    return;
  }
  if (!m_flareDepth) m_flareDepth = new COcclusionPyramid(kFlareDepthSize);
  m_flareDepth->SetViewport(float(m_screenWidth), float(m_screenHeight));
  m_flareDepth->Clear();
  for (auto& [name, flare] : m_lensFlares) flare->occluder = m_flareDepth;
  CMeshRenderList::SetFrameOccluders(m_flareDepth);
}

void CCore::DrawFlares() {
  if (m_flareDepth && CMeshRenderList::GetFrameOccluders() == m_flareDepth) {
    CMeshRenderList::SetFrameOccluders(nullptr);
    m_flareDepth->Build();
  }
  for (auto& [name, flare] : m_lensFlares) flare->Draw();
}

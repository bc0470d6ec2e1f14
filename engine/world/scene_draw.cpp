// Drawing of the two scene classes and the panorama scene's view operations.
#include <cmath>

#include "engine/base/log.h"
#include "engine/math3d/camera.h"
#include "engine/world/decor.h"
#include "engine/world/panorama_view.h"
#include "engine/world/scene.h"
#include "engine/world/scene_items.h"
#include "engine/world/world_host.h"

// One panorama view is shared by every panorama scene and built on first use. Draw, SetView and
// the camera getters all read and move its camera.
CPanoramaView& GetPanoramaView() {
  static CPanoramaView view;
  return view;
}

namespace {

// Null for a null item or for an item without T, so callers treat such an item as a plain item.
template <class T>
T* ItemAs(CItem* item) {
  return item ? dynamic_cast<T*>(item) : nullptr;
}

bool IsFlat(CItem* item) {
  auto* sprite = ItemAs<ISpriteSceneItem>(item);
  return sprite && sprite->IsFlat();
}

// Gives 0 for items that are not 3D characters, so they pass only the tests that want a flag
// clear. They are painted after the panorama in hardware and before the sprites in a fixed view.
uint8_t DrawFlags(CItem* item) {
  auto* character = ItemAs<I3DSceneItem>(item);
  return character ? character->GetDrawFlags() : 0;
}

// Paints the items from the last to the first, the farthest sprites first.
template <class Pick>
void PaintBackwards(const std::vector<CItem*>& items, Pick pick, bool prePaint) {
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    if (!pick(*it)) continue;
    // Only the fixed view asks for PrePaint here; the software panorama path runs PrePaint on
    // every sprite in a pass of its own.
    if (prePaint) (*it)->PrePaint();
    (*it)->OnPaint();
  }
}

}  // namespace

void CPanoramaScene::Draw() {
  // Only type 0 draws; a type 1 scene, which the loader also makes a panorama scene, draws
  // nothing.
  if (m_type != 0) return;
  DrawBase();
  CWorldHost* host = GetWorldHost();
  CPanoramaView& view = GetPanoramaView();
  auto* panorama = ItemAs<IPanoramaSceneItem>(m_sceneItem);
  C3DVector eye;
  // The cube camera is moved to the panorama camera's eye, so that every face is seen from that
  // point.
  view.camera.m_frame.GetPosition(eye, CFrame::s_pRootFrame);
  view.cube.m_camera.m_frame.SetPosition(CFrame::s_pRootFrame, eye);
  for (int32_t face = 0; face < 6; ++face) {
    CCamera& cubeCamera = view.cube.SelectFace(face);
    if (panorama) panorama->StoreFaceRecord(face, cubeCamera, view.camera);
  }
  auto sprites = [](CItem* item) { return !IsFlat(item); };
  auto flat = [](CItem* item) { return IsFlat(item); };
  const bool hardware = host->IsHardwareRendering();
  // The hardware order is: 3D items flagged to come before the panorama, the panorama, non-flat
  // sprites, flat sprites, and then the other 3D items on top.
  if (hardware) {
    PaintBackwards(m_3dItems, [](CItem* item) { return (DrawFlags(item) & I3DSceneItem::kDrawBeforePanorama) != 0; },
                   false);
    if (m_sceneItem) m_sceneItem->OnPaint();
    if (panorama) panorama->ClearDrawState();
    PaintBackwards(m_spriteItems, sprites, false);
    PaintBackwards(m_spriteItems, flat, false);
    PaintBackwards(m_3dItems, [](CItem* item) { return (DrawFlags(item) & I3DSceneItem::kDrawBeforePanorama) == 0; },
                   false);
  } else {
    // In software, non-flat sprites paint onto the saved faces before the panorama draws them. The
    // faces get their pixels back only at the end, after the flares.
    for (CItem* item : m_spriteItems) item->PrePaint();
    if (panorama) panorama->SaveFacePixels();
    PaintBackwards(m_spriteItems, sprites, false);
    if (m_sceneItem) m_sceneItem->OnPaint();
    PaintBackwards(m_spriteItems, flat, false);
  }
  for (CItem* item : m_otherItems) item->OnPaint();
  if (host->IsFlareVisible()) host->DrawFlares();
  if (!hardware && panorama) panorama->RestoreFacePixels();
}

bool CPanoramaScene::SetView(const char* name, bool smooth) {
  // A null name looks up the empty name.
  auto found = m_views.find(name ? name : "");
  if (found == m_views.end()) {
    LogMessage("Erreur( CScene \\ View ):Erreur view introuvable !\n");
    return false;
  }
  bool result = false;
  // Without a panorama scene item the result stays false, but the camera is still moved to the
  // warp frame below.
  if (auto* panorama = ItemAs<IPanoramaSceneItem>(m_sceneItem)) {
    CViewRecord record;
    // A view item without the interface or without a record leaves a default-built record.
    if (auto* view = ItemAs<IViewSceneItem>(found->second))
      if (const CViewRecord* own = view->GetViewRecord()) record = *own;
    result = panorama->CenterCameraOn(record, smooth);
  }
  if (m_decor) {
    // The frame is named from the scene's warp number: a scene named Warp_7 uses warp007, and any
    // other name uses number 0.
    auto [has, frame] = m_decor->GetFrame(WarpFrameName(m_name));
    if (has) {
      C3DVector position;
      frame.GetPosition(position, CFrame::s_pRootFrame);
      GetPanoramaView().camera.m_frame.SetPosition(CFrame::s_pRootFrame, position);
    } else {
      LogMessage("Erreur( CScene \\ SetView ):frame du warp introuvable !\n");
    }
  }
  return result;
}

CFrame* CPanoramaScene::GetCameraFrame() { return &GetPanoramaView().camera.m_frame; }

bool CPanoramaScene::IsSmoothViewDone() {
  auto* panorama = ItemAs<IPanoramaSceneItem>(m_sceneItem);
  return !panorama || !panorama->IsSmoothViewRunning();
}

void CPanoramaScene::StopSmoothView() {
  if (auto* panorama = ItemAs<IPanoramaSceneItem>(m_sceneItem)) panorama->ClearSmoothView();
  CPanoramaView& view = GetPanoramaView();
  view.targetFrame.Copy(view.camera.m_frame);
}

void CPanoramaScene::SetCameraView(const CQuaternion& rotation, const C3DVector& position, float fov) {
  // Without a scene item this does nothing. The getters below then leave their outputs as they
  // were, and the field of view reads 0.
  if (!m_sceneItem) return;
  CPanoramaView& view = GetPanoramaView();
  view.targetFrame.SetRotation(CFrame::s_pRootFrame, rotation);
  view.targetFrame.SetPosition(CFrame::s_pRootFrame, position);
  view.camera.SetFieldOfView(fov, -1, -1, 4, 3);
  // The interpolation at 1.0 lands on the target rotation.
  CQuaternion target;
  view.targetFrame.GetRotation(target, CFrame::s_pRootFrame);
  view.camera.m_frame.SetRotation(CFrame::s_pRootFrame, target);
}

void CPanoramaScene::GetCameraPosition(C3DVector& position) {
  if (m_sceneItem) GetPanoramaView().camera.m_frame.GetPosition(position, CFrame::s_pRootFrame);
}

float CPanoramaScene::GetCameraFOV() { return m_sceneItem ? GetPanoramaView().camera.m_fieldOfView : 0.0f; }

void CPanoramaScene::GetCameraRotation(CQuaternion& rotation) {
  if (m_sceneItem) GetPanoramaView().camera.m_frame.GetRotation(rotation, CFrame::s_pRootFrame);
}

void CPanoramaScene::GetCameraView(CQuaternion& rotation, C3DVector& position, float& fov) {
  GetCameraPosition(position);
  fov = GetCameraFOV();
  GetCameraRotation(rotation);
}

int32_t CPanoramaScene::AngleToView(const char* name, bool vertical) {
  auto found = m_views.find(name ? name : "");
  if (found == m_views.end()) {
    LogMessage("Erreur( CScene \\ AngleToView ):Erreur view introuvable !\n");
    return 0;
  }
  CQuaternion viewRotation;
  if (auto* view = ItemAs<IViewSceneItem>(found->second))
    if (const CViewRecord* record = view->GetViewRecord()) viewRotation = record->rotation;
  CQuaternion cameraRotation;
  GetPanoramaView().camera.m_frame.GetRotation(cameraRotation, CFrame::s_pRootFrame);
  // Both rotations turn the +Z axis. The vertical case compares directions in the YZ plane, with x
  // dropped; the horizontal case uses the XZ plane, with y dropped.
  C3DVector dv = RotateVector(viewRotation, C3DVector(0.0f, 0.0f, 1.0f));
  C3DVector dc = RotateVector(cameraRotation, C3DVector(0.0f, 0.0f, 1.0f));
  if (vertical) {
    dv.x = dc.x = 0.0f;
  } else {
    dv.y = dc.y = 0.0f;
  }
  dv = dv.GetNormalized();
  dc = dc.GetNormalized();
  // The clamp stops rounding past ±1 from making acos return NaN.
  const double cosine = std::fmax(-1.0, std::fmin(1.0, double(Dot(dv, dc))));
  const int32_t angle = static_cast<int32_t>(std::acos(cosine) * 180.0 / 3.1415927);
  // This is the cross product's component along the dropped axis; a negative value makes the angle
  // negative, telling on which side the view lies.
  const float sign = vertical ? dv.y * dc.z - dv.z * dc.y : dv.z * dc.x - dv.x * dc.z;
  return sign < 0.0f ? -angle : angle;
}

void CFixedViewScene::Draw() {
  // Unlike the panorama scene, this draws whatever its type.
  DrawBase();
  if (m_sceneItem) m_sceneItem->OnPaint();
  PaintBackwards(m_3dItems, [](CItem* item) { return (DrawFlags(item) & I3DSceneItem::kDrawAfterSprites) == 0; },
                 true);
  // The sprites are sorted from the camera of the core's current scene, which may not be this one.
  // Without that scene or its camera, the sprites keep their previous order.
  if (auto* current = dynamic_cast<CScene*>(GetWorldHost()->GetCurScene()))
    if (CCamera* camera = current->GetCamera()) SortSprites(&camera->m_frame);
  PaintBackwards(m_spriteItems, [](CItem*) { return true; }, true);
  PaintBackwards(m_3dItems, [](CItem* item) { return (DrawFlags(item) & I3DSceneItem::kDrawAfterSprites) != 0; },
                 true);
  for (CItem* item : m_otherItems) item->OnPaint();
}

CFrame* CFixedViewScene::GetCameraFrame() {
  CCamera* camera = GetCamera();
  // Without a camera of its own, it falls back to the base answer.
  return camera ? &camera->m_frame : CScene::GetCameraFrame();
}

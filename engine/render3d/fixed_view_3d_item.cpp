#include "engine/render3d/fixed_view_3d_item.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>

#include "engine/base/config.h"
#include "engine/base/input.h"
#include "engine/base/log.h"
#include "engine/items/items_seams.h"
#include "engine/items/loader.h"
#include "engine/math3d/light.h"
#include "engine/math3d/relative.h"
#include "engine/math3d/rotation.h"
#include "engine/math3d/strutil.h"
#include "engine/render/d3d_textures.h"
#include "engine/render/display.h"
#include "engine/render/immediate.h"
#include "engine/render/resources.h"
#include "engine/render/texture_stage.h"
#include "engine/render/render_state.h"
#include "engine/render3d/item3d.h"
#include "engine/script/script_manager.h"
#include "engine/world/decor.h"
#include "engine/world/scene.h"
#include "engine/world/world_host.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kFieldOfView = kPi * 0.42222222f;
constexpr float kPickMargin = 0.0001f;

// The silhouettes of shadow casters: a square texture seen from the light.
constexpr int32_t kShadowSize = 256;
constexpr float kShadowMargin = 1.1f;

// Values of the render-state layer.
constexpr int32_t kCompareEqual = 5;
constexpr int32_t kCompareAlways = 7;
constexpr int32_t kStencilKeep = 0;
constexpr int32_t kStencilReplace = 2;
constexpr int32_t kCullCounterClockwise = 1;
constexpr int32_t kBlendZero = 0;
constexpr int32_t kBlendAdd = 0;
constexpr int32_t kBlendInverseSourceAlpha = 9;
constexpr int32_t kCombineTextureTimesCurrent = 2;
constexpr int32_t kCombineConstantColour = 9;
constexpr int32_t kCoordsCameraSpacePosition = 5;
constexpr int32_t kProjectedFourCoordinates = 24;
constexpr int32_t kAddressClamp = 2;
constexpr int32_t kArgCurrent = 0;
constexpr int32_t kArgTextureComplement = 6;
constexpr int32_t kOpSelectArg2 = 2;
constexpr int32_t kOpModulate = 3;
constexpr uint32_t kClassifyOutside = 0x40;

// Light kinds read by the shadow intensity.
constexpr uint32_t kLightPoint = 0x8;
constexpr uint32_t kLightSpot = 0x10;
constexpr uint32_t kLightRanged = 0x20000000;

// Developer keys (engine codes) and their toggles, flipped at each release.
constexpr int32_t kKeyDepthClear = 44;  // Z
constexpr int32_t kKeyWireframe = 46;   // C
bool IsKeyToggled(int32_t engineCode) {
  const int32_t platform = g_keyboard.keyMap[engineCode];
  return platform >= 0 && platform < kPlatformKeyCount && g_keyboard.toggle[platform] != 0;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.compare(0, std::strlen(prefix), prefix) == 0; }

CScene* CurrentScene() {
  CWorldHost* host = GetWorldHost();
  return host ? dynamic_cast<CScene*>(host->GetCurScene()) : nullptr;
}

// A point of a frame's space in world space.
C3DVector ToWorld(CFrame& frame, const C3DVector& p) {
  if (!frame.m_worldValid) frame.UpdateWorld();
  return RotateVector(frame.m_worldRotation, p * frame.m_worldScale) + frame.m_worldPosition;
}

// A point reflected in the plane n . p + d = 0, and a direction.
C3DVector ReflectPoint(const C3DVector& p, const C3DVector& n, float d) { return p - n * (2.0f * (Dot(n, p) + d)); }
C3DVector ReflectDirection(const C3DVector& v, const C3DVector& n) { return v - n * (2.0f * Dot(n, v)); }

// A rotation that looks along the direction with the up vector given (built
// from an orthonormal basis: a unit rotation).
CQuaternion LookAlong(const C3DVector& direction, const C3DVector& up) {
  CQuaternion q;
  q.SetLookAt(direction, up);
  return q;
}

}  // namespace

float ShadowIntensity(const CSceneLight& light, const C3DVector& v) {
  const float d = Length(v);
  if (light.flags & kLightPoint) return LightAttenuation(light, d);
  if (!(light.flags & kLightSpot) || !(d > 0.0f)) return 0.0f;
  const float cosine = v.z / d;
  if (!(cosine > light.coneCosine)) return 0.0f;
  if (light.flags & kLightRanged) {
    const float k2 = light.attenuation1;
    if (cosine > k2 || k2 == light.coneCosine) return LightAttenuation(light, d);
    return LightAttenuation(light, d) * (cosine - light.coneCosine) / (k2 - light.coneCosine);
  }
  return LightAttenuation(light, d) * std::pow(cosine, light.falloff);
}

bool CFixedView3DItem::RegisterLoader() {
  return CItem::AddLoader("CFixedViewItem", &CFixedViewItem::Loader, &CFixedView3DItem::Creater,
                          &CFixedViewItem::Destroyer, 0);
}

CItem* CFixedView3DItem::Creater(void* data, CScene* scene) {
  auto* item = new (std::nothrow) CFixedView3DItem();
  if (item) item->m_scene = scene;
  return CreateFromRecord(data, scene, item);
}

CFixedView3DItem::CFixedView3DItem()
    : m_database(std::make_unique<CSceneDatabase>()), m_model(std::make_unique<CRenderModel>()) {}

CFixedView3DItem::~CFixedView3DItem() {
  Release();
  if (m_shadowTexture) ReleaseReference(m_shadowTexture);
}

bool CFixedView3DItem::Create3D(const char* name, const char* file, const char* sceneFile, float x, float y,
                                float width, float height) {
  if (!CFixedViewItem::Create3D(name, file, sceneFile, x, y, width, height)) return false;
  meshList.CreateBuffers();
  std::string decor, sceneName;
  if (CScene* owner = m_scene ? m_scene : CurrentScene()) {
    sceneName = owner->GetName();
    if (owner->GetDecor()) decor = owner->GetDecor()->GetDatabaseName();
  }
  LoadScene(GetSceneFile(), decor, sceneName);
  return true;
}

void CFixedView3DItem::LoadScene(const std::string& sceneFile, const std::string& decor, const std::string& name,
                                 CLoader* files) {
  CBFLoader folder(ExtractFilePath(sceneFile));
  CLoader& loader = files ? *files : folder;
  // The render model points into the database: it goes first.
  m_model.reset();
  m_database.reset();
  const auto load = [&](const std::string& file) {
    // A file that cannot be read leaves the view empty.
    m_database = std::make_unique<CSceneDatabase>();
    if (!m_database->CreateOrEmpty(file.c_str(), &loader)) m_database = std::make_unique<CSceneDatabase>();
  };
  load(ExtractFileName(sceneFile));
  if (m_database->nodes.empty() && !decor.empty()) load(decor + ".db");
  CSceneDatabase& scene = *m_database;
  scene.loader = nullptr;  // the loader ends here

  // The drawable, collidable meshes: those of the nodes not named "#...".
  std::set<std::string> meshes;
  for (const auto& [key, node] : scene.nodes)
    if (!node.meshName.empty() && !StartsWith(node.name, "#")) meshes.insert(node.meshName);
  scene.CreateObjects(meshes);
  m_model = std::make_unique<CRenderModel>();
  m_model->Build(scene);
  m_mirrorName.clear();
  m_mirror = nullptr;
  for (const auto& [key, node] : scene.nodes)
    if (node.name == decor + name + "_Mirror") m_mirrorName = node.name;
  for (const CRenderNode& node : m_model->scene.nodes)
    if (!m_mirrorName.empty() && node.name == m_mirrorName) m_mirror = &node;

  m_lights.clear();
  m_lightList.clear();
  m_shadowLights.clear();
  const std::string shadowTag = "#Shadow#" + decor;
  for (const auto& [key, record] : scene.lights) {
    auto light = std::make_unique<CSceneLight>();
    BuildLightFromRecord(record, *light);
    if (record.name.find(shadowTag) != std::string::npos) {
      m_shadowLights.push_back(std::move(light));
    } else {
      m_lightList.push_back(light.get());
      m_lights.push_back(std::move(light));
    }
  }

  cameras.clear();
  CItemsHost* host = GetItemsHost();
  const int32_t width = host ? host->GetScreenWidth() : 640, height = host ? host->GetScreenHeight() : 480;
  for (const auto& [key, record] : scene.cameras) {
    CCamera& camera = cameras[record.name];
    camera.SetCenter(float(width) * 0.5f, float(height) * 0.5f);
    camera.SetViewport(0, 0, width - 1, height - 1);
    camera.SetFieldOfView(kFieldOfView, width, height, width, height);
    camera.SetFromRecord(record);
  }
  projectorCamera = FindCamera(decor + name + "_Projector");

  // The scene camera's node may carry the fog: "fog start end red green blue".
  fogStart = fogEnd = 0.0f;
  fogColor = CColor32(0u);
  for (const auto& [key, node] : scene.nodes) {
    if (node.name != decor + name) continue;
    char word[16] = {};
    float v[5] = {};
    if (std::sscanf(node.user.c_str(), "%15s %f %f %f %f %f", word, &v[0], &v[1], &v[2], &v[3], &v[4]) == 6 &&
        std::strcmp(word, "fog") == 0) {
      fogStart = float(int32_t(v[0]));
      fogEnd = float(int32_t(v[1]));
      fogColor = CColor32(uint8_t(int32_t(v[2])), uint8_t(int32_t(v[3])), uint8_t(int32_t(v[4])), 255);
    }
  }
  // The projector's picture, and the picture that limits where shadows fall.
  projectorTexture = CNamedTexture();
  m_projectorDevice.reset();
  if (projectorCamera) LoadPicture(decor + name + "_Projector.tga", loader, projectorTexture, m_projectorDevice);
  shadowMaskLoaded = LoadPicture(decor + name + "_Shadow.tga", loader, shadowMask, m_shadowMaskDevice) ? 1 : 0;
  BuildGrounds();
}

bool CFixedView3DItem::LoadPicture(const std::string& file, CLoader& loader, CNamedTexture& texture,
                                   std::unique_ptr<Halvane::CDirectDrawSurface>& device) {
  texture = CNamedTexture();
  device.reset();
  if (!LoadTgaTexture(file, texture, &loader) || !texture.surface) {
    texture = CNamedTexture();  // not the placeholder: a missing picture leaves nothing
    return false;
  }
  device = UploadTexture(*texture.surface);
  texture.deviceTexture = device->GetTexture();
  return true;
}

CTexture* CFixedView3DItem::GetProjectorTexture() const { return projectorTexture.deviceTexture; }

std::vector<C3DItem*> CFixedView3DItem::VisibleItems() {
  std::vector<C3DItem*> items;
  CScene* current = CurrentScene();
  if (!current || current->GetSceneItem() != this) return items;
  for (CItem* item : current->Get3DItems())
    if (auto* character = dynamic_cast<C3DItem*>(item); character && character->IsVisible())
      items.push_back(character);
  return items;
}

void CFixedView3DItem::BuildGrounds() {
  grounds.clear();
  CSceneDatabase& scene = *m_database;
  for (const auto& node : scene.modelRoot.nodes) {
    if (!node->mesh || !StartsWith(node->name, "#Ground")) continue;
    const auto record = scene.nodes.find(node->name);
    if (record == scene.nodes.end()) continue;
    const auto mesh = scene.meshes.find(record->second.meshName);
    if (mesh == scene.meshes.end()) continue;
    std::vector<C3DVector> points;
    points.reserve(mesh->second.vertices.size());
    for (const C3DVector& p : mesh->second.vertices) points.push_back(ToWorld(node->frame, p));
    const std::vector<uint16_t>& indices = mesh->second.indices;
    CGroundMesh ground;
    if (ground.Build(points.data(), uint32_t(points.size()), indices.data(), uint32_t(indices.size())))
      grounds[node->name] = std::move(ground);
  }
}

void CFixedView3DItem::Release() { meshList.ReleaseBuffers(); }

CCamera* CFixedView3DItem::FindCamera(const std::string& name) {
  const auto it = cameras.find(name);
  return it != cameras.end() ? &it->second : nullptr;
}

CCamera* CFixedView3DItem::SceneCamera() {
  CScene* current = CurrentScene();
  if (!current || current->GetSceneItem() != this || cameras.empty()) return nullptr;
  return current->GetCamera();
}

void CFixedView3DItem::OnPaint() {
  CFixedViewItem::OnPaint();
  if (!m_visible) return;
  CDisplay::ClearViewport(2 | 4, CColor32(0u), 1.0f, 0);
  if (CCamera* camera = SceneCamera()) {
    // The picture carries the image; the meshes only the depth. In
    // developer mode the toggle of C shows them in wireframe instead.
    const bool developer = GetCoreConfig()->IsDevMode();
    PushRenderState(false);
    DrawMirror(*camera);
    meshList.SetCamera(camera);
    if (developer && IsKeyToggled(kKeyWireframe))
      SetFillMode(1);
    else
      SetColorWriteMask(false, false, false, false);
    meshList.ClearQueue();
    meshList.DrawScene(m_model->scene, true);
    meshList.Flush();
    meshList.ClearLights();
    SetColorWriteMask(true, true, true, true);
    SetDepthWrite(false);
    for (const auto& light : m_shadowLights) DrawShadows(*camera, *light);
    PopRenderState();
  }
  // The items are drawn on a cleared depth; in developer mode only while
  // the toggle of Z is on, so that the scene's depth shows where they stand.
  if (!GetCoreConfig()->IsDevMode() || IsKeyToggled(kKeyDepthClear))
    CDisplay::ClearViewport(2 | 4, CColor32(0u), 1.0f, 0);
}

void CFixedView3DItem::DrawMirror(CCamera& camera) {
  if (!m_mirror || !m_mirror->mesh || !m_mirror->frame) return;
  // The stencil takes 1 where the mirror is seen.
  PushRenderState(false);
  SetStencilMode(1);
  SetStencilRef(1, 0xFFFFFFFFu, 0xFFFFFFFFu);
  SetStencilFunc(kCompareAlways);
  SetStencilOps(kStencilKeep, kStencilKeep, kStencilReplace);
  SetDepthWrite(false);
  SetColorWriteMask(false, false, false, false);
  meshList.SetCamera(&camera);
  meshList.materialsEnabled = 0;
  meshList.ClearQueue();
  meshList.DrawNode(*m_mirror->frame, *m_mirror->mesh, nullptr);
  meshList.Flush();
  meshList.materialsEnabled = 1;
  SetStencilFunc(kCompareEqual);
  SetDepthWrite(true);
  SetColorWriteMask(true, true, true, true);

  // The camera reflected in the mirror's plane (its local +z in the world).
  CFrame& plane = *m_mirror->frame;
  if (!plane.m_worldValid) plane.UpdateWorld();
  const C3DVector point = plane.m_worldPosition;
  const C3DVector normal = RotateVector(plane.m_worldRotation, C3DVector(0.0f, 0.0f, 1.0f));
  const float offset = -Dot(normal, point);
  CFrame& eye = camera.m_frame;
  if (!eye.m_worldValid) eye.UpdateWorld();
  CCamera mirrored = camera;
  mirrored.m_frame.SetPosition(CFrame::s_pRootFrame, ReflectPoint(eye.m_worldPosition, normal, offset));
  mirrored.m_frame.SetRotation(
      CFrame::s_pRootFrame,
      LookAlong(ReflectDirection(RotateVector(eye.m_worldRotation, C3DVector(0.0f, 0.0f, 1.0f)), normal),
                ReflectDirection(RotateVector(eye.m_worldRotation, C3DVector(0.0f, -1.0f, 0.0f)), normal)));
  mirrored.m_mirrored = true;

  meshList.SetCamera(&mirrored);
  PushRenderState(false);
  SetMatrix(kMatrixWorld, FrameWorldMatrix(mirrored.m_frame));
  SetCullMode(kCullCounterClockwise);
  for (C3DItem* item : VisibleItems()) {
    C3DVector centre;
    float radius = 0.0f;
    item->GetBoundingSphere(centre, radius);
    const float side = Dot(normal, centre - point);
    if (side < -radius) continue;  // wholly behind the mirror
    // An item across the plane is cut there: nothing behind the glass shows.
    if (-radius < side && side < radius)
      SetClipPlane(true, normal.x, normal.y, normal.z, offset);
    else
      SetClipPlane(false, 0.0f, 0.0f, 0.0f, 0.0f);
    item->DrawLit(meshList, mirrored, GetLights());
  }
  PopRenderState();
  PopRenderState();
}

void CFixedView3DItem::DrawShadows(CCamera& camera, CSceneLight& light) {
  std::vector<C3DItem*> casters = VisibleItems();
  std::erase_if(casters, [](C3DItem* item) { return !(item->flags & k3DItemShadow); });
  if (casters.empty()) return;
  if (!m_shadowTexture) {
    m_shadowTexture = CDisplay::Create2DTexture(kShadowSize, kShadowSize, CPixelFormat(CPixelFormat::A8R8G8B8), 1,
                                                CTexture::kRenderTarget, nullptr);
    if (!m_shadowTexture) return;
    AddReference(m_shadowTexture);
  }
  CCamera lightCamera;
  lightCamera.SetCenter(kShadowSize * 0.5f, kShadowSize * 0.5f);
  lightCamera.SetViewport(0, 0, kShadowSize - 1, kShadowSize - 1);
  lightCamera.SetFieldOfView(kPi / 3.0f, kShadowSize, kShadowSize, kShadowSize, kShadowSize);
  lightCamera.SetNear(1.0f);
  lightCamera.SetFar(1000000.0f);
  const C3DVector source = light.frame.TransformToRoot(C3DVector(0.0f, 0.0f, 0.0f));
  lightCamera.m_frame.SetPosition(CFrame::s_pRootFrame, source);

  for (C3DItem* item : casters) {
    C3DVector centre;
    float radius = 0.0f;
    item->GetBoundingSphere(centre, radius);
    const C3DVector towards = centre - source;
    const float distance = Length(towards);
    if (!(distance > 0.0f)) continue;
    lightCamera.m_frame.SetRotation(CFrame::s_pRootFrame, LookAlong(towards * (1.0f / distance), kItemUp));
    lightCamera.SetFieldOfView(2.0f * std::atan(kShadowMargin * radius / distance), kShadowSize, kShadowSize, 4, 3);
    lightCamera.SetNear(1.0f);

    // The silhouette: white where the item is, transparent elsewhere.
    CRenderTargetBinding target;
    target.targets[0].texture = m_shadowTexture;
    CDisplay::SetRenderTargets(target);
    PushRenderState(false);
    SetViewport(CRectangle::FromLTRB(0, 0, kShadowSize - 1, kShadowSize - 1));
    CDisplay::ClearViewport(1, CColor32(0u), 1.0f, 0);
    SetDepthTest(0);
    SetDepthWrite(false);
    SetConstantColor(CColor(1.0f, 1.0f, 1.0f, 1.0f));
    SetColorOverride(true);
    SetTextureCombinePreset(0, kCombineConstantColour);
    meshList.materialsEnabled = 0;
    meshList.SetCamera(&lightCamera);
    item->DrawMeshes(meshList);
    meshList.materialsEnabled = 1;
    PopRenderState();
    CDisplay::SetRenderTargets(CRenderTargetBinding());

    const float intensity = ShadowIntensity(light, light.frame.TransformFromRoot(item->GetPosition()));
    const int32_t alpha = int32_t(std::clamp(255.0f * intensity, 0.0f, 255.0f));
    // Nothing nearer the light than the item's centre takes its shadow.
    lightCamera.SetNear(distance);
    ProjectSilhouette(camera, lightCamera, alpha);
  }
}

void CFixedView3DItem::ProjectSilhouette(CCamera& camera, CCamera& lightCamera, int32_t alpha) {
  PushRenderState(false);
  SetMatrix(kMatrixTexture0, ProjectorTextureMatrix(camera, lightCamera));
  SetTexture(0, m_shadowTexture);
  SetTextureTransformFlags(0, kProjectedFourCoordinates);
  SetTextureCombinePreset(0, kCombineTextureTimesCurrent);
  SetTexCoordGen(0, kCoordsCameraSpacePosition);
  SetTextureAddress(0, kAddressClamp, kAddressClamp, kAddressClamp);
  SetColorOverride(false);
  if (shadowMaskLoaded && shadowMask.deviceTexture) {
    // The mask laid over the screen: its opaque parts take no shadow.
    CMatrix toScreen;
    toScreen.m[0] = 0.5f;
    toScreen.m[5] = -0.5f;
    toScreen.m[12] = 0.5f;
    toScreen.m[13] = 0.5f;
    SetMatrix(kMatrixTexture0 + 1, toScreen.Multiply(camera.GetProjectionMatrix()));
    SetTexture(1, shadowMask.deviceTexture);
    SetTexCoordGen(1, kCoordsCameraSpacePosition);
    SetTextureTransformFlags(1, kProjectedFourCoordinates);
    SetTextureAddress(1, kAddressClamp, kAddressClamp, kAddressClamp);
    SetTextureCombine(1, kArgTextureComplement, kOpSelectArg2, kArgCurrent, kArgTextureComplement, kOpModulate,
                      kArgCurrent);
  }
  SetBlend(true);
  SetBlendFunc(kBlendZero, kBlendAdd, kBlendInverseSourceAlpha);
  meshList.SetCamera(&camera);
  SetDepthWrite(false);
  SetLighting(false);
  const uint8_t a = uint8_t(std::clamp(alpha, 0, 255));
  const C3DVector source = lightCamera.m_frame.TransformToRoot(C3DVector(0.0f, 0.0f, 0.0f));
  for (const CRenderNode& node : m_model->scene.nodes) {
    if (!node.mesh || !node.frame || (node.mesh->flags & kRenderMeshSkinned)) continue;
    const CRenderMesh& mesh = *node.mesh;
    const CRelativeTransform toLight = ComputeRelativeTransform(&lightCamera.m_frame, node.frame, kRelativeFull);
    if (lightCamera.ClassifyBox(toLight, mesh.bounds) & kClassifyOutside) continue;
    m_outcodes.resize(mesh.positions.size());
    uint32_t shared = 0x3F;
    for (size_t i = 0; i < mesh.positions.size(); ++i) {
      m_outcodes[i] = uint8_t(lightCamera.ClassifyPoint(toLight.rotation.TransformVector(mesh.positions[i]) +
                                                        toLight.translation) & 0x3F);
      shared &= m_outcodes[i];
    }
    if (shared != 0) continue;  // every vertex outside one side
    const C3DVector eye = node.frame->TransformFromRoot(source);
    SetMatrix(kMatrixWorld, FrameWorldMatrix(*node.frame));
    Begin(kPrimitiveTriangles);
    for (size_t c = 0; c + 3 <= mesh.cornerPositions.size(); c += 3) {
      const uint16_t i0 = mesh.cornerPositions[c], i1 = mesh.cornerPositions[c + 1], i2 = mesh.cornerPositions[c + 2];
      if (i0 >= mesh.positions.size() || i1 >= mesh.positions.size() || i2 >= mesh.positions.size()) break;
      if (m_outcodes[i0] & m_outcodes[i1] & m_outcodes[i2]) continue;
      const C3DVector &q0 = mesh.positions[i0], &q1 = mesh.positions[i1], &q2 = mesh.positions[i2];
      if (Dot(Cross(q1 - q0, q2 - q0), eye - q0) < 0.0f) continue;  // turned away from the light
      for (const C3DVector* q : {&q0, &q1, &q2}) {
        Color(CColor32(a, a, a, a));
        Vertex(q->x, q->y, q->z);
      }
    }
    End();
  }
  PopRenderState();
}

int32_t CFixedView3DItem::Update(int32_t ms) {
  const int32_t previous = CFixedViewItem::Update(ms);
  // The 3D items of the scene walk, fall and trigger in this view.
  if (CScene* current = CurrentScene(); current && current->GetSceneItem() == this)
    for (CItem* item : current->Get3DItems())
      if (auto* character = dynamic_cast<C3DItem*>(item); character && character->GetOwner() != this)
        character->SetOwner(this);
  Pick();
  return previous;
}

void CFixedView3DItem::Pick() {
  CCamera* camera = SceneCamera();
  CWorldHost* host = GetWorldHost();
  if (!camera || !host) return;
  int32_t x = 0, y = 0;
  host->GetMousePosition(x, y);
  const float nearInverse = camera->m_near > 0.0f ? 1.0f / camera->m_near : 1.0f;
  const float farInverse = camera->m_far > 0.0f ? 1.0f / camera->m_far : 0.0001f;
  const C3DVector start = ToWorld(camera->m_frame, camera->Unproject(float(x), float(y), nearInverse));
  const C3DVector end = ToWorld(camera->m_frame, camera->Unproject(float(x), float(y), farInverse));
  const CSegmentHit hit = m_database->IntersectSegment(start, end, kPickMargin);
  pointerPoint = hit.object ? hit.point : clickPoint;
  if (!hit.object || !host->IsButtonDown(0, false) || host->IsButtonDown(0, true)) return;
  clickPoint = hit.point;
  CScriptManager* scripts = host->GetScriptManager();
  if (!scripts) return;
  const bool handled = m_scriptHandle != -1 && scripts->Notify(m_scriptHandle, "FixedViewClicNotify", "");
  if (!handled) scripts->Notify("DefaultFixedViewClicNotify", "");
}

CGroundPath CFixedView3DItem::FindPath(const std::string& ground, const C3DVector& start, const C3DVector& goal) {
  const auto it = grounds.find(ground);
  return it != grounds.end() ? it->second.FindPath(start, goal) : CGroundPath();
}

std::string CFixedView3DItem::GetUserInfo(const std::string& object) const {
  for (const auto& [key, node] : m_database->nodes)
    if (node.name == object) return node.user;
  return std::string();
}

bool CFixedView3DItem::FindFramePose(const char* name, C3DVector* position, CQuaternion* rotation) {
  CFrame* frame = name ? m_database->FindFrame(name) : nullptr;
  if (!frame) return false;
  if (position) frame->GetPosition(*position, CFrame::s_pRootFrame);
  if (rotation) frame->GetRotation(*rotation, CFrame::s_pRootFrame);
  return true;
}

CFrame* CFixedView3DItem::FindDatabaseFrame(const std::string& name) {
  return m_database ? m_database->FindFrame(name.c_str()) : nullptr;
}

bool CFixedView3DItem::HasFrame(const char* name) { return name && m_database->FindFrame(name); }

#include "engine/render3d/fixed_view_3d_item.h"

#include <cctype>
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
#include "engine/math3d/rotation.h"
#include "engine/math3d/strutil.h"
#include "engine/render/display.h"
#include "engine/render/render_state.h"
#include "engine/render3d/item3d.h"
#include "engine/script/script_manager.h"
#include "engine/world/decor.h"
#include "engine/world/scene.h"
#include "engine/world/world_host.h"

namespace {

constexpr float kFieldOfView = 3.14159265358979f * 0.42222222f;
constexpr float kPickMargin = 0.0001f;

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

}  // namespace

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

CFixedView3DItem::~CFixedView3DItem() { Release(); }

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
  BuildGrounds();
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
    PopRenderState();
  }
  // The items are drawn on a cleared depth; in developer mode only while
  // the toggle of Z is on, so that the scene's depth shows where they stand.
  if (!GetCoreConfig()->IsDevMode() || IsKeyToggled(kKeyDepthClear))
    CDisplay::ClearViewport(2 | 4, CColor32(0u), 1.0f, 0);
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

bool CFixedView3DItem::HasFrame(const char* name) { return name && m_database->FindFrame(name); }

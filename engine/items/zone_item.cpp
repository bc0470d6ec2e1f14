#include "engine/items/zone_item.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <typeinfo>

#include "engine/base/log.h"
#include "engine/base/watch.h"
#include "engine/items/items_seams.h"
#include "engine/math3d/intersect.h"
#include "engine/render/debug_draw3d.h"
#include "engine/world/scene.h"
#include "engine/script/script_manager.h"

namespace {

constexpr uint32_t kOutlineGreen = 0xff00ff00u;
// Corner coordinates beyond this are no screen pixel; they are held here so
// the integer test never overflows.
constexpr float kCoordinateLimit = 1.0e6f;

int32_t ToPixel(float v) {
  if (!std::isfinite(v)) return 0;
  return int32_t(std::clamp(v, -kCoordinateLimit, kCoordinateLimit));
}

C3DVector Corner(const float (*corners)[3], int i) { return C3DVector(corners[i][0], corners[i][1], corners[i][2]); }

// A quadrilateral that covers no area, or has a corner that is no number.
bool IsDegenerate(const float (&corners)[4][3]) {
  for (const auto& c : corners)
    for (float v : c)
      if (!std::isfinite(v)) return true;
  auto cross = [&](int a, int b, int c) {
    const C3DVector u = Corner(corners, b) - Corner(corners, a), v = Corner(corners, c) - Corner(corners, a);
    const C3DVector n(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
    return n.x * n.x + n.y * n.y + n.z * n.z;
  };
  return cross(0, 1, 2) == 0.0f && cross(2, 3, 0) == 0.0f;
}

}  // namespace

bool CZoneItem::s_enabled = true;
bool CZoneItem::s_targetCursor = true;

void NotifyHoverLeft(int32_t handle, const std::string& hoverName) {
  CItemsHost* host = GetItemsHost();
  CScriptManager* scripts = host->GetScriptManager();
  if (scripts && hoverName.size() >= 3) {
    const std::string name = hoverName.substr(3);
    if (hoverName.compare(0, 3, "SPW") == 0)
      scripts->SpriteNotifyScript(handle, name.c_str(), false, false);
    else
      scripts->ZoneClicNotifyScript(handle, name.c_str(), false, false);
  }
  host->SetHoverName(std::string());
}

CZoneItem::CZoneItem() : CItem(kItemZone) {}

CZoneItem::~CZoneItem() { m_corners = nullptr; }

bool CZoneItem::RegisterLoader() { return CItem::AddLoader("CZoneItem", Loader, Creater, Destroyer, 0); }

bool CZoneItem::Loader(int32_t file, void** data) {
  auto* record = new (std::nothrow) Record();
  if (!record) return false;
  ReadItemString(file, record->name);
  ReadItemBytes(file, record->corners, int32_t(sizeof(record->corners)));
  ReadItemString(file, record->level);
  ReadItemString(file, record->decor);
  ReadItemString(file, record->scene);
  ReadItemBytes(file, &record->extra, 1);
  if (record->extra) {
    ReadItemString(file, record->extra1);
    ReadItemString(file, record->extra2);
  }
  *data = record;
  return true;
}

CItem* CZoneItem::Creater(void* data, CScene* scene) {
  auto* record = static_cast<Record*>(data);
  if (!record) return nullptr;
  auto* zone = new (std::nothrow) CZoneItem();
  if (!zone) return nullptr;
  CItemSceneHost* scenes = GetItemSceneHost();
  zone->SetSceneItem(scenes->GetPanoramaItem(scene));
  if (!zone->Create(record->name.c_str(), record->corners, &record->level, &record->decor, &record->scene,
                    &record->extra, &record->extra1, &record->extra2)) {
    delete zone;
    return nullptr;
  }
  // Such a zone is kept (scripts may name it) but can never be hit.
  if (IsDegenerate(record->corners))
    LogMessage("Erreur( CZoneItem \\ Creater ) : Zone %s degeneree, jamais atteinte !\n", record->name.c_str());
  zone->SetScriptHandle(scenes->GetSceneScriptHandle(scene));
  zone->SetNotify(true, scene);
  zone->m_scene = scene;
  return zone;
}

void CZoneItem::Destroyer(void* data, CScene*) { delete static_cast<Record*>(data); }

bool CZoneItem::Create(const char* name, const float (*corners)[3], const std::string* level,
                       const std::string* decor, const std::string* scene, const uint8_t* extra,
                       const std::string* extra1, const std::string* extra2) {
  if (!CItem::Init(name, 0.0f, 0.0f, 0.0f, 0.0f)) return false;
  m_corners = corners;
  m_unusable = false;
  for (int i = 0; corners && i < 4; ++i)
    for (int k = 0; k < 3; ++k) m_unusable = m_unusable || !std::isfinite(corners[i][k]);
  m_level = level;
  m_decor = decor;
  m_sceneTarget = scene;
  m_extra = extra;
  m_extra1 = extra1;
  m_extra2 = extra2;
  return true;
}

void CZoneItem::Release() { m_corners = nullptr; }

void CZoneItem::SetScene(CScene* scene) { m_scene = scene; }

bool CZoneItem::SetSceneItem(CSceneItem* item) {
  if (!item) return false;
  m_sceneItem = item;
  return true;
}

bool CZoneItem::HitTest(int32_t x, int32_t y) { return m_enabled && HitTestExact(x, y); }

bool CZoneItem::HitTestExact(int32_t x, int32_t y) {
  const CSceneItem* sceneItem = m_sceneItem;
  if (!sceneItem || !m_corners || m_unusable) return false;
  if (typeid(*sceneItem) == typeid(CWarpItem)) {
    CCamera& camera = CWarpItem::GetCamera();
    const C3DVector p = camera.Unproject(float(x), float(y), 0.0001f);
    CQuaternion q;
    camera.m_frame.GetRotation(q, CFrame::s_pRootFrame);
    const C3DVector d = RotateVector(q, p);
    const C3DVector origin(0.0f, 0.0f, 0.0f);
    return IntersectRayTriangle(origin, d, Corner(m_corners, 0), Corner(m_corners, 1), Corner(m_corners, 2), 3)
                   .flags != 0 ||
           IntersectRayTriangle(origin, d, Corner(m_corners, 2), Corner(m_corners, 3), Corner(m_corners, 0), 3)
                   .flags != 0;
  }
  bool inside = false;
  for (int i = 0, j = 3; i < 4; j = i++) {
    const int64_t xi = ToPixel(m_corners[i][0]), yi = ToPixel(m_corners[i][1]);
    const int64_t xj = ToPixel(m_corners[j][0]), yj = ToPixel(m_corners[j][1]);
    if (((y >= yi && y < yj) || (y >= yj && y < yi)) && x < xi + (y - yi) * (xj - xi) / (yj - yi)) inside = !inside;
  }
  return inside;
}

int32_t CZoneItem::Update(int32_t ms) {
  const int32_t previous = CItem::Update(ms);
  CItemsHost* host = GetItemsHost();
  CScriptManager* scripts = host->GetScriptManager();
  const std::string key = GetKey();
  const bool hasScript = m_scriptHandle != -1;
  if (!s_enabled) {
    if (host->GetHoverName() == key && hasScript) {
      if (scripts) scripts->ZoneClicNotifyScript(m_scriptHandle, m_name.c_str(), false, false);
      host->SetHoverName(std::string());
    }
    return previous;
  }
  if (!host->IsCursorShown()) return previous;
  int32_t mx = 0, my = 0;
  host->GetMousePosition(mx, my);
  if (!HitTest(mx, my) || !m_visible || !m_enabled) {
    if (host->GetHoverName() == key && hasScript) {
      if (scripts) scripts->ZoneClicNotifyScript(m_scriptHandle, m_name.c_str(), false, false);
      host->SetHoverName(std::string());
    }
    return previous;
  }
  const bool known = !m_decor || strcasecmp(m_decor->c_str(), "unknow") != 0;
  const int32_t cursor = (s_targetCursor || known) ? 9 : 8;
  if (!host->IsCursorClaimed()) {
    if (hasScript)
      PostNotify("SetCursor", nullptr, cursor);
    else
      host->SetCurCursor(cursor);
    host->SetCursorClaimed(true);
  }
  if (!host->GetClaimedName().empty()) return previous;
  host->SetClaimedName(key);
  if (host->IsLeftClick()) {
    // The click's script may end this zone's scene: from here on only the
    // host is read.
    ClickRoad();
    host->ClearButtons();
    return previous;
  }
  if (hasScript && host->GetHoverName() != key) {
    // The leaving notification may end the scene and this zone with it; the
    // zone is then no longer hovered.
    CWatch<CItem> self(this);
    if (!host->GetHoverName().empty()) NotifyHoverLeft(m_scriptHandle, host->GetHoverName());
    if (!self) return previous;
    if (scripts) scripts->ZoneClicNotifyScript(m_scriptHandle, m_name.c_str(), true, false);
  }
  return previous;
}

void CZoneItem::ClickRoad() {
  CItemsHost* host = GetItemsHost();
  CScriptManager* scripts = host->GetScriptManager();
  const int32_t type = GetItemSceneHost()->GetSceneType(m_scene);
  // Copies of what the click acts on: the script may end the scene and
  // delete this zone, and the change of place or the default notification
  // that follows its answer still goes where the zone pointed.
  const std::string name = m_name;
  const std::string level = m_level ? *m_level : std::string();
  const std::string decor = m_decor ? *m_decor : std::string();
  const std::string scene = m_sceneTarget ? *m_sceneTarget : std::string();
  const bool sceneChange = m_extra && *m_extra != 0;
  const std::string extra1 = m_extra1 ? *m_extra1 : std::string();
  const std::string extra2 = m_extra2 ? *m_extra2 : std::string();
  const int32_t handle = m_scriptHandle;
  // Nothing of this zone is read after the script ran.
  if (handle != -1) {
    const bool answer = scripts && scripts->ZoneClicNotifyScript(handle, name.c_str(), true, true);
    if (answer && type == 0) {
      if (!sceneChange)
        host->QueueLevelChange(level.c_str(), decor.c_str(), scene.c_str());
      else
        host->QueueSceneChange(level.c_str(), decor.c_str(), scene.c_str(), extra1.c_str(), extra2.c_str());
    } else if (!answer && type == 2 && scripts) {
      const std::string text = "DefaultZoneClicNotify (\"" + name + "\", \"" + level + "\", \"" + decor +
                               "\", \"" + scene + "\")";
      scripts->DoString(text.c_str());
    }
    return;
  }
  if (type == 2 && scripts) {
    const std::string text = "DefaultZoneClicNotify (\"" + level + "\", \"" + decor + "\", \"" + scene + "\")";
    scripts->DoString(text.c_str());
  }
}

void CZoneItem::OnPaint() {
  if (!m_corners || !items::DeveloperKeyDown("k")) return;
  Halvane::CSurface* screen = GetItemsHost()->GetDrawSurface();
  if (!screen) return;
  CCamera& camera = CWarpItem::GetCamera();
  C3DVector position;
  camera.m_frame.GetPosition(position, CFrame::s_pRootFrame);
  camera.m_frame.SetPosition(CFrame::s_pRootFrame, C3DVector(0.0f, 0.0f, 0.0f));
  screen->VirtualLock(0);
  for (int i = 0; i < 4; ++i)
    DrawLine3D(*screen, camera, CFrame::s_pRootFrame, Corner(m_corners, i), Corner(m_corners, (i + 1) % 4),
               kOutlineGreen);
  screen->VirtualUnlock();
  camera.m_frame.SetPosition(CFrame::s_pRootFrame, position);
}

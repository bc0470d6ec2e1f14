/*
 * Builds the full-screen fixed-view item of a scene from a file record. Loader reads three strings
 * into a Record, Creater allocates the item and hands it to CreateFromRecord, which makes it the
 * scene's panorama item before Create3D builds the background picture and names the scene
 * database, and Destroyer frees the record. Each update sets the default cursor, either on the
 * host or through the scene's script, and painting draws the background picture or clears to grey
 * while the view is hidden.
 */
#include "engine/items/fixed_view_item.h"

#include <new>

#include "engine/base/log.h"
#include "engine/items/items_seams.h"
#include "engine/render/display.h"

namespace {
// Colour the viewport is cleared to while the view is not visible.
constexpr uint32_t kHiddenGrey = 0xff808080u;
// Cursor chosen at every update, whether set on the host or posted to the script.
constexpr int32_t kDefaultCursor = 8;
}  // namespace

CFixedViewItem::CFixedViewItem() : CSceneItem(kItemFixedView) {}

CFixedViewItem::~CFixedViewItem() = default;

bool CFixedViewItem::RegisterLoader() { return CItem::AddLoader("CFixedViewItem", Loader, Creater, Destroyer, 0); }

bool CFixedViewItem::Loader(int32_t file, void** data) {
  // On a failed allocation the error is logged, false is answered and *data is left untouched.
  auto* record = new (std::nothrow) Record();
  if (!record) {
    LogMessage("Erreur( CFixedViewItem \\ Loader ) : Erreur allocation stucture loader  !\n");
    return false;
  }
  // The three strings are read in this order, and CreateFromRecord uses them as name, picture and
  // scene file.
  ReadItemString(file, record->name);
  ReadItemString(file, record->picture);
  ReadItemString(file, record->scene);
  *data = record;
  return true;
}

CItem* CFixedViewItem::Creater(void* data, CScene* scene) {
  // The nothrow allocation lets a failed new reach CreateFromRecord as null, where it is logged.
  return CreateFromRecord(data, scene, new (std::nothrow) CFixedViewItem());
}

CItem* CFixedViewItem::CreateFromRecord(void* data, CScene* scene, CFixedViewItem* item) {
  auto* record = static_cast<Record*>(data);
  // A null record still frees the given item; deleting a null item does nothing.
  if (!record) {
    delete item;
    return nullptr;
  }
  if (!item) {
    LogMessage("Erreur( CFixedViewItem \\ Creater ) : Erreur allocation objet  !\n");
    return nullptr;
  }
  CItemSceneHost* scenes = GetItemSceneHost();
  // The neutral scene host answers -1, which makes Update set the cursor directly instead of
  // posting it.
  item->SetScriptHandle(scenes->GetSceneScriptHandle(scene));
  item->SetNotify(true, scene);
  // The item is registered before Create3D, so the failure path must unregister it before deleting
  // it, or the scene keeps a dangling pointer.
  scenes->SetPanoramaItem(scene, item);
  CItemsHost* host = GetItemsHost();
  // The view covers the screen from (0, 0) at the host's size, 640 by 480 with the neutral host.
  if (!item->Create3D(record->name.c_str(), record->picture.c_str(), record->scene.c_str(), 0.0f, 0.0f,
                      float(host->GetScreenWidth()), float(host->GetScreenHeight()))) {
    LogMessage("Erreur( CFixedViewItem \\ Creater ) : Erreur création objet  !\n");
    scenes->SetPanoramaItem(scene, nullptr);
    delete item;
    return nullptr;
  }
  return item;
}

// Frees a Record made by Loader.
void CFixedViewItem::Destroyer(void* data, CScene*) { delete static_cast<Record*>(data); }

// Example: "C:\views\hall.png" loses "C:", then the dot after the last slash, giving
// "\views\hall". A dot only in a folder name, as in "a.b\c", is kept because it lies before the
// last slash.
std::string CFixedViewItem::ScenePathOf(const std::string& file) {
  std::string path = file;
  if (path.size() >= 2 && path[1] == ':') path.erase(0, 2);
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of("\\/");
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
  return path;
}

bool CFixedViewItem::Create(const char* name, const char* file, float x, float y, float width, float height) {
  if (!CItem::Init(name, x, y, width, height)) {
    LogMessage("Erreur( CFixedViewItem \\ Create ) : Erreur creation class de base !\n");
    return false;
  }
  SetBackground(file);
  // A null file gives an empty scene path.
  m_scenePath = ScenePathOf(file ? file : "");
  return true;
}

bool CFixedViewItem::Create3D(const char* name, const char* file, const char* sceneFile, float x, float y,
                              float width, float height) {
  if (!Create(name, file, x, y, width, height)) return false;
  // A null or empty scene file falls back to the derived path, e.g. "\views\hall" gives
  // "\views\hall.db".
  m_sceneFile = sceneFile && *sceneFile ? sceneFile : m_scenePath + ".db";
  return true;
}

bool CFixedViewItem::SetBackground(const char* file) {
  CItemsHost* host = GetItemsHost();
  // The ambient sounds are kept running before the picture loads; the reset frees any earlier
  // background, and a null picture from the host leaves none while still answering true.
  host->UpdateAmbiance();
  m_background.reset(host->CreatePictureItem("Background", file ? file : ""));
  return true;
}

int32_t CFixedViewItem::Update(int32_t ms) {
  // The base update runs first, and its result is returned unchanged.
  const int32_t previous = CItem::Update(ms);
  if (m_scriptHandle == -1)
    GetItemsHost()->SetCurCursor(kDefaultCursor);
  else
    PostNotify("SetCursor", nullptr, kDefaultCursor);
  return previous;
}

void CFixedViewItem::OnPaint() {
  // While hidden, the grey clear replaces the background entirely.
  if (!m_visible) {
    CDisplay::ClearViewport(3, CColor32(kHiddenGrey), 1.0f, 0);
    return;
  }
  if (m_background) m_background->OnPaint();
}

void CFixedViewItem::Refresh() {
  // The drawing surface is fetched before the base refresh, and the background is refreshed after
  // it.
  m_surface = GetItemsHost()->GetDrawSurface();
  CItem::Refresh();
  if (m_background) m_background->Refresh();
}

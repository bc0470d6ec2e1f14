#include "engine/world/decor.h"

#include <algorithm>
#include <exception>
#include <new>

#include "engine/audio/sound_manager_ex.h"
#include "engine/base/log.h"
#include "engine/files/file_manager.h"
#include "engine/scene3d/scene_database.h"
#include "engine/world/interface.h"
#include "engine/world/item.h"
#include "engine/world/record_reader.h"
#include "engine/world/scene.h"
#include "engine/world/scene_loader.h"
#include "engine/world/world_host.h"

namespace {
int32_t AmbianceSlot() {
  const int32_t slot = GetWorldHost()->GetAmbianceSet();
  return slot < 0 || slot >= CDecor::kAmbianceSlots ? 0 : slot;
}
}  // namespace

CDecor::CDecor() : m_curScene(m_scenes.end()) {}

CDecor::~CDecor() {
  Deactivate();
  DeleteKeptItems();
  for (auto& entry : m_scenes) delete entry.second;
  m_scenes.clear();
  m_hasCurScene = false;
}

bool CDecor::Create(CRecordReader& reader, std::string& name, CDecor*& decor, CLevel* level) {
  decor = new (std::nothrow) CDecor();
  if (!decor) {
    LogMessage("Erreur( CDecor \\ Create ) : Erreur allocation objet decor impossible !");
    return false;
  }
  uint32_t count = 0;
  if (!reader.ReadText(name)) {
    LogMessage(reader.TextTooLong() ? "Erreur( CDecor \\ Create ) : Erreur nom de decor trop long !"
                                    : "Erreur( CDecor \\ Create ) : Erreur lecture nom de decor !");
    return false;
  }
  if (!reader.ReadCount(count, kMinSceneRecord)) {
    LogMessage("Erreur( CDecor \\ Create ) : Erreur nombre de scenes %u invalide !", count);
    return false;
  }
  decor->m_level = level;
  decor->m_name = name;
  for (uint32_t i = 0; i < count; ++i) {
    std::string sceneName;
    CScene* scene = nullptr;
    if (!CSceneLoader::Create(reader, sceneName, scene, decor)) {
      delete scene;
      LogMessage("Erreur( CDecor \\ Create ) : Erreur lecture scene !");
      return false;
    }
    if (!decor->AddScene(sceneName, scene)) {
      delete scene;
      LogMessage("Erreur( CDecor \\ Create ) : Erreur ajout scene -> decor !");
      return false;
    }
  }
  // A damaged ambiance leaves nothing to find the database name by.
  if (!ReadAmbianceRecord(reader, decor->m_ambiances[0]) || !reader.ReadText(decor->m_databaseName)) {
    LogMessage(reader.TextTooLong() ? "Erreur( CDecor \\ Create ) : Erreur nom de base trop long !"
                                    : "Erreur( CDecor \\ Create ) : Erreur lecture ambiance !");
    return false;
  }
  decor->LoadFrames();
  return true;
}

bool CDecor::AddScene(const std::string& name, CScene* scene) {
  if (m_scenes.count(name)) {
    LogMessage("Erreur( CDecor \\ AddScene ) : Erreur scene %.200s existant !", name.c_str());
    return false;
  }
  m_scenes.emplace(name, scene);
  return true;
}

CScene* CDecor::FindScene(const char* name) {
  for (auto& entry : m_scenes)
    if (name && entry.second->GetName() == name) return entry.second;
  return nullptr;
}

bool CDecor::SetCurScene(const char* name) {
  auto found = m_scenes.begin();
  for (; found != m_scenes.end(); ++found)
    if (name && found->second->GetName() == name) break;
  if (found == m_scenes.end()) {
    LogMessage("Erreur( CDecor \\ SetCurScene ) : Erreur scene %.200s inexistant !", name ? name : "");
    return false;
  }
  // The leave script may unload the level, the decor with it.
  CWatch<CDecor> self(this);
  if (m_hasCurScene) m_curScene->second->Deactivate();
  if (!self) return false;
  m_curScene = found;
  m_hasCurScene = true;
  found->second->Activate();
  return true;
}

void CDecor::DeleteSoundManager() {
  if (!m_soundManager) return;
  if (CInterface* root = GetWorldHost()->GetRootInterface()) root->ClearDecorSoundManager(&m_soundManager);
  GetWorldHost()->UnregisterSoundManager(m_soundManager);
  delete m_soundManager;
  m_soundManager = nullptr;
}

void CDecor::Activate() {
  DeleteSoundManager();
  m_soundManager = new (std::nothrow) CSoundManagerEx();
  if (!m_soundManager) {
    LogMessage("Erreur( CDecor \\ Activate ) : Erreur allocation gestinaire de son !");
    return;
  }
  GetWorldHost()->RegisterSoundManager(m_soundManager);
  if (CInterface* root = GetWorldHost()->GetRootInterface()) root->SetDecorSoundManager(&m_soundManager);
  m_ambianceRunning = false;
}

void CDecor::Deactivate() {
  if (m_hasCurScene) {
    // The scene stays current while its leave script runs; the script may
    // unload the level, the decor with it.
    CWatch<CDecor> self(this);
    m_curScene->second->Deactivate();
    if (!self) return;
    m_hasCurScene = false;
    m_curScene = m_scenes.end();
  }
  if (m_ambianceRunning) {
    m_ambiances[AmbianceSlot()].Stop(m_soundManager);
    m_ambianceRunning = false;
  }
  if (m_soundManager)
    for (const auto& entry : m_soundNames) m_soundManager->DestroySound(entry.first.c_str());
  DeleteSoundManager();
}

void CDecor::StartAmbiance() {
  if (m_ambianceRunning) return;
  m_ambiances[AmbianceSlot()].Start(m_soundManager);
  m_ambianceRunning = true;
}

void CDecor::Update(int32_t ms) {
  if (!m_hasCurScene) {
    LogMessage("Erreur( CDecor \\ Update ) : Erreur iterateur de scene invalide !");
    return;
  }
  // The scene's items and script may unload the level, the decor with it.
  CWatch<CDecor> self(this);
  if (m_curScene->second->IsActive()) m_curScene->second->Update(ms);
  if (self) UpdateAmbiance();
}

void CDecor::UpdateAmbiance() {
  if (!m_soundManager) return;
  const uint32_t time = static_cast<uint32_t>(GetWorldHost()->GetClockMs());
  // The sounds' scripts may leave the decor (its manager goes) or unload
  // its level.
  const CWatch<CDecor> self(this);
  m_soundManager->Update(time);
  if (self) m_ambiances[AmbianceSlot()].Update(m_soundManager, time);
}

void CDecor::SwitchAmbiance(int32_t oldSlot, int32_t newSlot) {
  if (oldSlot >= 0 && oldSlot < kAmbianceSlots) m_ambiances[oldSlot].Stop(m_soundManager);
  if (newSlot >= 0 && newSlot < kAmbianceSlots) m_ambiances[newSlot].Start(m_soundManager);
}

bool CDecor::SetView(const char* view, bool smooth) {
  if (!m_hasCurScene) {
    LogMessage("Erreur( CDecor \\ CDecor ) : Erreur iterateur de scene invalide !");
    return false;
  }
  return m_curScene->second->SetView(view, smooth);
}

void CDecor::SetCurCamera(const CQuaternion& rotation, const C3DVector& position, float fov) {
  if (!m_hasCurScene) {
    LogMessage("Erreur( CDecor \\ SetCurCamera ) : Erreur iterateur de scene invalide !");
    return;
  }
  m_curScene->second->SetCameraView(rotation, position, fov);
}

float CDecor::AngleToView(const char* view, bool vertical) {
  if (!m_hasCurScene) {
    LogMessage("Erreur( CDecor \\ AngleToView ) : Erreur iterateur de scene invalide !");
    return 0.0f;
  }
  return static_cast<float>(m_curScene->second->AngleToView(view, vertical));
}

bool CDecor::LoadFrames() {
  m_frames.clear();
  m_cameras.clear();
  CSceneDatabase database;
  bool loaded = false;
  CFileManager* files = GetWorldHost()->GetFileManager();
  // An empty name names no file: it never opens a folder.
  if (files && !m_databaseName.empty()) {
    for (const std::string& name : {"db\\" + m_databaseName + ".db", m_databaseName}) {
      std::istream* in = files->OpenStream(name.c_str(), std::ios::in | std::ios::binary);
      if (!in) continue;
      try {
        database.Load(*in);
        loaded = true;
      } catch (const std::exception&) {
        // The database reader has logged why; the decor goes on without it.
      }
      files->CloseStream(in);
      break;
    }
  }
  if (!loaded) {
    LogMessage("Erreur( CDecor \\ LoadFrames ) : probleme de chargement de db !");
    return false;
  }
  for (const auto& [name, node] : database.nodes)
    m_frames.insert_or_assign(name, CFrame(nullptr, node.position, node.rotation, node.scale));
  CWorldHost* host = GetWorldHost();
  const int width = host->GetScreenWidth();
  const int height = host->GetScreenHeight();
  CCamera camera;
  for (const auto& entry : database.cameras) {
    camera.SetCenter(width / 2.0f, height / 2.0f);
    camera.SetViewport(0, 0, width - 1, height - 1);
    camera.SetFieldOfView(CCamera::kDefaultFieldOfView, width, height, width, height);
    camera.SetFromRecord(entry.second);
    camera.SetNear(50.0f);
    camera.SetFar(50000.0f);
    m_cameras.push_back(camera);
  }
  return true;
}

std::pair<bool, CFrame> CDecor::GetFrame(const std::string& name) const {
  auto found = m_frames.find(name);
  if (found == m_frames.end()) return {false, CFrame()};
  return {true, found->second};
}

void CDecor::GetCurrentWarpFrame(CFrame& frame) const {
  CScene* scene = dynamic_cast<CScene*>(GetWorldHost()->GetCurScene());
  frame.Copy(GetFrame(WarpFrameName(scene ? scene->GetName() : std::string())).second);
}

CCamera* CDecor::FindCamera(const std::string& name) {
  for (CCamera& camera : m_cameras)
    if (camera.m_name == name) return &camera;
  return nullptr;
}

void CDecor::KeepItems(const std::vector<CItem*>& items) {
  // Items still kept from an earlier deactivation that no scene took over
  // are the decor's own: a scene deactivated again (its items already
  // handed over) would otherwise drop them unfreed.
  for (CItem* item : m_keptItems)
    if (item && std::find(items.begin(), items.end(), item) == items.end()) DeleteWorldItem(item);
  m_keptItems = items;
}

CItem* CDecor::TakeKeptItem(const std::string& name) {
  for (CItem*& item : m_keptItems) {
    if (item && item->GetName() == name) {
      CItem* taken = item;
      item = nullptr;
      return taken;
    }
  }
  return nullptr;
}

void CDecor::DeleteKeptItems() {
  for (CItem*& item : m_keptItems) {
    DeleteWorldItem(item);
    item = nullptr;
  }
}

void CDecor::CacheScene(const char* name) {
  if (CScene* scene = FindScene(name)) scene->CacheItems();
}

void CDecor::FlushScene(const char* name) {
  if (CScene* scene = FindScene(name)) scene->FlushCachedItems();
}

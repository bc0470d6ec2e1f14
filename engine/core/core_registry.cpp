// The core's small registries: sound managers, ignored item names, the lens
// flares' visibility, the rotating 3D work surfaces, the ambiance set and the
// scripts' random numbers, and the print manager.
#include <new>

#include "engine/audio/sound_manager_ex.h"
#include "engine/core/core.h"
#include "engine/world/decor.h"
#include "engine/world/scene.h"
#include "engine/base/log.h"
#include "engine/ui/print_manager.h"
#include "platform/win32/win32.h"

// The managers are kept in a set, so registering one twice keeps a single entry and one
// unregistration removes it.
void CCore::RegisterSoundManager(CSoundManagerEx* manager) { m_soundManagers.insert(manager); }

bool CCore::UnRegisterSoundManager(CSoundManagerEx* manager) {
  // A count of zero erased means the manager was never registered (or already removed); that is
  // logged and reported as false.
  if (m_soundManagers.erase(manager) == 0) {
    LogMessage("Erreur( CCore \\ UnRegisterSoundManager ) : Sound manager introuvable !\n");
    return false;
  }
  return true;
}

void CCore::SetVolumeSfx(int32_t volume) {
  // The integer volume is passed unchanged, as a float, to every registered manager; the three
  // setters below do the same for their own category.
  for (CSoundManagerEx* manager : m_soundManagers) manager->SetSfxVolume(float(volume));
}

void CCore::SetVolumeVoice(int32_t volume) {
  for (CSoundManagerEx* manager : m_soundManagers) manager->SetVoiceVolume(float(volume));
}

void CCore::SetVolumeAmbient(int32_t volume) {
  for (CSoundManagerEx* manager : m_soundManagers) manager->SetAmbientVolume(float(volume));
}

void CCore::SetVolumeSfx3d(int32_t volume) {
  for (CSoundManagerEx* manager : m_soundManagers) manager->SetSfx3dVolume(float(volume));
}

void CCore::ForEachSoundManager(const std::function<void(CSoundManagerEx*)>& operation) {
  // The set is copied into watches before any operation runs, because an operation may unregister
  // or destroy managers while the walk goes on; a watch that reads back as null, or a manager no
  // longer in the set, is skipped.
  const std::vector<CWatch<CSoundManagerEx>> managers(m_soundManagers.begin(), m_soundManagers.end());
  for (const CWatch<CSoundManagerEx>& watch : managers)
    if (CSoundManagerEx* manager = watch; manager && m_soundManagers.count(manager)) operation(manager);
}

bool CCore::StopAllSounds() {
  ForEachSoundManager([](CSoundManagerEx* manager) { manager->StopAllSounds(); });
  return true;
}

void CCore::AttenuateCategorySounds(float factor) {
  for (CSoundManagerEx* manager : m_soundManagers) manager->AttenuateCategorySounds(factor);
}

void CCore::RestoreCategorySounds(float) {
  // The managers remember what each attenuation took away.
  for (CSoundManagerEx* manager : m_soundManagers) manager->RestoreCategorySounds();
}

// A null name is never ignored.
bool CCore::IsIgnoredItem(const char* name) const { return name && m_ignoredItems.count(name) != 0; }

void CCore::AddIgnoredItem(const char* name) {
  if (!name) return;
  m_ignoredItems.insert(name);
  CScene* scene = GetCurScenePtr();
  // The change flag is raised only when the current scene has an item of that name; with no
  // current scene the name is just recorded.
  if (scene && scene->FindItem(name)) m_bIgnoredItemsChanged = 1;
}

void CCore::RemoveIgnoredItem(const char* name) {
  if (!name) return;
  m_ignoredItems.erase(name);
  CScene* scene = GetCurScenePtr();
  if (scene && !scene->FindItem(name)) m_bIgnoredItemsChanged = 1;
}

void CCore::ResetIgnoredItemsList() { m_ignoredItems.clear(); }

void CCore::SetFlareVisible(bool visible) { m_bFlaresVisible = visible ? 1 : 0; }

namespace {
// The row of the smallest square that holds the size: 16, 32, 64, 128, else 256.
int WorkSurfaceRow(int32_t size) {
  // Worked example: a size of 100 passes 16, 32 and 64 and stops at row 3 (128 pixels); a size of
  // zero or below gets row 0, and anything past the last row's limit stays on the last row.
  int row = 0;
  while (row < CCore::kWorkSurfaceSizes - 1 && size > (16 << row)) ++row;
  return row;
}
}  // namespace

Halvane::CDirectDrawSurface* CCore::GetWorkSurface(int32_t size) {
  // The index is shared by all sizes and advances before use, so a returned surface comes back to
  // another caller after kWorkSurfacesPerSize further calls.
  m_workSurfaceIndex = (m_workSurfaceIndex + 1) % kWorkSurfacesPerSize;
  return &m_workSurfaces[WorkSurfaceRow(size)][m_workSurfaceIndex];
}

Halvane::CDirectDrawSurface* CCore::GetTextTileSurface(int32_t size) {
  if (!m_bUseHardware) return GetWorkSurface(size);
  const int row = WorkSurfaceRow(size);
  CTextTileRing& ring = m_textTiles[row];
  // The ring grows one tile at a time up to kSize; once full, next wraps to 0 and the oldest tile
  // is handed out again.
  if (ring.next == ring.surfaces.size()) {
    if (ring.surfaces.size() == CTextTileRing::kSize) {
      ring.next = 0;
    } else {
      auto surface = std::make_unique<Halvane::CDirectDrawSurface>();
      surface->Create(16 << row, 16 << row, m_workSurfaceFormat, 65);
      // A tile without a texture is freed by its unique_ptr and the ring is left unchanged, so the
      // next call tries again; this one falls back to a work surface.
      if (!surface->GetTexture()) return GetWorkSurface(size);
      ring.surfaces.push_back(std::move(surface));
    }
  }
  return ring.surfaces[ring.next++].get();
}

void CCore::CreateWorkSurfaces() {
  // Five sets, each of 256, 128, 64, 32 and 16 pixels; the array keeps one
  // row per size.
  for (int32_t set = 0; set < kWorkSurfacesPerSize; ++set)
    for (int32_t row = kWorkSurfaceSizes - 1; row >= 0; --row)
      m_workSurfaces[row][set].Create(16 << row, 16 << row, m_workSurfaceFormat, 65);
}

void CCore::SetAmbianceSet(int32_t index) {
  // Asking for the set already in use does nothing, so the scene and decor are only told of real
  // switches, with the old and new index.
  if (index == m_ambianceSet) return;
  const int32_t previous = m_ambianceSet;
  m_ambianceSet = index;
  if (CScene* scene = GetCurScenePtr()) scene->SwitchAmbiance(previous, index);
  if (CDecor* decor = GetCurDecorPtr()) decor->SwitchAmbiance(previous, index);
}

// The draw is scaled into 0..n and truncated: with n 10, a draw of 16384 gives 5.0002, so 5, and a
// draw of 32767 gives n itself.
int32_t CCore::Random(int32_t n) { return static_cast<int32_t>(win32::rand() / 32767.0 * n); }

bool CCore::BuildPrintManager() {
  DestroyPrintManager();
  m_printManager = new (std::nothrow) CPrintManager();
  if (!m_printManager) {
    LogMessage("Erreur( CCore \\ BuildPrintManager ) : Erreur allocation gestionaire d'impression !\n");
    return false;
  }
  // On this failure the half-made manager stays in m_printManager until DestroyPrintManager or the
  // next build.
  if (!m_printManager->Create()) {
    LogMessage("Erreur( CCore \\ BuildPrintManager ) : Erreur creation gestionaire d'impression !\n");
    return false;
  }
  return true;
}

void CCore::DestroyPrintManager() {
  // Deleting null does nothing, so this is fine to call when no manager was built.
  delete m_printManager;
  m_printManager = nullptr;
}

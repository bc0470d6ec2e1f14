// What the scene items need of the application core and of the scenes that
// own them, reached through settable process-wide interfaces: the core
// installs its host when it starts, the world model its scene access. Every
// operation has a neutral default, so items work (and are tested) without a
// core or a scene.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/render/pixel_format.h"
#include "engine/world/sprite_state.h"

class CFileManager;
class CScene;
class CScriptManager;
class CCamera;
class CFrame;
class CSoundManagerEx;
class CSceneItem;
class CSpwItem;
class CItem;
namespace Halvane {
class CSurface;
class CDirectDrawSurface;
}  // namespace Halvane

namespace items {
// The installed host's file manager: the one item files are read through.
CFileManager* GetFileManager();
}  // namespace items


// The core as the scene items use it.
class CItemsHost {
 public:
  virtual ~CItemsHost();

  virtual int32_t GetScreenWidth() { return 640; }
  virtual int32_t GetScreenHeight() { return 480; }
  // The surface items draw on (the core's drawing layer); null when none.
  virtual Halvane::CSurface* GetDrawSurface() { return nullptr; }
  // The format of the textures and software faces the core works in.
  virtual CPixelFormat GetTextureFormat() { return CPixelFormat::X8R8G8B8; }
  // The configured data set: the panorama quality tier.
  virtual int32_t GetDataSet() { return 1; }
  virtual bool IsHardware() { return true; }
  virtual bool IsFullScreen() { return false; }
  // The core's centre-view setting and its centred-mouse configuration.
  virtual bool IsCenterMouse() { return false; }
  // Game time in seconds: clock now - loop start + offset.
  virtual double GetGameTime() { return 0.0; }
  virtual CScriptManager* GetScriptManager() { return nullptr; }
  // The core's file manager, through which item files are read; null when
  // there is none (every open then fails).
  virtual CFileManager* GetFileManager() { return nullptr; }

  // Mouse and cursor.
  virtual void GetMousePosition(int32_t& x, int32_t& y) { x = y = 0; }
  virtual void SetMousePosition(int32_t, int32_t) {}
  // The raw movement of this frame.
  virtual void GetMouseMovement(int32_t& dx, int32_t& dy) { dx = dy = 0; }
  // Left button down in this frame and not in the previous one.
  virtual bool IsLeftClick() { return false; }
  // Forgets the buttons of this frame (a click is used once).
  virtual void ClearButtons() {}
  virtual bool IsCursorShown() { return true; }
  virtual bool SetCurCursor(int32_t) { return false; }
  // Whether a cursor was already chosen in this frame.
  virtual bool IsCursorClaimed() { return false; }
  virtual void SetCursorClaimed(bool) {}
  // The item that had the mouse at the end of the previous frame ("ZCN" or
  // "SPW" followed by its name) and the one that took it in this frame.
  virtual std::string GetHoverName() { return std::string(); }
  virtual void SetHoverName(const std::string&) {}
  virtual std::string GetClaimedName() { return std::string(); }
  virtual void SetClaimedName(const std::string&) {}

  // Jumps that zones ask for.
  virtual void QueueLevelChange(const char*, const char*, const char*) {}
  virtual void QueueSceneChange(const char*, const char*, const char*, const char*, const char*) {}
  // Keeps the current decor's ambient sounds running during long loads.
  virtual void UpdateAmbiance() {}
  // A texture-backed square work surface of at least the size; null when none.
  virtual Halvane::CDirectDrawSurface* GetWorkSurface(int32_t) { return nullptr; }
  // The natural-size picture item of a fixed view drawn on the core's
  // drawing layer at (0, 0); null when the picture cannot be shown.
  virtual CItem* CreatePictureItem(const char*, const char*) { return nullptr; }
};

// What the scene items ask of the scene that owns them. Scenes are opaque
// here; the world model answers for them.
class CItemSceneHost {
 public:
  virtual ~CItemSceneHost();

  virtual CScene* GetCurScene() { return nullptr; }
  // 0 panorama, 1 other, 2 fixed view (3D), as read from the scene file.
  virtual int32_t GetSceneType(CScene*) { return 0; }
  virtual int32_t GetSceneScriptHandle(CScene*) { return -1; }
  virtual CSceneItem* GetPanoramaItem(CScene*) { return nullptr; }
  virtual void SetPanoramaItem(CScene*, CSceneItem*) {}
  // The scene's 3D camera; null when it has none.
  virtual CCamera* GetSceneCamera(CScene*) { return nullptr; }
  // The sprite items of the scene in its item order.
  virtual std::vector<CSpwItem*> GetSpwItems(CScene*) { return {}; }
  // The sprite-state memory of the scene's decor; null without a decor.
  virtual CSpwStateMemory* GetSpriteStates(CScene*) { return nullptr; }
  // A named frame of the scene's decor or 3D data, copied into the frame.
  virtual bool FindFrame(CScene*, const char*, CFrame&) { return false; }
  // A named node of the database of the scene's fixed view, its pose in the
  // root frame copied into the frame.
  virtual bool FindSceneItemFrame(CScene*, const char*, CFrame&) { return false; }
  // The name of the scene database of the scene's decor.
  virtual std::string GetDecorDatabaseName(CScene*) { return std::string(); }
  virtual CSoundManagerEx* GetDecorSoundManager(CScene*) { return nullptr; }
};

// The installed interfaces, or neutral ones; never null. A null argument
// puts the neutral one back.
CItemsHost* GetItemsHost();
void SetItemsHost(CItemsHost* host);
CItemSceneHost* GetItemSceneHost();
void SetItemSceneHost(CItemSceneHost* host);

namespace items {
// Developer mode and the key of that engine name held down.
bool DeveloperKeyDown(const char* keyName);
}  // namespace items

// What the world model needs of the application core and of the subsystems
// built above it (widgets, message box, text items, panoramas, scene items),
// reached through one settable host until the core embeds these services.
// Every operation has a neutral default, so the world model works without a
// core: the script and file managers come from the script host's hooks, the
// screen is 640 x 480, no item is found and the cursor is shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/render/surface.h"
#include "platform/win32/win32.h"

class CCamera;
class CDecor;
class CFileManager;
class CInterface;
class CScreen;
class CItem;
class CSaveManager;
class CScriptManager;
class CSoundManagerEx;
class CStringManager;
class CWidgetBase;

// The values that open a message box: mode, kind 0..3, the text (by number
// or, for the text form, as given), position, result callback, its value
// and the script that receives the answer.
struct CMessageBoxRequest {
  int32_t mode = 1;
  int32_t kind = 0;
  int32_t textId = 0;
  bool hasText = false;
  std::string text;
  float x = 0.0f;
  float y = 0.0f;
  void (*callback)(int32_t answer, int32_t value) = nullptr;
  int32_t value = 0;
  int32_t scriptHandle = -1;
};

class CWorldHost {
 public:
  virtual ~CWorldHost();

  // Core services.
  virtual CScriptManager* GetScriptManager();
  virtual CFileManager* GetFileManager();
  virtual CStringManager* GetStringManager() { return nullptr; }
  virtual Halvane::CSurface* GetScreenSurface() { return nullptr; }
  // The surface each frame is drawn into and presented from (the device's
  // back buffer); it still holds the last frame until the next one draws.
  virtual Halvane::CSurface* GetRenderTarget() { return nullptr; }
  virtual uint16_t GetScreenWidth() { return 640; }
  virtual uint16_t GetScreenHeight() { return 480; }
  virtual void RegisterSoundManager(CSoundManagerEx*) {}
  virtual void UnregisterSoundManager(CSoundManagerEx*) {}
  // A load keeps the decor's sounds running (null: none); the core holds
  // what they tell scripts until the frame.
  virtual void KeepAmbianceRunning(CDecor* decor);
  // Items created at run time first, then the current scene's.
  virtual CItem* LookupItem(const char*) { return nullptr; }
  // The script handle of the current scene; -1 when there is none.
  virtual int32_t GetCurSceneScriptHandle() { return -1; }

  // Mouse and cursors.
  virtual void GetMousePosition(int32_t& x, int32_t& y) { x = y = 0; }
  // Button 0 left, 1 right, 2 middle; this frame's state or the previous one.
  virtual bool IsButtonDown(int32_t, bool /*previous*/) { return false; }
  virtual bool IsCursorShown() { return true; }
  virtual void ShowCursor(bool) {}
  virtual bool SetCurCursor(int32_t) { return false; }
  // The item that draws the current cursor; null when none.
  virtual CItem* GetCursorItem() { return nullptr; }
  // The end of an interface's drawing: the host paints the cursor there
  // when the active interface draws it.
  virtual void DrawInterfaceCursor(CInterface* /*interface*/) {}
  // The camera of the interfaces' screen space; null when the core has none.
  virtual CCamera* GetInterfaceCamera() { return nullptr; }

  // Scene items and panoramas.
  virtual void EnableZones(bool) {}
  virtual void EnableSprites(bool) {}
  virtual bool AreZonesEnabled() { return true; }
  virtual bool AreSpritesEnabled() { return true; }
  virtual void SetCameraScreen(float /*left*/, float /*right*/, float /*top*/, float /*bottom*/) {}

  // Widgets: a plain widget, or a container, of that name and rectangle;
  // deleted by its owner with delete. Null when no widget system is set.
  virtual CWidgetBase* CreateWidget(const char*, float, float, float, float, bool /*container*/) { return nullptr; }
  // The text item of a hint: the text in the font and colour, its size
  // taken from the text, its background on in the background colour.
  virtual CItem* CreateHintText(const char*, uint8_t /*font*/, uint32_t /*colour*/, uint32_t /*background*/) {
    return nullptr;
  }
  // The picture item a menu page shows behind its items: created from the
  // file on the surface at (x, y); null when it cannot be made.
  virtual CItem* CreatePicture(const char* /*name*/, const char* /*file*/, Halvane::CSurface* /*surface*/,
                               float /*x*/, float /*y*/) {
    return nullptr;
  }
  // The message-box module: builds the box and answers its widget, which
  // the module keeps until DeleteMessageBox; handles the widget events of
  // the box while it is shown.
  virtual CWidgetBase* OpenMessageBox(const CMessageBoxRequest&) { return nullptr; }
  virtual void DeleteMessageBox() {}
  virtual void MessageBoxEvent(CWidgetBase*, int32_t /*code*/, intptr_t /*argument*/) {}

  // Interfaces and scenes: the root interface (inventory, dialogue lines),
  // the active one, and the current scene that owns dialogue scripts; null
  // when there is none.
  virtual CInterface* GetRootInterface() { return nullptr; }
  virtual CInterface* GetActiveInterface() { return nullptr; }
  virtual CScreen* GetCurScene() { return nullptr; }

  // Levels and scenes: the core's ignored item names and the flag telling
  // that they changed for the current scene (read and cleared in one go),
  // the lens flares, the hover names of this frame and the last one, the
  // ambiance slot in use, the rendering mode, the game clock in
  // milliseconds, the sprite library's cache, and the run-time items that
  // pages hold (deleted through the core, which forgets them first).
  virtual bool IsIgnoredItem(const char*) { return false; }
  virtual bool TakeIgnoredItemsChanged() { return false; }
  virtual bool IsFlareVisible() { return false; }
  virtual void UpdateFlares(int32_t /*ms*/) {}
  virtual void DrawFlares() {}
  virtual void ShiftHoverNames() {}
  virtual int32_t GetAmbianceSet() { return 0; }
  virtual bool IsHardwareRendering() { return false; }
  virtual int32_t GetClockMs() { return 0; }
  virtual void FlushSpriteCache() {}
  virtual bool DestroyRuntimeItem(CItem* item);
  // An item about to be deleted by its owner (a scene leaving its items):
  // the lists that scripts read (an inventory, a drag, a menu page) let it
  // go first, as scripts see them do. A holder of one item keeps a watch,
  // which the deletion clears whichever path deletes it.
  virtual void ForgetItem(CItem* /*item*/) {}
  // Menus: a screen transition of the kind and the fixed cursor entry.
  virtual void StartTransition(int32_t /*kind*/) {}
  virtual void SetFixedCursor(int32_t /*index*/) {}
  // Movies: the text item that shows subtitles (the core's "SubTitle").
  virtual CItem* GetSubtitleItem() { return nullptr; }

  // Saves: the current player profile (empty when none), the install folder
  // (the core's by default), the language id of the keyboard layout (dates
  // are written day first under the French ones), and the drawing of a
  // thumbnail as a screen quad with its top-left corner at pixel (x, y).
  virtual std::string GetProfileName() { return std::string(); }
  virtual std::string GetInstallFolder();
  virtual int32_t GetKeyboardLanguage();
  virtual void DrawThumbnail(const Halvane::CSurface&, int32_t /*x*/, int32_t /*y*/) {}
  // The core's save manager; null when there is none.
  virtual CSaveManager* GetSaveManager() { return nullptr; }

  // Printing: the window a screenshot copies (null when there is none) and
  // the character set of the current language, which printed fonts use.
  virtual HWND GetMainWindow() { return nullptr; }
  virtual int32_t GetCharacterSet() { return 0; }
};

// The installed host, or a default one; never null.
CWorldHost* GetWorldHost();
// Installs a host (not owned); null restores the default.
void SetWorldHost(CWorldHost* host);

// The one way the world's owners of items (a scene, its records, the item
// cache, a decor's kept items) delete one: the lists that hold it let it go
// first (CWorldHost::ForgetItem), as the core's own run-time items do in
// CCore::DestroyItem. Null is ignored.
void DeleteWorldItem(CItem* item);

// The pattern of the game's own full screens (comic strip, message box,
// gallery): a module, the CScreen the core makes current and later deletes,
// which owns the screen's module script and builds the screen interface,
// the CInterface that receives input while the screen is open. The module
// remembers the interface that was active when it loaded and gives it back
// when it goes.
#pragma once

#include <cstdint>

#include "engine/base/watch.h"
#include "engine/render/color.h"
#include "engine/world/interface.h"
#include "game/interface/game_interface.h"

class CCore;
class CWidgetContainer;

// Clears the display's colour and depth buffers to the colour (depth 1.0,
// stencil 0). The second argument is not used.
void ClearBackBuffer(const CColor32& colour, int32_t unused);
// The ambient sounds of the current decor and of the current scene, when
// they exist, follow the game time.
void UpdateCurrentAmbiances();
// Tells the current scene's script an event at once; false without a scene
// or script.
bool NotifySceneScript(const char* name, const char* event);
// The core's screen size in pixels (never 0).
int32_t ScreenWidth();
int32_t ScreenHeight();
// The core's root interface when it is the game's; null otherwise.
CGameInterface* GetGameRoot();

// The root interface's heads-up windows lent to a screen: Lend puts them
// into the screen's root container and records their state; Return takes
// them back and restores that state. A screen that lent them must return
// them before its container goes, since the container deletes its widgets.
class CHudLoan {
 public:
  // The game root that lent its windows; null when there is none.
  CGameInterface* Lend(CWidgetContainer* container);
  void Return(CWidgetContainer* container, bool clearText);
  CGameInterface* GetRoot() const { return m_root; }
  bool IsLent() const { return m_root != nullptr; }

 private:
  // The core's root interface, which outlives every screen that borrows.
  CGameInterface* m_root = nullptr;
  HudState m_state;
};

class CGameScreenModule : public CScreen {
 public:
  ~CGameScreenModule() override;

  // Deletes the interface and makes the recorded previous interface active
  // again (only when the core still shows this module's interface, so the
  // core never keeps a deleted one); the module script goes last.
  void Destroy() override;

  CInterface* GetPreviousInterface() const { return m_previous; }
  CInterface* GetInterface() const { return m_interface; }

 protected:
  // The module's base creation and the record of the active interface.
  bool BeginLoad(const char* name, const char* scriptFile);
  // Takes the interface over (owned) and makes it the active one.
  void Activate(CInterface* interface);
  // Draws the previous interface; passes a display reset on to it.
  void DrawPrevious();
  void PreRefreshPrevious();
  void RefreshPrevious();

  // The interface active at the load, watched: it is another's.
  CWatch<CInterface> m_previous;
  bool m_hasPrevious = false;
  CInterface* m_interface = nullptr;  // owned
};

// A screen interface that knows its module and the interface that was
// active below it.
template <class Module>
class CGameScreenInterface : public CInterface {
 public:
  using CInterface::CInterface;

  void SetModule(Module* module, CInterface* previous) {
    m_module = module;
    m_previous = previous;
  }

 protected:
  Module* m_module = nullptr;  // the module, which owns this interface
  CWatch<CInterface> m_previous;
};

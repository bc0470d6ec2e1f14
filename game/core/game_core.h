// CGameCore: the game's application core. It adds two full-screen colour
// overlays, the player profiles and their options, the game's screens and
// transitions by name and kind, the game's text commands, the skip key and
// a forced click, and owns the game's dialogue manager and combination
// manager. The start-up installs it as the one core.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/core.h"
#include "engine/ui/fade_filter.h"

class CCombiManager;
class CGameDialogManager;
class CScreen;

// A maker of one of the game's screens; the screen is queued by the factory.
using GameScreenMaker = CScreen* (*)();
// Installs the maker of a screen of the game's table (a name outside it is
// refused); a null maker removes it.
bool RegisterGameScreen(const char* name, GameScreenMaker maker);

// A game screen that takes its set-up from the game's text commands: the
// command that made it ("PlayComics", "MsgBox") and, while it loads, the
// commands sent to the current screen ("SetComicsName" and the others).
class CGameScreenSetup {
 public:
  virtual ~CGameScreenSetup() = default;
  // False when the command is not one of this screen's.
  virtual bool Configure(const char* command, const char* argument) = 0;
};

class CGameCore : public CCore {
 public:
  static constexpr uint32_t kDefaultFilterColour = 0x80000000u;
  // The screen space the game's interfaces are laid out for.
  static constexpr int32_t kScreenSpaceWidth = 1024;
  static constexpr int32_t kScreenSpaceHeight = 768;
  // The key that skips a dialogue line: the space bar's engine code.
  static constexpr int32_t kSkipKey = 57;

  CGameCore();
  ~CGameCore() override;

  // ---- The engine's virtual operations -------------------------------------
  // The input step: the forced left click reaches this frame only.
  void OnFrameStart() override;
  // End of frame: on a frame drawn in full the colour filter, then the fade
  // filter, over everything.
  void OnFrameHandled(int32_t value) override;
  void OnActivate(HWND window, bool active) override;
  void Destroy() override;
  bool IsSkipRequested(const char* text, bool flag) override;
  bool AreSubtitlesShown() override { return m_showSubtitles; }
  // The screen factory: the game's screens by name, letter case ignored.
  CScreen* CreateScreen(const char* name) override;
  // The transition factory: fades of the kind's duration. The panorama's
  // camera stays still until the transition ends.
  CScreenTransition* CreateTransition(int32_t kind) override;
  void OnTransitionEnded(CScreenTransition* transition) override;
  // Before the scripts restart for a new game: the current decor is left,
  // the cursors loop again, the dialogue memories and the combination
  // state start empty.
  void OnReInitGame() override;
  // The game's text commands; the others go to the engine's.
  const char* SendCommand(const char* name, const char* arguments) override;

  // ---- The game's operations ------------------------------------------------
  void Resume();
  void Pause();
  // Releases what the game made: subtitle item, keyboard queue, filters,
  // dialogue manager.
  void Shutdown();
  // True once for each press of the space bar.
  bool SkipKeyPressed();
  // The window title: string-table text 259.
  const char* GetTitle();

  // ---- Profiles and options ---------------------------------------------------
  // A profile name is one folder name: slashes, backslashes, colons, a name
  // of dots only and the empty name are refused.
  static bool IsValidProfileName(const char* name);
  // The users' folder ("..\Users\" under the data root) and a profile's.
  std::string GetUsersFolder() const;
  std::string GetProfileFolder(const char* name) const;
  std::string GetProfileOptionsFile(const char* name) const;
  // The list of media the profile unlocked for the gallery ("Media.ini").
  std::string GetProfileMediaFile(const char* name) const;
  bool CreateProfile(const char* name);
  // The profile's folder is there.
  bool HasProfileFolder(const char* name) const;
  bool SetProfile(const char* name);
  // Renames a profile's folder; the current profile follows its new name.
  bool RenameProfile(const char* name, const char* newName);
  // Deletes a profile's folder with everything in it.
  bool DeleteProfile(const char* name);
  const std::string& GetProfileName() const { return m_profileName; }
  bool GetProfileVar(const char* profile, const char* key, std::string& value) const;
  bool SetProfileVar(const char* profile, const char* key, const char* value) const;
  int32_t GetProfileCount() const;
  // The options a new profile receives, in the order they are written; a
  // profile whose options cannot be read has these.
  std::vector<std::pair<const char*, std::string>> DefaultOptions() const;
  // Writes the options a new profile receives.
  void WriteDefaultOptions(const char* profile) const;

  // ---- State the commands and options set -------------------------------------
  bool IsColorFilterEnabled() const { return m_colorFilterEnabled; }
  bool IsFadeFilterEnabled() const { return m_fadeFilterEnabled; }
  uint32_t GetColorFilterColour() const { return m_colorFilterColour; }
  uint32_t GetFadeFilterColour() const { return m_fadeFilterColour; }
  void SetColorFilterEnabled(bool on) { m_colorFilterEnabled = on; }
  void SetFadeFilterEnabled(bool on) { m_fadeFilterEnabled = on; }
  // Prepares both filters with their colours (the start-up and Resume).
  void EnableFilters(uint32_t colourFilter, uint32_t fadeFilter);
  CFadeFilter& GetColorFilter() { return m_colorFilter; }
  CFadeFilter& GetFadeFilter() { return m_fadeFilter; }
  // Gives the panorama the turn speed and mouse velocity of a speed step
  // "0" to "4"; false (nothing changed) for another character.
  bool ApplySpeedStep(char digit);
  bool IsShowSubtitles() const { return m_showSubtitles; }
  void SetShowSubtitles(bool on) { m_showSubtitles = on; }
  void SendLeftClick() { m_forcedLeftClick = true; }
  bool IsLeftClickForced() const { return m_forcedLeftClick; }
  // Makes the cursor entry current even before the scripts fill it.
  void SetStartCursor(int32_t index) {
    if (index >= 0 && index < m_cursorCount) m_curCursor = index;
  }
  // The first item of every cursor entry but the last loops its animation
  // (entries without such an item are passed over).
  void SetCursorLoops();
  // Keep-cursor-on-screen (the engine's default is on).
  void SetKeepCursorOnScreen(bool on) { m_bCursorClamp = on ? 1 : 0; }
  bool IsKeepCursorOnScreen() const { return m_bCursorClamp != 0; }

  // The subtitle item the start-up makes; the core takes it over.
  void SetSubtitleItem(CItem* item) { m_subtitleItem = item; }
  CItem* GetSubtitleItem() const { return m_subtitleItem; }
  CGameDialogManager* GetDialogManager() const { return m_dialogManager; }
  // Installs the dialogue manager as the core's dialogue controller (owned);
  // the game's save manager then saves it and the combinations.
  void SetDialogManager(CGameDialogManager* manager);
  CCombiManager& GetCombiManager() { return *m_combiManager; }
  // Set when the object in hand changes and after a display reset; the
  // workshop rebuilds its cursor item when it sees it.
  void SetHeldObjectChanged(bool on) { m_heldObjectChanged = on; }
  bool IsHeldObjectChanged() const { return m_heldObjectChanged; }
  // Set while a copy of a scene item follows the cursor.
  void SetItemLinkedToCursor(bool on) { m_itemLinkedToCursor = on; }
  bool IsItemLinkedToCursor() const { return m_itemLinkedToCursor; }

 private:
  std::string OptionsHostPath(const char* name) const;
  // Hands the dialogue and combination managers to the game's save manager,
  // or takes them back.
  void LinkSaveManager(bool linked);
  // "GalleryAdd": the line joins the profile's "Media.ini" unless it is there.
  void AddGalleryLine(const char* line) const;
  // Hands a set-up command to a screen that takes it; nothing for another
  // screen or none.
  static void ConfigureScreen(CScreen* screen, const char* command, const char* argument);
  // "include": runs a script file in the core's script state.
  bool IncludeScript(const char* file);
  // The colour of "R=%d G=%d B=%d A=%d".
  static uint32_t ParseFilterColour(const char* arguments);

  std::string m_profileName;
  // The profile whose unreadable options were last said.
  std::string m_unreadableOptionsTold;
  bool m_colorFilterEnabled = false;
  CFadeFilter m_colorFilter{0};
  uint32_t m_colorFilterColour = kDefaultFilterColour;
  bool m_fadeFilterEnabled = false;
  CFadeFilter m_fadeFilter{1};
  uint32_t m_fadeFilterColour = kDefaultFilterColour;
  bool m_forcedLeftClick = false;
  bool m_forcedThisFrame = false;
  bool m_skipLatch = false;
  bool m_showSubtitles = true;
  CGameDialogManager* m_dialogManager = nullptr;
  std::unique_ptr<CCombiManager> m_combiManager;
  bool m_heldObjectChanged = false;
  bool m_itemLinkedToCursor = false;
  // The transition that locked the panorama's camera, until it ends; only
  // compared with a transition that is still alive.
  const CScreenTransition* m_lockingTransition = nullptr;
  // The answer of "GetProfileVar", valid until the next one.
  std::string m_profileVarAnswer;
};

// The running game core, or null when the core is not the game's.
CGameCore* GetGameCore();

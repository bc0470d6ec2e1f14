// The comic strip: a page of panels that appear one after the other, each
// fading in, timed against one soundtrack, with a voice line or a caption
// per panel and the space bar to skip ahead. "PlayComics" makes the module
// with the path of a script that configures it through the "SetComics..."
// commands while it loads; when its last panel is done the strip tells the
// scripts "ComicsEnd" and closes itself.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/render/color.h"
#include "game/core/game_core.h"
#include "game/screens/game_screen.h"

class CSprItem;
class CComicsInterface;

// What is said or shown when a panel comes up: a text of the string table
// (-1 nothing) and its kind.
struct CComicsFrameText {
  enum Kind : int32_t { kVoiceOver = 0, kDialogue = 1, kSubtitleCaption = 2, kCaption = 3, kNone = 4 };
  int32_t textId = -1;
  int32_t kind = kNone;
};

class CComicsModule : public CGameScreenModule, public CGameScreenSetup {
 public:
  static constexpr const char* kModuleScript = "scp\\Interface\\Comics.scp";
  static constexpr const char* kInterfaceScript = "scp\\Interface\\ComicsInterface.scp";

  // The module's own Destroy runs while its set-up is still there.
  ~CComicsModule() override;
  bool Load() override;
  // Empties and hides the root's current dialogue area, then closes.
  void Destroy() override;
  // "PlayComics" (the include script) and the "SetComics..." commands.
  bool Configure(const char* command, const char* argument) override;

  // Durations and the panels' end times on the soundtrack. The end time of
  // a panel adds its duration to the previous panel's end time as it is at
  // the moment of the call (0 when unset).
  void SetFrameTime(int32_t frame, int32_t ms);
  void SetFrameText(int32_t frame, const CComicsFrameText& text);
  // The text of a panel; {-1, kNone} for a panel without one.
  CComicsFrameText GetFrameText(int32_t frame) const;
  // The duration of a panel; false when it has none.
  bool GetFrameTime(int32_t frame, uint32_t& ms) const;
  // The end time of a panel; -1 when it has none.
  int32_t GetCumulativeTime(int32_t frame) const;

  void SetIncludeScript(const char* path) { m_includeScript = path ? path : ""; }
  void SetComicsName(const char* name) { m_comicsName = name ? name : ""; }
  void SetComicsSound(const char* name) { m_soundName = name ? name : ""; }
  void SetClear(bool on) { m_clear = on; }
  void SetTextColour(CColor32 colour) { m_textColour = colour; }
  std::string GetIncludeScript() const { return m_includeScript; }
  std::string GetComicsName() const { return m_comicsName; }
  std::string GetComicsSound() const { return m_soundName; }
  bool IsClear() const { return m_clear; }
  CColor32 GetTextColour() const { return m_textColour; }
  CComicsInterface* GetComicsInterface() const;

 private:
  std::string m_includeScript;
  std::string m_comicsName;
  std::map<int32_t, int32_t> m_durations;
  std::map<int32_t, int32_t> m_cumulative;
  std::string m_soundName;
  std::map<int32_t, CComicsFrameText> m_texts;
  bool m_clear = true;
  CColor32 m_textColour{0xFFFFFFFFu};
};

class CComicsInterface : public CGameScreenInterface<CComicsModule> {
 public:
  // The strip's skip key: the space bar.
  static constexpr int32_t kSkipKey = 57;
  // Whether closing a strip centres the mouse; the gallery clears it for
  // the strip it opens, and every close sets it again.
  static bool s_bCenterMouse;

  CComicsInterface();
  ~CComicsInterface() override;

  bool Create(const char* scriptFile) override;
  void Destroy() override;
  void Update(int32_t ms) override;
  void Draw() override;
  // The end of every frame: the core's transition state, which holds the
  // playback while a transition runs.
  void OnMusicCleaned(int32_t value) override;
  // "ExitPuzzleComics" and "EndVoixOff"; every other command (and
  // "EndVoixOff" too) goes on to the previous interface.
  const char* Command(const char* command, const char* argument) override;
  bool PlayDialog(const char* name, int32_t value, int32_t line, const CColor32* colour,
                  CSoundManagerEx* sounds) override;
  void StopDialog() override;
  // Widget events reach only the interface script.
  void OnWidgetEvent(CWidgetBase*, int32_t, intptr_t) override {}

  int32_t GetCurrentPanel() const { return m_currentPanel; }
  int32_t GetCurrentLine() const { return m_currentLine; }
  int32_t GetFadeLevel() const { return m_fadeLevel; }
  bool IsStarted() const { return m_started; }
  bool ArePanelsShown() const { return m_panelsShown; }
  CSprItem* GetPage() const { return m_page; }

 private:
  // The file name of the comics name begins with "bdi": the strip keeps
  // the heads-up display.
  bool KeepsHud() const { return m_keepsHud; }
  // Shows the new current panel's line or caption.
  void StartPanelText();

  bool m_savedCursorVisible = true;
  CSprItem* m_page = nullptr;  // owned
  int32_t m_currentPanel = -1;
  uint32_t m_panelStart = 0;
  bool m_started = false;
  int32_t m_fadeLevel = 0;
  uint32_t m_lastFadeStep = 0;
  int32_t m_fadeAccumulator = 0;
  bool m_panelsShown = false;
  bool m_transitionRunning = true;
  // The core's root interface, which outlives every screen.
  CInterface* m_rootInterface = nullptr;
  int32_t m_currentLine = -1;
  bool m_recreated = false;
  bool m_previousSkipKey = false;
  bool m_created = false;
  // Read from the comics name at creation: the module may be gone when
  // the interface is destroyed.
  bool m_keepsHud = false;
  CHudLoan m_hud;
};

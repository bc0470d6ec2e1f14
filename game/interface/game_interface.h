// CGameInterface: the game's root interface, the one interface the core
// holds for the whole time of play. It owns the heads-up windows that stay
// over every scene (three dialogue areas, the back-to-game button, the
// frames of the object in hand and of the object just taken, the info
// band, the scroll buttons of long texts, the poison gauge and the tool
// box), plays the dialogue lines and offers the retort choices, carries a
// copy of a scene item on the cursor, opens the workshop on a right click
// and answers the text commands with which the scripts drive all of it.
// Other screens borrow its windows with SaveHudState and give them back
// with RestoreHudState.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/watch.h"
#include "engine/render/color.h"
#include "engine/world/interface.h"
#include "game/core/object_entry.h"

class CButtonItem2;
class CDialogAreaWindow;
class CGameCore;
class CObjectFrameWindow;
class CTxtItem;
class CWidget;
class CWidgetContainer;

// The drawn flags of the heads-up windows and the dialogue area kind, with
// which a screen borrows the root interface's windows and gives them back.
struct HudState {
  uint8_t dialogue1 = 0;
  uint8_t dialogue2 = 0;
  uint8_t dialogue3 = 0;
  uint8_t backToGame = 0;
  int32_t dialogAreaKind = -1;
  uint8_t txtUp = 0;
  uint8_t txtDown = 0;
  uint8_t txtFirst = 0;
  uint8_t txtLast = 0;
  uint8_t inHand = 0;
  uint8_t taken = 0;
  uint8_t txtInfo = 0;
  uint8_t toolsBox = 0;
  uint8_t poison = 0;
};

class CGameInterface : public CInterface {
 public:
  // Tool windows: the box, the six tools (index 1 to 6) and the box's fade.
  static constexpr int kToolWindows = 8;
  static constexpr int kToolsBoxFade = 7;
  static constexpr uint32_t kWhite = 0x00FFFFFFu;
  static constexpr size_t kScrollBufferSize = 16384;
  // The backdrops of the dialogue areas in pixels of the 1024 x 768 space,
  // edges included: the plain and multiple-choice areas, the second area.
  static constexpr CRectangle kDialogAreaA{596, 731, 848, 174};
  static constexpr CRectangle kDialogAreaB{660, 760, 914, 110};

  CGameInterface(int32_t width, int32_t height);
  ~CGameInterface() override;

  // ---- The engine's operations -----------------------------------------------
  bool Create(const char* scriptFile) override;
  void Destroy() override;
  void Update(int32_t ms) override;
  void Draw() override;
  void PreRefresh() override;
  void Refresh() override;
  bool Reload() override;
  bool PlayDialog(const char* name, int32_t mode, int32_t line, const CColor32* colour,
                  CSoundManagerEx* sounds) override;
  bool PlayMultipleChoiceDialog(const char*, int32_t, int32_t, int32_t, int32_t, int32_t, const CColor32*,
                                const CColor32*) override {
    return false;
  }
  void StopDialog() override { EndDialog(); }
  void OnProposeSubjects() override { ShowRetortChoices(); }
  void OnStartRetort() override { PlayChosenRetort(); }
  bool AddItem(CItem* item) override;
  bool RemoveItem(const char* name) override;
  void ClearItems() override { CInterface::ClearItems(); }
  CItem* FindItem(const char* name) override;
  void UndoDrag() override;
  const char* Command(const char* command, const char* argument) override { return ExecuteCommand(command, argument); }
  void OnShowCursor(bool show) override { SetCursorVisible(show); }
  bool OnSave() override { return OnSaveEvent(); }
  bool OnLoad() override { return OnLoadEvent(); }
  void OnWidgetEvent(CWidgetBase* widget, int32_t code, intptr_t argument) override {
    OnItemEvent(widget, code, argument);
  }

  // ---- Root interface --------------------------------------------------------
  // The text commands of the heads-up display, the inventory and the cursor
  // link; null for a command it does not know.
  const char* ExecuteCommand(const char* command, const char* argument);
  void SetCursorVisible(bool visible);
  bool OnSaveEvent();
  bool OnLoadEvent();
  void OnItemEvent(CWidgetBase* widget, int32_t code, intptr_t argument);

  // Notifications to the interface script.
  void SoundEvent(const char* name, int32_t value);
  void StartVoixOffCharacter(int32_t value, const char* name);
  void Bonus(const char* name);

  void DisplayBackToGame(bool show);
  // Carries the heads-up windows into another screen's root and back.
  void SaveHudState(CWidgetContainer* container, HudState& state);
  void RestoreHudState(CWidgetContainer* container, const HudState& state, bool clearText);
  void HideHud();
  // Freezes the panorama, the zones and the sprite animations under a
  // dialogue, or frees them.
  void LockScene(bool lock);
  // The right click's last case: the workshop opens.
  void OpenInventory();

  // ---- Dialogue areas, lines and retort choices ----------------------------
  void SelectDialogArea(int32_t kind);
  int32_t GetDialogAreaKind() const { return m_dialogAreaKind; }
  bool DisplayText(const char* text, uint32_t colour, int32_t verticalCode);
  bool DisplayTextById(int32_t id, uint32_t colour, int32_t verticalCode);
  bool ClearText(bool fade);
  void DisplayTimedText(const char* text, int32_t duration, uint32_t colour);
  void DisplayTimedTextById(int32_t id, int32_t duration, uint32_t colour);
  void UpdateTimedText();
  bool HasTimedText() const { return m_timedTextStart != -1; }
  void DrawDialogAreaBackground(int32_t alpha);

  bool PlayDialogLine(const char* name, int32_t mode, int32_t line, const CColor32* colour, CSoundManagerEx* sounds);
  bool PlayVoiceLine(const char* name, int32_t mode, int32_t line, const CColor32* colour, CSoundManagerEx* sounds);
  void ShowRetortChoices();
  void PlayChosenRetort();
  void EndDialog();
  void SkipDialogLine();
  void UpdateSkipKey();
  void StopVoiceLine();
  float GetRetortDuration(int32_t line);

  void SetScrollText(const char* text);
  void SetScrollTextSpeed(int32_t speed) { m_scrollSpeed = speed; }
  void SetScrollTextColor(uint32_t colour) { m_scrollColour = colour; }
  void SetScrollTextMaxLines(int32_t lines) { m_scrollMaxLines = lines; }
  void ShowScrollers(bool show);
  void SetScrollTextVAlign(int32_t verticalCode);
  void UpdateScrollers();
  void ScrollText(CWidget* button);

  // ---- Info band, held objects, cursor link and tools ----------------------
  void SetInfoText(const char* text, uint32_t colour);
  void DisplayInfo(int32_t id, uint32_t colour);
  void DisplayTimedInfo(const char* text, int32_t duration, uint32_t colour);
  void UpdateInfo();
  void DrawInfoBackground();
  void SetHeldObject(CItem* item, bool noFrame);
  // Shows the last taken object in the Taken frame for three seconds.
  void DisplayTakenObject(bool hideInfo);
  void LinkItemToCursor(const char* object, const char* hiddenItem, const char* text, bool keep);
  void DisplayLinkItemToCursor(bool show);
  void AttachLinkedItemToCursor(CItem* item);
  bool LeaveDraggedItem();
  bool AddItemToInventory(const char* name);
  bool RemoveItemFromInventory(const char* name);
  bool RemoveItemsFromInventory(const char* name);
  bool SetObjInvInHand(const char* name);
  bool SetObjInHand(const char* name);
  void DisplayToolBox(bool show);
  void SetToolVisible(const char* tool, bool visible);
  void SetPoison(int32_t level);
  void DisplayPoison(bool show);

  // ---- State read by the workshop and the tests ------------------------------
  CDialogAreaWindow* GetCurrentDialogArea() const { return m_currentArea; }
  CDialogAreaWindow* GetDialogArea(int index) const { return m_dialogues[index]; }
  CObjectFrameWindow* GetInHandFrame() const { return m_inHand; }
  CObjectFrameWindow* GetTakenFrame() const { return m_taken; }
  CWidget* GetInfoBand() const { return m_txtInfo; }
  CWidget* GetBackToGame() const { return m_backToGame; }
  CWidget* GetToolWindow(int index) const { return m_tools[index]; }
  CWidget* GetScrollButton(int index) const { return m_scrollButtons[index]; }
  CWidget* GetPoisonGauge() const { return m_poison; }
  CItem* GetHeldObject() const { return m_heldObject; }
  CSoundManagerEx* GetVoiceSounds() const { return m_voiceSounds; }
  CItem* GetLastTakenObject() const { return m_lastTaken; }
  CItem* GetLinkedItem() const { return m_linkedItem; }
  const CObjectEntry& GetLinkedObject() const { return m_linkedObject; }
  const std::string& GetHiddenItemName() const { return m_hiddenItemName; }
  bool IsInMultipleChoice() const { return m_inMultipleChoice; }
  bool IsInventoryEnabled() const { return m_inventoryEnabled; }
  bool IsRightClickToScene() const { return m_rightClickToScene; }
  bool IsSceneLocked() const { return m_sceneLocked; }
  bool IsCursorVisible() const { return m_cursorVisible; }
  bool IsBackToGameShown() const { return m_backToGameShown; }
  int32_t GetScrollFirstLine() const { return m_scrollFirstLine; }
  int32_t GetScrollLineCount() const { return m_scrollLineCount; }
  int32_t GetBackupScore() const { return m_backupScore; }
  CWidgetContainer* GetRootContainer() const;
  CTxtItem* GetAreaText() const;

 private:
  // The window and its item go into the root, not drawn and disabled.
  CWidget* AddSpriteWindow(const char* window, const char* item, const char* file, int32_t x, int32_t y, int32_t w,
                           int32_t h, int32_t textId);
  CWidget* AddButtonWindow(const char* window, const char* item, const char* file, int32_t itemX, int32_t itemY,
                           int32_t x, int32_t y, int32_t w, int32_t h, int32_t textId);
  void Notify(CItem* item);
  // The containers the heads-up windows are lent to (SaveHudState), each
  // until RestoreHudState takes them back from it.
  std::vector<CWatch<CWidgetContainer>> m_hudBorrowers;
  // The windows SaveHudState lends, in its order.
  int CollectHudWindows(CWidget** windows) const;
  // One of the heads-up windows: the free text-window commands leave them
  // alone, since the interface keeps pointers to them.
  bool IsHudWindow(const CWidget* window) const;
  // The root's item events off or on. The engine's switch passes the flag
  // down to every window; switched back on, each window of the root gets
  // its own flag back, so hidden windows stay out of the hit tests.
  void EnableRoot(bool enabled);
  // The Destroy steps the destructor also runs.
  void Teardown();
  void DropLinkedItem();
  void ShowAreaText(CTxtItem* text, const char* value, uint32_t colour, int32_t verticalCode);
  bool IsRightClick() const;
  static const char* Answer(bool yes);
  // "DisplaySpecialText": the first text, a line break, then the texts of
  // the further numbers; negative numbers are written in parentheses.
  static std::string ComposeSpecialText(const char* argument);
  // "CreateTextWidget": a text window in the root, replacing one of the
  // same name.
  void CreateTextWidget(const char* argument);
  const char* BuiltAnswer(const std::string& text);
  // A voice file of a line's entry (the placeholder name included).
  static std::string VoiceFile(const std::string& stored);
  bool CreateVoice(CSoundManagerEx* sounds, const char* name, const std::string& stored);

  // The heads-up windows: children of the root, which owns them (lent to a
  // borrower's container, they come back before either goes).
  CDialogAreaWindow* m_currentArea = nullptr;
  CDialogAreaWindow* m_dialogues[3] = {};
  CWidget* m_backToGame = nullptr;
  CObjectFrameWindow* m_inHand = nullptr;
  CObjectFrameWindow* m_taken = nullptr;
  // TxtUp, TxtDown, TxtFirst, TxtLast.
  CWidget* m_scrollButtons[4] = {};
  CWidget* m_txtInfo = nullptr;
  CWidget* m_poison = nullptr;
  bool m_backToGameShown = false;
  bool m_inventoryEnabled = true;
  bool m_rightClickToScene = false;
  CWidget* m_tools[kToolWindows] = {};
  int32_t m_dialogAreaKind = -1;
  bool m_inMultipleChoice = false;
  bool m_choicesShown = false;
  // Items of others (the workshop's pictures, the core's run-time items, the
  // linked copy below): watched.
  CWatch<CItem> m_heldObject;
  CWatch<CItem> m_lastTaken;
  bool m_cursorVisible = true;
  bool m_sceneLocked = false;
  bool m_voiceStopped = false;
  bool m_skipLatch = false;
  // The sounds of the line being spoken: a screen's own, which may go
  // before the line ends.
  CWatch<CSoundManagerEx> m_voiceSounds;
  int32_t m_timedTextStart = -1;
  int32_t m_timedTextDuration = -1;
  int32_t m_timedInfoStart = -1;
  int32_t m_timedInfoDuration = -1;
  CItem* m_linkedItem = nullptr;  // owned: the copy LinkItemToCursor made
  CObjectEntry m_linkedObject;
  std::string m_hiddenItemName;
  std::string m_hiddenItemText;
  int32_t m_scrollSpeed = 1;
  uint32_t m_scrollColour = 0xFFFFFFFFu;
  const char* m_scrollText = nullptr;
  int32_t m_scrollLineCount = 0;
  int32_t m_scrollFirstLine = 0;
  int32_t m_scrollMaxLines = 7;
  int32_t m_backupScore = -1;
  std::string m_scrollBuffer;
  // Windows of the root; a script may delete one meanwhile.
  std::vector<std::pair<CWatch<CWidget>, bool>> m_enabledBeforeDisable;
  std::string m_builtAnswer;
};

// Makes the game's root interface; the program installs it as the start-up's
// root-interface maker.
CInterface* MakeGameInterface(int32_t width, int32_t height);

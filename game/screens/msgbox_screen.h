// The game's message box: a modal screen that shows a message of the
// string table on a pop-up picture over the darkened screen below, with up
// to three buttons captioned from the string table. It decides nothing: the
// release of a button is told ("Clic") to the script of the screen that
// opened it, and a script closes it with StopPuzzle.
#pragma once

#include <cstdint>

#include "game/core/game_core.h"
#include "game/screens/game_screen.h"

class CMsgBoxInterface;
class CWidget;

class CMsgBoxModule : public CGameScreenModule, public CGameScreenSetup {
 public:
  static constexpr const char* kModuleScript = "scp\\Interface\\MsgBox.scp";
  static constexpr const char* kInterfaceScript = "scp\\Interface\\MsgboxInterface.scp";

  bool Load() override;
  void Draw() override { DrawPrevious(); }
  void PreRefresh() override { PreRefreshPrevious(); }
  void Refresh() override { RefreshPrevious(); }
  // "MsgBox" with "%d %d %d %d": the message and the three buttons' texts.
  bool Configure(const char* command, const char* argument) override;

  void SetTexts(int32_t message, int32_t button1, int32_t button2, int32_t button3);
  int32_t GetMessageText() const { return m_messageText; }
  // Button k from 1 to 3; -1 = no such button.
  int32_t GetButtonText(int32_t k) const { return k >= 1 && k <= 3 ? m_buttonTexts[k - 1] : -1; }

 private:
  int32_t m_buttonTexts[3] = {-1, -1, -1};
  int32_t m_messageText = -1;
};

class CMsgBoxInterface : public CGameScreenInterface<CMsgBoxModule> {
 public:
  static constexpr uint32_t kShade = 0xB4000000u;
  static constexpr int32_t kMenuCursor = 14;

  CMsgBoxInterface(int32_t width, int32_t height) : CGameScreenInterface(width, height) {}
  ~CMsgBoxInterface() override;

  bool Create(const char* scriptFile) override;
  void Destroy() override;
  void Update(int32_t ms) override;
  void Draw() override;
  void OnWidgetEvent(CWidgetBase* widget, int32_t code, intptr_t argument) override;

  CWidget* GetBackgroundWidget() const { return m_background; }
  CWidget* GetButtonWidget(int32_t k) const { return k >= 1 && k <= 3 ? m_buttons[k - 1] : nullptr; }
  CWidget* GetTextWidget() const { return m_text; }
  bool IsOpen() const { return m_open; }

 private:
  bool IsButton(CWidgetBase* widget) const;

  // Windows of the root, which owns them.
  CWidget* m_background = nullptr;
  CWidget* m_buttons[3] = {nullptr, nullptr, nullptr};
  CWidget* m_text = nullptr;
  bool m_open = false;
  bool m_created = false;
};

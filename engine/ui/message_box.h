// The engine's modal message box: a picture centred on the screen with a
// text and one, two or three buttons, built from the widget tree. There is
// one box at a time; the interface hangs its container in its tree, shows
// it and closes it. A release of the left button over one of its buttons
// calls the result function with the button's number.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/render/color.h"

class CWidget;
class CWidgetBase;
class CWidgetContainer;
class CItem;

class CMsgBox {
 public:
  // The four kinds of button; the kind of box picks among them.
  enum Slot : int32_t { kSlotW = 0, kSlotX = 1, kSlotY = 2, kSlotZ = 3 };
  using ResultFunction = std::function<void(int32_t owner, int32_t button, int32_t value)>;

  // The program's box.
  static CMsgBox& Instance();

  CMsgBox() = default;
  ~CMsgBox();
  CMsgBox(const CMsgBox&) = delete;
  CMsgBox& operator=(const CMsgBox&) = delete;

  // Settings: the picture, and per slot the label's text id (-1 none) and
  // the button's sprite file.
  void SetBackground(const char* file) { m_background = file ? file : ""; }
  const std::string& GetBackground() const { return m_background; }
  void SetSlot(int32_t slot, int32_t labelId, const char* buttonFile);
  void SetTextColour(CColor32 colour) { m_textColour = colour; }
  void SetButtonColours(CColor32 normal, CColor32 hover, CColor32 disabled);

  // Kind 0: W; 1: W, X; 2: Y, Z; 3: Y, Z, X; any other kind opens nothing.
  // A script handle of 0 stands for the current interface's script.
  void Open(int32_t owner, int32_t kind, int32_t textId, ResultFunction result, int32_t value, int32_t script);
  void OpenText(int32_t owner, int32_t kind, const char* text, ResultFunction result, int32_t value, int32_t script);
  // Builds the box; a label id of -1 leaves that button out. Stops with a
  // log line at a label id without text, keeping what was built.
  void Init(const char* text, const char* background, int32_t label1, const char* file1, int32_t label2,
            const char* file2, int32_t label3, const char* file3);
  void InitById(int32_t textId, const char* background, int32_t label1, const char* file1, int32_t label2,
                const char* file2, int32_t label3, const char* file3);

  void Destroy();
  void Update(int32_t ms);
  void Draw();
  void PreRefresh();
  void Refresh();
  // An item event of the interface while the box is shown.
  void OnSignal(CWidgetBase* widget, int32_t event, intptr_t button);

  CWidgetContainer* GetBox() const { return m_box; }
  CItem* GetButton(int32_t n) const { return n >= 1 && n <= 3 ? m_buttons[n - 1] : nullptr; }

 private:
  void OpenKind(int32_t owner, int32_t kind, ResultFunction result, int32_t value, int32_t script, const char* text,
                int32_t textId, bool byId);
  CWidget* NewTextWidget(const char* name, const char* text, float x, float y, float w, float h, int32_t anchor,
                         bool sizable, float itemW, float itemH);

  struct SlotSetting {
    int32_t labelId = -1;
    std::string file;
  };

  CWidgetContainer* m_box = nullptr;  // owned
  std::string m_background;
  SlotSetting m_slots[4];
  int32_t m_owner = 0;
  int32_t m_script = 0;
  ResultFunction m_result;
  int32_t m_value = 0;
  CItem* m_buttons[3] = {};  // the items of the box's button widgets, which own them
  CColor32 m_textColour{0xFF000000};
  CColor32 m_buttonColours[3] = {CColor32(0xFFFFFFFF), CColor32(0xFFC4544B), CColor32(0xFFC0C0C0)};
};

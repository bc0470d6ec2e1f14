// CTextInputBox: a one-line text entry of at most 1023 characters with a
// caret, insert and overwrite modes, Backspace, Delete, Home, End and the
// arrows; dead-key accents compose accented letters; Enter hands the text
// to the owner's function. Characters are bytes of the Windows code page,
// queued as signed bytes by the keyboard queue.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/render/color.h"
#include "engine/ui/item_parts.h"

class CTextInputBox : public CPanelReceiverItem {
 public:
  static constexpr int32_t kCapacity = 1023;
  using Callback = std::function<void(CTextInputBox*, const char*)>;

  CTextInputBox() = default;
  ~CTextInputBox() override;

  // A max text length of -1 asks for the whole 1023 characters.
  virtual bool Create(const char* name, float x, float y, float width, float height, uint8_t font,
                      uint32_t focusedColour, uint32_t enabledColour, uint32_t disabledColour, int32_t maxTextLength,
                      bool flag);
  virtual void SetCallback(Callback callback) { m_callback = std::move(callback); }
  virtual void SetMaxLength(int32_t limit);
  virtual void SetText(const char* text);
  // The destination holds at least length + 1 bytes.
  virtual void GetText(char* destination) const;
  virtual const char* GetBuffer() const { return m_text; }
  virtual int32_t GetLength() const { return m_length; }
  virtual float GetOffset() const { return 0.0f; }
  virtual void SetInsertMode(bool on) { m_insert = on; }
  virtual void Clear();
  virtual void PutChar(char c);
  virtual void HandleClick();

  void Release() override;
  void OnPaint() override;
  int32_t Update(int32_t ms) override;
  void HandleKeys(int32_t time) override;

  int32_t GetCaret() const { return m_caret; }
  bool IsInsertMode() const { return m_insert; }
  // The dead-key accent waiting for its letter; one for every box.
  static int32_t GetPendingAccent();
  static void ClearPendingAccent();

 private:
  void Compose(int32_t code);
  void PaintString(const char* text, CColor32 colour);

  Callback m_callback;
  char m_text[kCapacity + 1] = {};
  int32_t m_length = 0;
  int32_t m_caret = 0;
  bool m_insert = true;
  uint8_t m_font = 0;
  CColor32 m_focused{0xFFFFFFFF};
  CColor32 m_enabledColour{0};
  CColor32 m_disabledColour{0};
  int32_t m_limit = -1;
  bool m_flag = false;
};

// Buttons made of a sprite face and a caption. The face's frames show the
// state (0 normal, 1 hovered, 2 disabled, 3 pressed or latched) and the
// caption's colour follows it; each frame the button compares the pointer
// with its area and the left button and tells its script "Clic" (pressed)
// and "Focus" (entered, 1, or left, 0).
//
// CButtonItem is the button of scripts and of the message box, laid out
// from a reference screen size; CButtonItem2 is the button of the game's
// own screens: caption on any side of the face, latching, and an optional
// fixed hit area.
#pragma once

#include <cstdint>

#include "engine/render/color.h"
#include "engine/world/item.h"

class CTxtItem;

// What both buttons share: the parts, the colours, the tool tip.
class CButtonBase : public CItem {
 public:
  static constexpr uint32_t kNormalColour = 0xFFFFFFFF;
  static constexpr uint32_t kHoverColour = 0xFFC4544B;
  static constexpr uint32_t kDisabledColour = 0xFFC0C0C0;

  ~CButtonBase() override;

  void Release() override;
  void OnPaint() override;
  void SetSize(float width, float height) override { CItem::SetSize(width, height); }
  void PreRefresh() override;
  void Refresh() override;

  void SetColors(const CColor32& normal, const CColor32& hover, const CColor32& disabled);
  bool AddTips(const char* text);

  CItem* GetSprite() const { return m_sprite; }
  CTxtItem* GetText() const { return m_text; }
  CTxtItem* GetToolTip() const { return m_toolTip; }
  bool IsToolTipShown() const { return m_toolTipShown; }
  bool IsHovered() const { return m_hovered; }
  CColor32 GetNormalColour() const { return m_normal; }
  CColor32 GetHoverColour() const { return m_hover; }
  CColor32 GetDisabledColour() const { return m_disabled; }

 protected:
  explicit CButtonBase(int32_t kind) : CItem(kind) {}
  virtual const char* ClassName() const = 0;
  void PlaceToolTip();
  void MoveParts(float dx, float dy, bool sprite);
  void SetTextColour(CColor32 colour);
  // Steps 1 to 3 of the update: false when the update stops there. Fills
  // the pointer position in screen fractions.
  bool BeginUpdate(float& px, float& py);
  // Notes entering or leaving; answers whether the hover state changed.
  bool SetHovered(bool hovered);
  void PostFocus() { PostNotify("Focus", m_userData, m_hovered ? 1 : 0); }

  // The parts below are owned: made and deleted by the button.
  CItem* m_sprite = nullptr;
  CTxtItem* m_text = nullptr;
  CColor32 m_normal{kNormalColour};
  CColor32 m_hover{kHoverColour};
  CColor32 m_disabled{kDisabledColour};
  bool m_hovered = false;
  CTxtItem* m_toolTip = nullptr;
  bool m_toolTipShown = false;
};

class CButtonItem : public CButtonBase {
 public:
  CButtonItem() : CButtonBase(kItemButton) {}
  ~CButtonItem() override;

  // The reference-size form: x, y, gap and text offset are screen
  // fractions; the reference size turns the face's pixels into fractions;
  // layout 3 puts the caption right of the face, 4 centres it on the face.
  virtual bool Create(const char* name, const char* spriteFile, const char* text, uint8_t font, float gap, float x,
                      float y, int32_t refWidth, int32_t refHeight, float textOffsetY, int32_t layout);
  // The rectangle form: the face and the caption are anchored inside the
  // rectangle (anchors 0..6, 9, 10).
  virtual bool Create(const char* name, const char* spriteFile, int32_t spriteAnchor, const char* text, uint8_t font,
                      int32_t textAnchor, float x, float y, float width, float height, bool pixelExact);

  int32_t Update(int32_t ms) override;
  bool IsInside(float x, float y) override;
  void SetPosition(float x, float y) override;

 protected:
  const char* ClassName() const override { return "CButtonItem"; }
};

class CButtonItem2 : public CButtonBase {
 public:
  CButtonItem2() : CButtonBase(kItemButton2) {}
  ~CButtonItem2() override;

  // x, y, text width and gap are screen fractions (text width -1 =
  // measured); side 0 right, 1 left, 2 above, 3 below, 4 on the face;
  // alignment 0..2 along that side.
  virtual bool Create(const char* name, float x, float y, const char* spriteFile, const char* text, uint8_t font,
                      float textWidth, int32_t side, int32_t alignment, float gap, bool pixelExact,
                      bool hideTextWhilePressed, bool spriteFollows);

  int32_t Update(int32_t ms) override;
  bool IsInside(float x, float y) override;
  void SetPosition(float x, float y) override;

  void SetLatched(bool latched);
  bool IsLatched() const { return m_latched; }
  void SetHitArea(float left, float right, float top, float bottom) {
    m_hitArea = true;
    m_hitLeft = left;
    m_hitRight = right;
    m_hitTop = top;
    m_hitBottom = bottom;
  }

  // With 1 a click latches the button until SetLatched(false).
  int32_t latchMode = 0;

 protected:
  const char* ClassName() const override { return "CButtonItem2"; }

 private:
  bool m_hideTextWhilePressed = false;
  bool m_spriteFollows = false;
  bool m_latched = false;
  bool m_hitArea = false;
  float m_hitLeft = 0.0f, m_hitRight = 0.0f, m_hitTop = 0.0f, m_hitBottom = 0.0f;
};

/*
 * Builds clickable buttons from an optional sprite face, an optional text caption and an optional
 * tooltip, each a child part that the button creates, paints, refreshes, moves and destroys.
 * CButtonBase holds the shared work: Release tears the parts down, BeginUpdate turns the mouse
 * into screen fractions and applies the disabled look, and PlaceToolTip keeps the tip on screen.
 * CButtonItem and CButtonItem2 differ in how Create lays out the sprite and text and in how Update
 * reacts. On each Update the pointer is tested against the parts, a sprite frame and a text colour
 * are chosen (frame 0 normal, 1 hover, 2 disabled, 3 held or latched), "Clic" is posted on a
 * press, and a focus notice is posted when hover changes.
 */
#include "engine/ui/button_item.h"

#include <algorithm>
#include <new>
#include <string>

#include "engine/base/log.h"
#include "engine/ui/sprite_part.h"
#include "engine/ui/text_item.h"
#include "engine/ui/ui_host.h"
#include "engine/world/world_host.h"

namespace {

// True only for non-null, non-empty text, so an empty string creates no part.
bool Present(const char* text) { return text && *text; }

void LogButton(const char* className, const char* message) {
  LogMessage((std::string("Erreur( ") + className + " \\ " + message).c_str());
}

}  // namespace

// ---------------------------------------------------------------- common

CButtonBase::~CButtonBase() { CButtonBase::Release(); }

// The text and the tip go through a CItem* local, and the members are then cleared by hand, so
// neither is left pointing at a destroyed part. Clearing m_toolTipShown stops a later paint from
// looking for the tip.
void CButtonBase::Release() {
  DestroyPart(m_sprite);
  CItem* text = m_text;
  DestroyPart(text);
  m_text = nullptr;
  CItem* tip = m_toolTip;
  DestroyPart(tip);
  m_toolTip = nullptr;
  m_toolTipShown = false;
  CItem::Release();
}

void CButtonBase::OnPaint() {
  // A hidden button paints none of its parts. The paint order is sprite, caption, then tooltip, so
  // the tip lands on top.
  if (!m_visible) return;
  if (m_sprite) m_sprite->OnPaint();
  if (m_text) m_text->OnPaint();
  if (m_toolTipShown && m_toolTip) {
    // Drawn a little above its place, then put back.
    m_toolTip->SetPosition(m_toolTip->GetX(), m_toolTip->GetY() - 0.01f);
    m_toolTip->OnPaint();
    m_toolTip->SetPosition(m_toolTip->GetX(), m_toolTip->GetY() + 0.01f);
  }
}

// The parts are pre-refreshed before the item itself, and Refresh below keeps the same order.
void CButtonBase::PreRefresh() {
  if (m_sprite) m_sprite->PreRefresh();
  if (m_text) m_text->PreRefresh();
  CItem::PreRefresh();
}

void CButtonBase::Refresh() {
  if (m_sprite) m_sprite->Refresh();
  if (m_text) m_text->Refresh();
  CItem::Refresh();
}

void CButtonBase::SetColors(const CColor32& normal, const CColor32& hover, const CColor32& disabled) {
  m_normal = normal;
  m_hover = hover;
  m_disabled = disabled;
}

void CButtonBase::SetTextColour(CColor32 colour) {
  // A button without a caption ignores colour changes.
  if (m_text) m_text->colour = colour;
}

// Null text removes the tooltip and still succeeds. An existing tip only gets the new text.
// Otherwise a white tip is built, and the button kind only chooses which error message is logged.
bool CButtonBase::AddTips(const char* text) {
  const bool first = m_kind == kItemButton;
  if (!text) {
    CItem* tip = m_toolTip;
    DestroyPart(tip);
    m_toolTip = nullptr;
    m_toolTipShown = false;
    return true;
  }
  if (m_toolTip) {
    m_toolTip->SetText(text);
  } else {
    // nothrow allocation turns a failure into a logged false instead of an exception.
    auto* tip = new (std::nothrow) CTxtItem();
    if (!tip) {
      LogButton(ClassName(), "AddTips ) : Erreur allocation tips !");
      return false;
    }
    const CColor32 white(0xFFFFFFFFu);
    // On a failed Create the tip is deleted and m_toolTip stays null.
    if (!tip->Create("ToolTips", text, 0, &white, 0.0f, 0.0f, 4, 0, -1.0f, -1.0f)) {
      delete tip;
      LogButton(ClassName(), first ? "AddTips ) : Erreur creations tips !" : "AddTips ) : Erreur creations tooltip.");
      return false;
    }
    m_toolTip = tip;
  }
  // The tip is re-placed after each change because its size follows its text.
  PlaceToolTip();
  return true;
}

void CButtonBase::PlaceToolTip() {
  // The layout is recalculated first so that the width and height match the current text, and
  // again after the move.
  m_toolTip->ReCalcLayout(false);
  const float tw = m_toolTip->GetW(), th = m_toolTip->GetH();
  // Centred on the button's top edge, kept inside the screen.
  float tx = m_x + m_width / 2 - tw / 2, ty = m_y - th / 2;
  // Example: a tip 0.2 wide centred at x 0.9 starts at tx 0.8, and its right edge at 1.0 passes
  // 0.95, so it is pulled back to 0.75.
  if (tx < 0.0078125f)
    tx = 0.0078125f;
  else if (tx + tw > 0.95f)
    tx = 0.95f - tw;
  if (ty < 0.001f)
    ty = 0.001f;
  else if (ty + th > 1.0f)
    ty = 1.0f - th;
  m_toolTip->SetPosition(tx, ty);
  m_toolTip->ReCalcLayout(false);
}

// The caption always shifts, the sprite only when asked, and a tip is re-placed from the button's
// new box only while it is shown.
void CButtonBase::MoveParts(float dx, float dy, bool sprite) {
  if (m_text) m_text->SetPosition(m_text->GetX() + dx, m_text->GetY() + dy);
  if (sprite && m_sprite) m_sprite->SetPosition(m_sprite->GetX() + dx, m_sprite->GetY() + dy);
  if (m_toolTip && m_toolTipShown) PlaceToolTip();
}

// Returns false for a hidden button, with nothing changed, or for a disabled one after it hides
// the tip, shows frame 2 and takes the disabled colour; the callers then return m_lastUpdate at
// once.
bool CButtonBase::BeginUpdate(float& px, float& py) {
  if (!m_visible) return false;
  CWorldHost* host = GetWorldHost();
  int32_t mx = 0, my = 0;
  host->GetMousePosition(mx, my);
  const float sw = host->GetScreenWidth(), sh = host->GetScreenHeight();
  // A zero screen size gives 0 instead of a division by zero.
  px = sw > 0 ? float(mx) / sw : 0.0f;
  py = sh > 0 ? float(my) / sh : 0.0f;
  if (!m_enabled) {
    m_toolTipShown = false;
    ShowSpriteFrame(m_sprite, 2);
    SetTextColour(m_disabled);
    return false;
  }
  return true;
}

// True only on a change, so the focus notice is posted once for each enter or leave.
bool CButtonBase::SetHovered(bool hovered) {
  if (hovered == m_hovered) return false;
  m_hovered = hovered;
  return true;
}

namespace {

// A press: the left button down now and up in the previous frame.
bool Pressed() { return GetWorldHost()->IsButtonDown(0, false) && !GetWorldHost()->IsButtonDown(0, true); }
// True on every frame the left button is held, unlike Pressed, which is true only on the first.
bool LeftDown() { return GetWorldHost()->IsButtonDown(0, false); }

}  // namespace

// ---------------------------------------------------------------- CButtonItem

CButtonItem::~CButtonItem() = default;

bool CButtonItem::Create(const char* name, const char* spriteFile, const char* text, uint8_t font, float gap, float x,
                         float y, int32_t refWidth, int32_t refHeight, float textOffsetY, int32_t layout) {
  // Only null is rejected here; empty strings pass this check and create no part.
  if (!spriteFile && !text) {
    LogButton("CButtonItem", "Create ) : Erreur vous ne pouvez pas créer de bouton sans texte ni sprite !");
    return false;
  }
  // Without a sprite the width starts from the current m_width. The caption adds the gap plus its
  // own width: for a sprite 0.1 wide, a gap of 0.02 and text 0.2 wide, the width is 0.32, and the
  // height is the taller part.
  float width = m_width, height = 0.0f;
  if (Present(spriteFile)) {
    m_sprite = NewSpritePart(name, spriteFile, 0, x, y, refWidth, refHeight, false);
    if (!m_sprite) {
      LogButton("CButtonItem", "Create ) : Erreur creation du bouton !");
      return false;
    }
    width = m_sprite->GetW();
    height = m_sprite->GetH();
  }
  if (Present(text)) {
    auto* caption = new (std::nothrow) CTxtItem();
    if (!caption || !caption->Create(name, text, font, &m_normal, x, y + textOffsetY, 4, 0, -1.0f, -1.0f)) {
      delete caption;
      LogButton("CButtonItem", "Create ) : Erreur creation du bouton !");
      return false;
    }
    m_text = caption;
    width += gap + m_text->GetW();
    height = std::max(height, m_text->GetH());
  }
  if (m_sprite) {
    const float sw = m_sprite->GetW(), sh = m_sprite->GetH();
    // The sprite is centred vertically in the final height: for a sprite 0.05 high beside text
    // 0.08 high, it sits 0.015 below y.
    m_sprite->SetPosition(x, y + (height - sh) / 2);
    if (m_text) {
      const float tw = m_text->GetW(), th = m_text->GetH();
      // Layout 3 puts the text right of the sprite, and 4 centres it over the sprite, shifted by
      // the gap and raised by half the height difference; any other layout starts the text at x
      // plus the gap, over the sprite.
      if (layout == 3)
        m_text->SetPosition(x + sw + gap, y + textOffsetY);
      else if (layout == 4)
        m_text->SetPosition(x + gap + (sw - tw) / 2, y + textOffsetY - (sh - th) / 2);
      else
        m_text->SetPosition(x + gap, y + textOffsetY);
    }
  } else if (m_text) {
    m_text->SetPosition(x, y);
  }
  // Init runs after the parts so that it receives the computed size; if it fails, the parts
  // already made stay on the button.
  if (!CItem::Init(name, x, y, width, height)) {
    LogButton("CButtonItem", "Create ) : Erreur appel fonction de base !");
    return false;
  }
  return true;
}

// This overload calls Init first with the given box, then anchors the sprite and the caption
// inside that box.
bool CButtonItem::Create(const char* name, const char* spriteFile, int32_t spriteAnchor, const char* text,
                         uint8_t font, int32_t textAnchor, float x, float y, float width, float height,
                         bool pixelExact) {
  if (!CItem::Init(name, x, y, width, height)) {
    LogButton("CButtonItem", "Create ) : Erreur appel fonction de base !");
    return false;
  }
  if (!spriteFile && !text) {
    LogButton("CButtonItem", "Create ) : Erreur vous ne pouvez pas créer de bouton sans texte ni sprite !");
    return false;
  }
  // The valid anchors are 0 to 10 except 7 and 8; the same codes index kAlign below.
  const auto badAnchor = [](int32_t a) { return a < 0 || a == 7 || a == 8 || a > 10; };
  if (Present(spriteFile)) {
    m_sprite = NewSpritePart(name, spriteFile, 0, x, y, 640, 480, false);
    if (!m_sprite || badAnchor(spriteAnchor)) {
      LogButton("CButtonItem", "Create ) : Erreur creation du bouton !");
      return false;
    }
    SetSpritePixelExact(m_sprite, pixelExact);
    const float sw = m_sprite->GetW(), sh = m_sprite->GetH();
    // Example: for a box at x 0.2, 0.4 wide, and a sprite 0.1 wide, cx is 0.35 and right is 0.5.
    const float cx = x + (width - sw) / 2, right = x + width - sw, cy = y + (height - sh) / 2, bottom = y + height - sh;
    float sx = x, sy = y;
    switch (spriteAnchor) {
      case 0: sx = cx; break;
      case 1: sx = cx; sy = bottom; break;
      // 2 and 3 centre the face vertically on the left and right edges.
      case 2: sy = cy; break;
      case 3: sx = right; sy = cy; break;
      case 4: sx = cx; sy = cy; break;
      case 5: sx = right; break;
      case 9: sy = bottom; break;
      case 10: sx = right; sy = bottom; break;
      // Anchor 6 falls here and leaves the sprite at the box's top-left corner.
      default: break;
    }
    m_sprite->SetPosition(sx, sy);
  }
  if (Present(text)) {
    auto* caption = new (std::nothrow) CTxtItem();
    if (!caption || !caption->Create(name, text, font, &m_normal, x, y, 4, 0, -1.0f, -1.0f)) {
      delete caption;
      LogButton("CButtonItem", "Create ) : Erreur creation du bouton !");
      return false;
    }
    m_text = caption;
    // The caption is already stored when the anchor is checked, so a bad text anchor fails Create
    // with the caption still attached.
    if (badAnchor(textAnchor)) {
      LogButton("CButtonItem", "Create ) : Erreur creation du bouton !");
      return false;
    }
    // Each row gives the horizontal then the vertical alignment code for an anchor; rows 7 and 8
    // are never read. Sizing the caption to the whole box lets these codes place it inside the
    // box.
    static const int32_t kAlign[11][2] = {{2, 0}, {2, 1}, {0, 2}, {1, 2}, {2, 2}, {1, 0},
                                          {0, 0}, {0, 0}, {0, 0}, {0, 1}, {1, 1}};
    m_text->horizontalAlignment = kAlign[textAnchor][0];
    m_text->verticalAlignment = kAlign[textAnchor][1];
    m_text->SetSize(width, height);
  }
  return true;
}

int32_t CButtonItem::Update(int32_t) {
  float px = 0.0f, py = 0.0f;
  // A hidden or disabled button returns before any hover, click or focus handling.
  if (!BeginUpdate(px, py)) return m_lastUpdate;
  bool focusChanged = false;
  if (IsInside(px, py)) {
    focusChanged = SetHovered(true);
    const bool press = Pressed();
    const bool down = LeftDown();
    // A press hides the tip and hands the click to the UI host; while the button is held frame 3
    // shows, otherwise frame 1, and "Clic" is posted with m_userData after the look is updated.
    if (press) {
      m_toolTipShown = false;
      GetUiHost()->ConsumeClick();
    } else {
      m_toolTipShown = true;
    }
    ShowSpriteFrame(m_sprite, down ? 3 : 1);
    SetTextColour(m_hover);
    if (press) PostNotify("Clic", m_userData, 0);
  } else {
    m_toolTipShown = false;
    focusChanged = SetHovered(false);
    ShowSpriteFrame(m_sprite, 0);
    SetTextColour(m_normal);
  }
  if (focusChanged) PostFocus();
  return m_lastUpdate;
}

// The button's box is tested first, then the sprite's own test, and without a sprite the
// caption's.
bool CButtonItem::IsInside(float x, float y) {
  if (!CItem::IsInside(x, y)) return false;
  if (m_sprite) return m_sprite->IsInside(x, y);
  return m_text && m_text->IsInside(x, y);
}

void CButtonItem::SetPosition(float x, float y) {
  // The offset is taken before the base SetPosition overwrites m_x and m_y.
  const float dx = x - m_x, dy = y - m_y;
  CItem::SetPosition(x, y);
  MoveParts(dx, dy, true);
}

// ---------------------------------------------------------------- CButtonItem2

CButtonItem2::~CButtonItem2() = default;

bool CButtonItem2::Create(const char* name, float x, float y, const char* spriteFile, const char* text, uint8_t font,
                          float textWidth, int32_t side, int32_t alignment, float gap, bool pixelExact,
                          bool hideTextWhilePressed, bool spriteFollows) {
  if (!spriteFile && !text) {
    LogButton("CButtonItem2",
              "Create ) : Erreur, vous ne pouvez pas créer de bouton sans texte et sans sprite.");
    return false;
  }
  m_hideTextWhilePressed = hideTextWhilePressed;
  m_spriteFollows = spriteFollows;
  CWorldHost* host = GetWorldHost();
  if (Present(spriteFile)) {
    // The sprite is placed at (x, y) only when it follows the button; otherwise it is created at
    // the origin.
    m_sprite = NewSpritePart(name, spriteFile, 0, spriteFollows ? x : 0.0f, spriteFollows ? y : 0.0f,
                             host->GetScreenWidth(), host->GetScreenHeight(), true);
    if (!m_sprite) {
      LogButton("CButtonItem2", "Create ) : Erreur creation du bouton.");
      return false;
    }
    SetSpritePixelExact(m_sprite, pixelExact);
  }
  const float sx = m_sprite ? m_sprite->GetX() : 0.0f, sy = m_sprite ? m_sprite->GetY() : 0.0f;
  const float sw = m_sprite ? m_sprite->GetW() : 0.0f, sh = m_sprite ? m_sprite->GetH() : 0.0f;
  if (Present(text)) {
    auto* caption = new (std::nothrow) CTxtItem();
    // With a sprite, the caption starts half a sprite width left of x and half a sprite height
    // above y.
    const float tx = m_sprite ? x - sw / 2 : x, ty = m_sprite ? y - sh / 2 : y;
    if (!caption || !caption->Create(name, text, font, &m_normal, tx, ty, 0, 0, textWidth, -1.0f)) {
      delete caption;
      LogButton("CButtonItem2", "Create ) : Erreur creation du bouton.");
      return false;
    }
    m_text = caption;
  }
  float left = x, top = y, width = 0.0f, height = 0.0f;
  if (m_sprite && m_text) {
    float tx = m_text->GetX(), ty = m_text->GetY();
    const float tw = m_text->GetW(), th = m_text->GetH();
    // Alignment 0 centres the text in the spare room and 2 pushes it to the far end; any other
    // value keeps it at the near edge. For side 0 with sh 0.1, th 0.04 and alignment 0, ty gains
    // 0.03.
    const auto along = [alignment](float& v, float room) {
      if (alignment == 0)
        v += room / 2;
      else if (alignment == 2)
        v += room;
    };
    // Side 0 puts the text right of the sprite, 1 left, 2 above, 3 below and 4 centred on it;
    // other values leave the text where it was created.
    switch (side) {
      case 0: tx += sw + gap; along(ty, sh - th); break;
      case 1: tx -= tw + gap; along(ty, sh - th); break;
      case 2: ty -= th + gap; along(tx, sw - tw); break;
      case 3: ty += sh + gap; along(tx, sw - tw); break;
      case 4: tx += (sw - tw) / 2; ty += (sh - th) / 2; break;
      default: break;
    }
    m_text->SetPosition(tx, ty);
    // The box starts at the smaller of the sprite's left and top edges (its position minus half
    // its size) and the text's position; the summed sizes do not include the gap.
    left = std::min(sx - sw / 2, tx);
    top = std::min(sy - sh / 2, ty);
    if (side == 0 || side == 1) {
      width = tw + sw;
      height = std::max(th, sh);
    } else if (side == 2 || side == 3) {
      width = std::max(tw, sw);
      height = th + sh;
    } else {
      width = std::max(tw, sw);
      height = std::max(th, sh);
    }
  } else if (m_sprite) {
    left = sx - sw / 2;
    top = sy - sh / 2;
    width = sw;
    height = sh;
  } else if (m_text) {
    width = m_text->GetW();
    height = m_text->GetH();
  }
  if (!CItem::Init(name, left, top, width, height)) {
    LogButton("CButtonItem2", "Create ) : Erreur appel fonction de base.");
    return false;
  }
  return true;
}

int32_t CButtonItem2::Update(int32_t) {
  float px = 0.0f, py = 0.0f;
  if (!BeginUpdate(px, py)) return m_lastUpdate;
  bool focusChanged = false;
  // In latch mode 1 a latched button keeps frame 3 both when hovered and when the pointer leaves.
  const bool latchedFace = latchMode == 1 && m_latched;
  if (IsInside(px, py)) {
    focusChanged = SetHovered(true);
    if (Pressed()) {
      m_toolTipShown = false;
      GetUiHost()->ConsumeClick();
      // The pressed frame, and the latch, apply only to sprites with at least four frames; "Clic"
      // is posted either way.
      if (SpriteFrameCount(m_sprite) >= 4) {
        if (latchMode == 1) m_latched = true;
        ShowSpriteFrame(m_sprite, 3);
      }
      PostNotify("Clic", m_userData, 0);
    } else {
      m_toolTipShown = true;
      if (!latchedFace) ShowSpriteFrame(m_sprite, 1);
      if (m_text) {
        // The caption hides while the left button is held if so configured, and takes the hover
        // colour only while it is shown.
        const bool hide = LeftDown() && m_hideTextWhilePressed;
        m_text->SetVisible(!hide);
        if (!hide) m_text->colour = m_hover;
      }
    }
  } else {
    m_toolTipShown = false;
    focusChanged = SetHovered(false);
    ShowSpriteFrame(m_sprite, latchedFace ? 3 : 0);
    // Leaving restores a caption that was hidden while the button was pressed.
    if (m_text && m_hideTextWhilePressed) m_text->SetVisible(true);
    SetTextColour(m_normal);
  }
  if (focusChanged) PostFocus();
  return m_lastUpdate;
}

bool CButtonItem2::IsInside(float x, float y) {
  // A set hit area replaces all other tests, with its edges inclusive. When the sprite does not
  // follow, the item's box is skipped and only the parts decide.
  if (m_hitArea) return x >= m_hitLeft && x <= m_hitRight && y >= m_hitTop && y <= m_hitBottom;
  if (CItem::IsInside(x, y) || !m_spriteFollows) {
    if (m_sprite) return m_sprite->IsInside(x, y);
    return m_text && m_text->IsInside(x, y);
  }
  return false;
}

void CButtonItem2::SetPosition(float x, float y) {
  const float dx = x - m_x, dy = y - m_y;
  CItem::SetPosition(x, y);
  // The sprite moves with the button only when it follows; otherwise only the caption and the tip
  // move.
  MoveParts(dx, dy, m_spriteFollows);
}

// The latch flag is stored even without a sprite; with one, frame 3 or 0 shows at once.
void CButtonItem2::SetLatched(bool latched) {
  m_latched = latched;
  if (!m_sprite) return;
  ShowSpriteFrame(m_sprite, latched ? 3 : 0);
}

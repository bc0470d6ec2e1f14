/*
 * Implements the two heads-up display windows. A dialogue area moves its alpha between 0 and 128
 * in Update, using the game times it receives. It keeps its text item hidden until the fade-in
 * ends, and has the root game interface paint the backdrop at that alpha before the widget draws.
 * An object frame builds its two frame sprites into the core's items when it is made, and counts a
 * taken object's display time down in Update, detaching the object when the time runs out. In Draw
 * it paints the frame sprite of its mode, with the object's frame and transparency set only for
 * that draw.
 */
#include "game/interface/hud_windows.h"

#include <cstdio>
#include <string>

#include "engine/core/core.h"
#include "engine/render/spr.h"
#include "engine/ui/sprite_item.h"
#include "game/interface/game_interface.h"

// ---- Dialogue area -----------------------------------------------------------

CDialogAreaWindow::CDialogAreaWindow(const char* name, float x, float y, float width, float height, int32_t anchor,
                                     int32_t textId, bool sizable, bool frame)
    : CWidget(name, x, y, width, height, anchor, textId, sizable, frame) {}

// The text is the widget's item; it is hidden, never detached.
void CDialogAreaWindow::SetTextVisible(bool visible) {
  if (m_item) m_item->SetVisible(visible);
}

void CDialogAreaWindow::Show(bool show) {
  // A show restarts the fade clock, so the next Update only records the time.
  m_settled = false;
  m_target = show;
  m_lastTime = 0;
  m_stepRemainder = 0;
  // Hiding does not undraw at once; the fade-out's Update calls SetDrawn(false) when alpha drops
  // below zero.
  if (show) CWidget::SetDrawn(true);
  // Showing an area that is already fully opaque settles at once with its text visible; any other
  // show hides the text until the fade ends.
  if (show && m_alpha == kFullAlpha) {
    m_settled = true;
    SetTextVisible(true);
  } else {
    SetTextVisible(false);
  }
}

void CDialogAreaWindow::SetDrawn(bool drawn) {
  CWidget::SetDrawn(drawn);
  m_settled = true;
  m_lastTime = 0;
  m_stepRemainder = 0;
  m_target = drawn;
  m_alpha = drawn ? kFullAlpha : 0.0f;
  SetTextVisible(drawn);
}

void CDialogAreaWindow::Update(int32_t ms) {
  // The item updates even when no fade is running.
  if (m_item) m_item->Update(ms);
  if (m_settled) return;
  if (m_lastTime == 0) {
    m_lastTime = ms;
    return;
  }
  // 128 alpha units take kFadeMs = 200 ms. For example, 30 ms since the last update gives 128 * 30
  // = 3840, a step of 19 and a remainder of 40 carried into the next update.
  const uint32_t scaled = 128u * (uint32_t(ms) - uint32_t(m_lastTime)) + m_stepRemainder;
  const uint32_t step = scaled / uint32_t(kFadeMs);
  m_stepRemainder = scaled % uint32_t(kFadeMs);
  if (m_target) {
    m_alpha += float(step);
    // Settling needs alpha above 128, so a fade that lands exactly on 128 settles at a later
    // update with a nonzero step.
    if (m_alpha > kFullAlpha) {
      m_alpha = kFullAlpha;
      m_settled = true;
      SetTextVisible(true);
    }
  } else {
    m_alpha -= float(step);
    if (m_alpha < 0.0f) {
      // SetDrawn(false) resets alpha to 0 and settles the area; m_lastTime stays 0.
      SetDrawn(false);
      return;
    }
  }
  m_lastTime = ms;
}

void CDialogAreaWindow::Draw() {
  if (!m_drawn) return;
  // The backdrop is painted only when the root interface is a CGameInterface, at the alpha
  // truncated to an integer.
  if (auto* root = dynamic_cast<CGameInterface*>(GetCore() ? GetCore()->GetRootInterface() : nullptr))
    root->DrawDialogAreaBackground(int32_t(m_alpha));
  CWidget::Draw();
}

// ---- Object frame ------------------------------------------------------------

namespace {

CSprItem* MakeFrameSprite(const char* window, const char* suffix, const char* file, float x, float y) {
  char name[128];
  // The sprite's name is the window's name plus the suffix, cut to 127 characters.
  std::snprintf(name, sizeof name, "%s%s", window, suffix);
  auto* sprite = new CSprItem();
  // A failed load gives no sprite, and the frame then paints no backdrop in that mode.
  if (!sprite->Create(name, file, -1, x, y, 1024, 768, false, true)) {
    delete sprite;
    return nullptr;
  }
  // With no core the frame alone owns the sprite, and DropFrameSprite deletes it directly.
  if (CCore* core = GetCore()) core->RegisterItem(sprite);
  return sprite;
}

// A frame sprite lives in the core's item list when there is a core, and
// the core deletes its whole list before the root interface when it ends:
// then the sprite is already gone and its watch is empty.
void DropFrameSprite(CWatch<CSprItem>& sprite) {
  if (!sprite) return;
  if (CCore* core = GetCore())
    core->DestroyItem(sprite);
  else
    delete sprite.Get();
  // The watch is emptied either way, so a second drop does nothing.
  sprite = nullptr;
}

}  // namespace

CObjectFrameWindow::CObjectFrameWindow(const char* name, float x, float y, float width, float height, int32_t anchor,
                                       int32_t textId, bool sizable, bool frame)
    : CWidget(name, x, y, width, height, anchor, textId, sizable, frame) {
  // Hold frame at 75 px and take frame at 947 px across, both 72 px down on the 1024 x 768 screen.
  m_holdSprite = MakeFrameSprite(name, "FondHold", "spr\\A_Cadre_objet_tenu.SPR", 75.0f / 1024.0f, 72.0f / 768.0f);
  m_takeSprite = MakeFrameSprite(name, "FondTake", "spr\\A_prise_objet.SPR", 947.0f / 1024.0f, 72.0f / 768.0f);
}

CObjectFrameWindow::~CObjectFrameWindow() {
  DropFrameSprite(m_holdSprite);
  DropFrameSprite(m_takeSprite);
  DetachObject();
}

CItem* CObjectFrameWindow::DetachObject() {
  // Returns the item that was shown before the widget's item is cleared.
  CItem* object = m_item;
  CWidget::SetItem(nullptr, kPlacementDefault, true);
  return object;
}

void CObjectFrameWindow::ShowObject(CItem* object, bool hold) {
  CWidget::SetItem(object, kPlacementDefault, true);
  m_shown = true;
  // Each show restarts the full 3000 ms; for a held object Update never counts it down.
  m_remaining = kDisplayMs;
  m_expired = false;
  m_hold = hold;
  // The display time counts from the first update after the show, not from
  // the frame's last update before it (a long frame there would eat the
  // fade-in).
  m_lastTime = 0;
  CWidget::SetDrawn(true);
}

void CObjectFrameWindow::ResetObject(bool hold) {
  // The countdown stays armed, so in take mode Update still runs it with no object and marks the
  // frame expired at the end.
  DetachObject();
  m_remaining = kDisplayMs;
  m_shown = false;
  m_expired = false;
  m_hold = hold;
}

void CObjectFrameWindow::Update(int32_t ms) {
  // The first update after a show takes its own time as the start, so nothing has elapsed yet.
  if (m_lastTime == 0) m_lastTime = ms;
  if (m_remaining > 0) {
    if (m_hold) {
      m_transparency = CSpr::kOpaque;
    } else {
      // Transparency ramps over the first and last 1000 ms of the 3000. For example, 500 ms in
      // gives half of kOpaque, 400 ms left gives 0.4 of it, and in between it is opaque.
      const int32_t elapsed = kDisplayMs - m_remaining;
      if (elapsed < kRampMs)
        m_transparency = elapsed * CSpr::kOpaque / kRampMs;
      else if (m_remaining < kRampMs)
        m_transparency = m_remaining * CSpr::kOpaque / kRampMs;
      else
        m_transparency = CSpr::kOpaque;
      // The countdown follows the real time since the last update, so one long frame can take it
      // below 0.
      m_remaining -= ms - m_lastTime;
    }
  }
  // m_expired makes expiry happen once; a held object with time left never expires here.
  if (m_remaining <= 0 && !m_expired) {
    DetachObject();
    m_shown = false;
    m_expired = true;
    m_remaining = 0;
    m_lastTime = 0;
    m_transparency = 0;
  }
  m_lastTime = ms;
  // Last: the object's update may tell its script of the pointer, which may
  // end the root interface and this frame with it.
  if (m_item) m_item->Update(ms);
}

void CObjectFrameWindow::Draw() {
  if (!m_drawn || !m_item) return;
  // Only sprite items get their frame and transparency changed; other items draw as they are.
  auto* object = dynamic_cast<CSprItem*>(m_item.Get());
  CSpr* sprite = object ? object->GetSprite() : nullptr;
  // Both values are saved and restored after drawing, so the changes last only for this draw.
  const int32_t savedTransparency = sprite ? sprite->GetTransparency() : CSpr::kOpaque;
  const int32_t savedFrame = object ? object->GetFrame() : 0;
  if (m_hold) {
    if (object) object->SetTransparency(CSpr::kOpaque);
    if (m_holdSprite) m_holdSprite->OnPaint();
  } else {
    if (object) {
      // In take mode the object shows its first frame.
      if (object->GetFrameCount() > 0) object->SetFrame(0);
      object->SetTransparency(m_transparency);
    }
    if (m_takeSprite) m_takeSprite->OnPaint();
  }
  CWidget::Draw();
  if (object) {
    // The saved frame is restored only if it is still in range.
    if (savedFrame < object->GetFrameCount()) object->SetFrame(savedFrame);
    object->SetTransparency(savedTransparency);
  }
}

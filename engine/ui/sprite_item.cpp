/*
 * Wraps one CSpr as a world item. Create loads the file and sizes the item from frame 0. Update
 * steps the animation, refits the rectangle to the frame's pixel zone and reports hover and clicks
 * to the item's script, and OnPaint draws the current frame. Sizes are frame pixels over the
 * reference size, and positions go back to pixels through the host's screen size. The sprite is
 * owned unless the item is a clone; PreRefresh and Refresh drop it and reload it around a display
 * reset.
 */
#include "engine/ui/sprite_item.h"

#include <algorithm>
#include <new>

#include "engine/base/log.h"
#include "engine/render/spr.h"
#include "engine/script/script_manager.h"
#include "engine/ui/sprite_part.h"
#include "engine/ui/ui_host.h"
#include "engine/world/world_host.h"

namespace {

float SpriteScreenWidth() { return float(GetWorldHost()->GetScreenWidth()); }
float SpriteScreenHeight() { return float(GetWorldHost()->GetScreenHeight()); }

}  // namespace

CSprItem::CSprItem() : CSprItem(kItemSprite) {}

CSprItem::CSprItem(int32_t kind) : CItem(kind) {}

CSprItem::~CSprItem() { CSprItem::Release(); }

void CSprItem::DropSprite() {
  // Clones only borrow the sprite, so only an owned one is released and deleted; the pointer is
  // cleared in both cases.
  if (m_sprite && !m_shared) {
    m_sprite->Release();
    delete m_sprite;
  }
  m_sprite = nullptr;
}

void CSprItem::Release() {
  DropSprite();
  CItem::Release();
}

bool CSprItem::Create(const char* name, const char* file, int32_t period, float x, float y, int32_t refWidth,
                      int32_t refHeight, bool, bool fit) {
  // Releases first, so creating again frees the sprite of an earlier Create.
  Release();
  m_shared = false;
  m_sprite = new CSpr();
  if (!m_sprite->Load(file ? file : "")) {
    LogMessage("Erreur( CSprItem \\ Create ) : Erreur creation sprite !\n");
    return false;
  }
  m_path = file;
  m_refWidth = refWidth;
  m_refHeight = refHeight;
  m_frameCount = m_sprite->GetFrameCount();
  // Frame 0's pixel size over the reference: 64 pixels against a 640 reference gives a width of
  // 0.1.
  const float width = FrameSize(0, 0, refWidth), height = FrameSize(0, 1, refHeight);
  m_frame = 0;
  m_fit = fit;
  // Animates only with a period and at least two frames; the -1 countdown is armed by the first
  // Update.
  if (period >= 1 && m_frameCount >= 2) {
    m_period = period;
    m_countdown = -1;
    m_animating = true;
  } else {
    m_period = 0;
    m_countdown = 0;
    m_animating = false;
  }
  if (!CItem::Init(name, x, y, width, height)) {
    LogMessage("Erreur( CSprItem \\ Create ) : Erreur appel createur de base !\n");
    return false;
  }
  if (m_fit) RectFromZone();
  return true;
}

// Axis 0 reads the frame's width and axis 1 its height from what Spr_Gett fills in. A frame,
// sprite or reference that cannot be measured gives 0.
float CSprItem::FrameSize(int32_t frame, int axis, int32_t reference) {
  if (!m_sprite || !m_sprite->IsLoaded() || frame < 0 || frame >= m_sprite->GetFrameCount() || reference <= 0)
    return 0.0f;
  int32_t info[4] = {};
  if (Spr_Gett(m_sprite->GetData(), frame, info) != SPR_OK) return 0.0f;
  return float(info[axis]) / float(reference);
}

int32_t CSprItem::PixelX() { return ToPixels(m_x, GetWorldHost()->GetScreenWidth()); }
int32_t CSprItem::PixelY() { return ToPixels(m_y, GetWorldHost()->GetScreenHeight()); }

bool CSprItem::GetZone(int32_t zone[4]) {
  if (!m_sprite || !m_sprite->IsLoaded() || m_frame < 0 || m_frame >= m_sprite->GetFrameCount()) return false;
  // Uses the item's own surface when it has one, else the host's software screen; with neither
  // there is no zone.
  Halvane::CSurface* surface = m_surface ? m_surface : GetWorldHost()->GetScreenSurface();
  if (!surface) return false;
  SprZone out;
  m_sprite->GetZone(surface, PixelX(), PixelY(), m_frame, &out);
  zone[0] = out.x;
  zone[1] = out.y;
  zone[2] = out.w;
  zone[3] = out.h;
  return true;
}

void CSprItem::RectFromZone() {
  int32_t zone[4];
  if (!GetZone(zone)) return;
  const float w = SpriteScreenWidth(), h = SpriteScreenHeight();
  // Zone pixels become screen fractions: x 320 and width 64 on a 640-pixel screen give left 0.5
  // and right 0.6.
  m_left = float(zone[0]) / w;
  m_right = m_left + float(zone[2]) / w;
  m_top = float(zone[1]) / h;
  m_bottom = m_top + float(zone[3]) / h;
}

int32_t CSprItem::Update(int32_t ms) {
  const int32_t previous = CItem::Update(ms);
  if (m_animating && m_period > 0 && m_frameCount > 0) {
    // A countdown of -1 is armed on this update with a full period, without subtracting the
    // elapsed time.
    if (m_countdown == -1)
      m_countdown = m_period;
    else
      m_countdown -= m_elapsed;
    // Several frames may pass in one update: with period 100, countdown 30 and 250 ms elapsed,
    // three frames pass and 80 is left. Without looping, the last frame is kept.
    while (m_countdown <= 0) {
      m_countdown += m_period;
      if (++m_frame >= m_frameCount) m_frame = m_loop ? 0 : m_frameCount - 1;
    }
  }
  // Refits on every update, whatever the fit flag, since the frame may have changed.
  RectFromZone();
  if (m_scriptHandle != -1 && m_notify) {
    CWorldHost* host = GetWorldHost();
    int32_t mx = 0, my = 0;
    host->GetMousePosition(mx, my);
    CScriptManager* scripts = host->GetScriptManager();
    if (IsInside(float(mx) / SpriteScreenWidth(), float(my) / SpriteScreenHeight())) {
      m_hovered = true;
      const bool down = host->IsButtonDown(0, false);
      // Clicked is true only on the first frame of a press. While the button is held, the
      // interface host's click is consumed.
      const bool clicked = down && !host->IsButtonDown(0, true);
      if (scripts) scripts->SpriteNotifyScript(m_scriptHandle, m_name.c_str(), true, clicked);
      if (down) GetUiHost()->ConsumeClick();
    } else if (m_hovered) {
      // The script told may destroy this item: nothing of it is touched after.
      m_hovered = false;
      if (scripts) scripts->SpriteNotifyScript(m_scriptHandle, m_name.c_str(), false, false);
    }
  }
  return previous;
}

void CSprItem::OnPaint() {
  if (!m_visible || !m_sprite) return;
  m_sprite->Draw(m_surface, PixelX(), PixelY(), m_frame, 0, 0.0f);
}

bool CSprItem::IsInside(float x, float y) {
  if (!CItem::IsInside(x, y) || !m_sprite) return false;
  // The rectangle test comes first. Pixel-exact items then also need the sprite's collision test
  // at the pointer's pixel to succeed.
  if (!m_pixelExact) return true;
  CWorldHost* host = GetWorldHost();
  return m_sprite->Collision(m_surface, ToPixels(x, host->GetScreenWidth()), ToPixels(y, host->GetScreenHeight()),
                             PixelX(), PixelY(), m_frame);
}

void CSprItem::SetPosition(float x, float y) {
  CItem::SetPosition(x, y);
  if (m_fit) RectFromZone();
}

float CSprItem::GetW() { return FrameSize(m_frame, 0, m_refWidth); }
float CSprItem::GetH() { return FrameSize(m_frame, 1, m_refHeight); }

float CSprItem::GetMaxW() {
  float widest = 0.0f;
  for (int32_t frame = 0; frame < m_frameCount; ++frame) widest = std::max(widest, FrameSize(frame, 0, m_refWidth));
  return widest;
}

float CSprItem::GetMaxH() {
  float highest = 0.0f;
  for (int32_t frame = 0; frame < m_frameCount; ++frame) highest = std::max(highest, FrameSize(frame, 1, m_refHeight));
  return highest;
}

void CSprItem::Animate(bool on) {
  // A still sprite has period 0, so it cannot be started.
  if (m_period != 0) m_animating = on;
}

void CSprItem::SetTransparency(int32_t level) {
  if (m_sprite) m_sprite->SetTransparency(level);
}

void CSprItem::UseExportCoordinate(bool use) {
  if (!m_sprite) {
    LogMessage("Erreur( CSprItem \\ UseExportCoordinate ) : Erreur pointeur sprite invalide !\n");
    return;
  }
  // True leaves the stored offsets as they are. False zeroes them for every frame of the sprite,
  // which clones share.
  if (use) return;
  for (int32_t frame = 0; frame < m_sprite->GetFrameCount(); ++frame) m_sprite->SetFrameOffset(0, 0, frame);
}

CSprItem* CSprItem::Clone(const char* name, float x, float y) {
  auto* clone = new (std::nothrow) CSprItem();
  if (!clone) {
    LogMessage("Erreur( CSprItem \\ Create ) : Erreur allocation sprite !\n");
    return nullptr;
  }
  clone->m_width = m_width;
  clone->m_height = m_height;
  clone->m_countdown = m_countdown;
  clone->m_animating = m_animating;
  clone->m_frame = m_frame;
  clone->m_period = m_period;
  clone->m_frameCount = m_frameCount;
  clone->m_lastUpdate = m_lastUpdate;
  clone->m_elapsed = m_elapsed;
  // The sprite is shared, not copied; marking the clone shared stops its DropSprite from deleting
  // it.
  clone->m_sprite = m_sprite;
  clone->m_left = m_left;
  clone->m_right = m_right;
  clone->m_top = m_top;
  clone->m_bottom = m_bottom;
  clone->m_visible = m_visible;
  clone->m_notify = m_notify;
  clone->m_scriptHandle = m_scriptHandle;
  clone->m_userData = m_userData;
  clone->m_refWidth = m_refWidth;
  clone->m_refHeight = m_refHeight;
  clone->m_path = m_path;
  clone->m_hovered = m_hovered;
  clone->m_fit = m_fit;
  clone->m_surface = m_surface;
  clone->m_shortDescription = m_shortDescription;
  clone->m_longDescription = m_longDescription;
  clone->m_thirdDescription = m_thirdDescription;
  clone->m_name = name ? name : "";
  clone->m_shared = true;
  clone->SetPosition(x, y);
  return clone;
}

// A shared sprite is only forgotten; an owned one is freed.
void CSprItem::PreRefresh() { DropSprite(); }

void CSprItem::Refresh() {
  // Reloads from the stored path only when PreRefresh left no sprite. The new sprite is owned,
  // even by a former clone.
  if (m_sprite) return;
  m_sprite = new (std::nothrow) CSpr();
  if (!m_sprite) {
    LogMessage("Erreur( CSprItem \\ Refresh ) : Erreur allocation sprite !\n");
    return;
  }
  m_shared = false;
  if (!m_sprite->Load(m_path.c_str())) LogMessage("Erreur( CSprItem \\ Refresh ) : Erreur creation sprite !\n");
}

CCursorItem::~CCursorItem() = default;
void CCursorItem::OnPaint() { CSprItem::OnPaint(); }
void CCursorItem::Refresh() { CSprItem::Refresh(); }
bool CCursorItem::Create(const char* name, const char* file, int32_t period, float x, float y, int32_t refWidth,
                         int32_t refHeight, bool unused, bool fit) {
  return CSprItem::Create(name, file, period, x, y, refWidth, refHeight, unused, fit);
}

namespace {

// Sprite parts are sprite items; anything else handed back is left alone.
class CSprItemMaker final : public CSpritePartMaker {
 public:
  // The ignored argument is passed as true. A file that fails to load gives null, and the item is
  // deleted here.
  CItem* Create(const char* name, const char* file, int32_t period, float x, float y, int32_t refWidth,
                int32_t refHeight, bool fit) override {
    auto* item = new CSprItem();
    if (!item->Create(name, file, period, x, y, refWidth, refHeight, true, fit)) {
      delete item;
      return nullptr;
    }
    return item;
  }
  int32_t GetFrameCount(CItem* sprite) override { return Cast(sprite) ? Cast(sprite)->GetFrameCount() : 0; }
  int32_t GetFrame(CItem* sprite) override { return Cast(sprite) ? Cast(sprite)->GetFrame() : 0; }
  void SetFrame(CItem* sprite, int32_t frame) override {
    if (Cast(sprite)) Cast(sprite)->SetFrame(frame);
  }
  void SetPixelExact(CItem* sprite, bool on) override {
    if (Cast(sprite)) Cast(sprite)->SetPixelExact(on);
  }
  void SetAnimated(CItem* sprite, bool on) override {
    if (Cast(sprite)) Cast(sprite)->Animate(on);
  }

 private:
  // Null for items that are not sprite items, so each call above then does nothing or answers 0.
  static CSprItem* Cast(CItem* item) { return dynamic_cast<CSprItem*>(item); }
};

}  // namespace

CSpritePartMaker* GetSprItemMaker() {
  static CSprItemMaker maker;
  return &maker;
}

// CSprItem shows one sprite file: a picture of one or more frames drawn at
// the item's position, optionally animated at a fixed period, hit-tested
// against its rectangle or the frame's pixels, and telling its script when
// the pointer enters, clicks and leaves. Buttons, sliders, list boxes and
// the game's screens are built on it; the core's plain cursors are
// CCursorItem, a sprite item under another name.
#pragma once

#include <cstdint>
#include <string>

#include "engine/world/item.h"
#include "platform/sprite/sprite.h"

class CSpr;
class CSpritePartMaker;

class CSprItem : public CItem {
 public:
  CSprItem();
  ~CSprItem() override;

  void Release() override;
  void OnPaint() override;
  int32_t Update(int32_t ms) override;
  bool IsInside(float x, float y) override;
  void SetPosition(float x, float y) override;
  float GetW() override;
  float GetH() override;
  float GetMaxW() override;
  float GetMaxH() override;
  void PreRefresh() override;
  void Refresh() override;

  // Loads the file; the period is milliseconds per frame (0 or -1: a still
  // picture), x and y screen fractions, the reference size the pixel size
  // of the screen space the sprite was drawn for. `unused` has no effect.
  // With `fit` the rectangle follows the current frame's pixel zone. False,
  // with a log line, when the file cannot be loaded; the caller deletes the
  // item then.
  virtual bool Create(const char* name, const char* file, int32_t period, float x, float y, int32_t refWidth,
                      int32_t refHeight, bool unused, bool fit);

  // A new item sharing this item's sprite (owned by the caller; it must not
  // outlive this item unless a display reset gave it its own sprite).
  CSprItem* Clone(const char* name, float x, float y);
  // Back to the first frame, the countdown armed again at the next update.
  void Restart() {
    m_frame = 0;
    if (m_period > 0) m_countdown = -1;
  }
  // The next update starts the frame period anew, on the same frame.
  void RearmCountdown() {
    if (m_period > 0) m_countdown = -1;
  }
  // Starts or stops an animated sprite; a still one stays still.
  void Animate(bool on);
  void SetTransparency(int32_t level);
  // False: every frame is drawn with offset (0, 0) instead of the stored one.
  void UseExportCoordinate(bool use);
  // The current frame's zone in screen pixels {x, y, width, height}; false,
  // and the zone untouched, when there is no frame to measure.
  bool GetZone(int32_t zone[4]);

  int32_t GetFrameCount() const { return m_frameCount; }
  int32_t GetFrame() const { return m_frame; }
  void SetFrame(int32_t frame) { m_frame = frame; }
  bool IsAnimating() const { return m_animating; }
  int32_t GetFramePeriod() const { return m_period; }
  void SetLoop(bool on) { m_loop = on; }
  bool GetLoop() const { return m_loop; }
  void SetPixelExact(bool on) { m_pixelExact = on; }
  bool IsPixelExact() const { return m_pixelExact; }
  bool IsShared() const { return m_shared; }
  bool IsHovered() const { return m_hovered; }
  bool GetFit() const { return m_fit; }
  const std::string& GetPath() const { return m_path; }
  CSpr* GetSprite() const { return m_sprite; }

 protected:
  explicit CSprItem(int32_t kind);

 private:
  void RectFromZone();
  // The item's position in screen pixels.
  int32_t PixelX();
  int32_t PixelY();
  float FrameSize(int32_t frame, int axis, int32_t reference);
  void DropSprite();

  CSpr* m_sprite = nullptr;
  bool m_shared = false;
  bool m_fit = false;
  int32_t m_period = 0;
  int32_t m_frameCount = 0;
  int32_t m_frame = 0;
  int32_t m_countdown = -1;
  bool m_animating = true;
  bool m_pixelExact = false;
  bool m_loop = true;
  int32_t m_refWidth = 0;
  int32_t m_refHeight = 0;
  std::string m_path;
  bool m_hovered = false;
};

// A cursor of the core's table made from a sprite file: it behaves exactly
// as a sprite item.
class CCursorItem : public CSprItem {
 public:
  static constexpr int32_t kFramePeriod = 66;

  CCursorItem() = default;
  ~CCursorItem() override;
  void OnPaint() override;
  void Refresh() override;
  bool Create(const char* name, const char* file, int32_t period, float x, float y, int32_t refWidth, int32_t refHeight,
              bool unused, bool fit) override;
};

// The maker through which the widgets build their sprite parts as sprite
// items.
CSpritePartMaker* GetSprItemMaker();

// Sliders. CVerticalSliderItem is the slider scripts make: a thumb the user
// drags up and down an undrawn track (the item's rectangle), a value in
// [0, 100] that moves one unit per screen pixel of pointer travel, "Scroll"
// to the script every frame of a drag and the pointer hidden meanwhile.
// CSliderItem is the scroll bar of list boxes: up and down buttons that
// step an integer level while held (at the press, then every 200 ms), an
// optional thumb to drag, and the mouse wheel.
#pragma once

#include <cstdint>

#include "engine/world/item.h"

class CVerticalSliderItem : public CItem {
 public:
  CVerticalSliderItem() : CItem(kItemVerticalSlider) {}
  ~CVerticalSliderItem() override;

  // The track's rectangle in screen fractions; the thumb's sprite is
  // measured against a 640 x 480 reference.
  virtual bool Create(const char* name, const char* spriteFile, float x, float y, float width, float height);

  void Release() override { CItem::Release(); }
  void OnPaint() override;
  int32_t Update(int32_t ms) override;
  // The thumb's hit test: the slider's own flags take no part.
  bool IsInside(float x, float y) override;
  void SetPosition(float x, float y) override;

  float GetValue() const { return m_value; }
  // Clamped to the range, then "Scroll" as a drag would send it.
  void SetLevel(float level);
  bool IsDragging() const { return m_dragging; }
  CItem* GetThumb() const { return m_thumb; }

 private:
  void PlaceThumb();

  float m_value = 100.0f;
  float m_minimum = 0.0f;
  float m_maximum = 100.0f;
  bool m_dragging = false;
  float m_dragStartY = -1.0f;
  float m_dragStartValue = 0.0f;
  CItem* m_thumb = nullptr;  // owned
};

class CSliderItem : public CItem {
 public:
  // Held buttons step once more than this many milliseconds have gathered.
  static constexpr uint32_t kRepeatDelay = 200;

  CSliderItem() : CItem(kItemSlider) {}
  ~CSliderItem() override;

  // A thumb file of "-" makes a bar with buttons only.
  virtual bool Create(const char* name, float x, float y, float width, float height, const char* upFile,
                      const char* downFile, const char* thumbFile);
  virtual float GetRatio() const;
  virtual int32_t GetLevel() const { return m_level; }
  virtual void SetRange(int32_t minimum, int32_t maximum);
  virtual void SetLevel(int32_t level);
  virtual bool IsDragging() const { return m_dragging; }
  virtual void EnableUp(bool on);
  virtual void EnableDown(bool on);
  virtual void HandleMouse();
  virtual void PlaceThumb();

  void Release() override;
  void OnPaint() override;
  int32_t Update(int32_t ms) override;
  void SetPosition(float x, float y) override;
  void SetSize(float width, float height) override;

  int32_t GetMin() const { return m_min; }
  int32_t GetMax() const { return m_max; }
  CItem* GetUpButton() const { return m_up; }
  CItem* GetDownButton() const { return m_down; }
  CItem* GetThumb() const { return m_thumb; }
  // The shared clock of the repeat timers (a restarted game clock).
  static void ResetRepeatClock();

 private:
  void StepButton(CItem* button, float px, float py, bool down, int32_t step);

  int32_t m_min = 0;
  int32_t m_max = 0;
  int32_t m_level = 0;
  uint32_t m_repeat = 0;
  bool m_dragging = false;
  float m_grabOffset = 0.0f;
  // Owned parts.
  CItem* m_up = nullptr;
  CItem* m_down = nullptr;
  CItem* m_thumb = nullptr;
};

// The pointer in screen fractions and the left button, as items read them.
struct CPointer {
  float x = 0.0f;
  float y = 0.0f;
  bool down = false;      // held now
  bool pressed = false;   // down now, up in the previous frame
  static CPointer Read();
};

// The two window kinds of the play screen's heads-up display. A dialogue
// area fades a half-transparent black backdrop in and out under its text
// and shows the text only while the backdrop is complete. An object frame
// shows an object's sprite on a frame sprite of its own: held objects stay
// opaque, a taken object fades in, holds and fades out over three seconds.
// Times are the game times in milliseconds that every widget update gets.
#pragma once

#include <cstdint>

#include "engine/base/watch.h"
#include "engine/ui/widget.h"

class CSprItem;

class CDialogAreaWindow : public CWidget {
 public:
  static constexpr float kFullAlpha = 128.0f;
  static constexpr int32_t kFadeMs = 200;

  CDialogAreaWindow(const char* name, float x, float y, float width, float height, int32_t anchor, int32_t textId,
                    bool sizable, bool frame);

  void Draw() override;
  // Shows or hides at once, without a fade.
  void SetDrawn(bool drawn) override;
  void Update(int32_t ms) override;
  // Starts a fade-in or a fade-out from the current alpha.
  void Show(bool show);

  float GetAlpha() const { return m_alpha; }
  bool IsSettled() const { return m_settled; }
  bool IsShowing() const { return m_target; }

 private:
  void SetTextVisible(bool visible);

  bool m_settled = true;
  bool m_target = false;
  int32_t m_lastTime = 0;
  float m_alpha = 0.0f;
  // The part of a step below one alpha unit, carried to the next update so
  // that a fade takes its 200 ms at any update rate.
  uint32_t m_stepRemainder = 0;
};

class CObjectFrameWindow : public CWidget {
 public:
  static constexpr int32_t kDisplayMs = 3000;
  static constexpr int32_t kRampMs = 1000;

  CObjectFrameWindow(const char* name, float x, float y, float width, float height, int32_t anchor, int32_t textId,
                     bool sizable, bool frame);
  // Removes the frame sprites from the core's items; the shown object is
  // only let go.
  ~CObjectFrameWindow() override;

  void Draw() override;
  void Update(int32_t ms) override;

  // Shows an object: held (opaque, no time limit) or for the three-second
  // display; the frame does not own it and shows nothing once it is gone.
  void ShowObject(CItem* object, bool hold);
  // Lets go of the object without showing anything else.
  void ResetObject(bool hold);
  CItem* DetachObject();

  int32_t GetTransparency() const { return m_transparency; }
  int32_t GetRemaining() const { return m_remaining; }
  bool IsShown() const { return m_shown; }
  bool IsExpired() const { return m_expired; }
  bool IsHoldMode() const { return m_hold; }
  CSprItem* GetHoldSprite() const { return m_holdSprite; }
  CSprItem* GetTakeSprite() const { return m_takeSprite; }

 private:
  int32_t m_lastTime = 0;
  int32_t m_remaining = 0;
  int32_t m_transparency = 0;
  bool m_shown = false;
  bool m_expired = true;
  // The frame's pictures: the frame made them, but they are the core's
  // run-time items (a script may delete them), so it watches them.
  CWatch<CSprItem> m_holdSprite;
  CWatch<CSprItem> m_takeSprite;
  bool m_hold = false;
};

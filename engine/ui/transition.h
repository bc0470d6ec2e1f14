// Screen transitions: blend the change from one screen picture to the next.
// Start copies the last drawn frame (the old picture) into a screen-size
// texture; every following frame, after the screens are drawn, the core
// steps the transition with the game time and draws it over the new
// picture: the old picture fading out (cross-fade) or a black overlay fading
// away, after which a script is told. The core holds at most one running
// transition and stops it when Draw reports that it has finished.
#pragma once

#include <cstdint>

class C2DTexture;

class CScreenTransition {
 public:
  virtual ~CScreenTransition();
  virtual void Start() = 0;
  // The finished flag from before the call.
  virtual bool Stop() = 0;
  // The active flag.
  virtual bool Update(int32_t time) = 0;
  // True once the transition has finished.
  virtual bool Draw() = 0;
  virtual void SetActive(bool active) = 0;
  // A pointer to the kind's parameter record.
  virtual void SetParams(const void* params) = 0;
  virtual void PreRefresh() = 0;
  virtual void Refresh() = 0;
};

// The parameter record of SetParams: the duration, and for the black fade
// the script that receives its end notification (-1 = none).
struct CTransitionParams {
  int32_t duration = 1000;
  int32_t notifyHandle = -1;
};

// The common base of the two kinds that are created: it captures the old
// picture at Start and the new one at each drawn frame.
class CCaptureTransition : public CScreenTransition {
 public:
  // The two screen-size textures in the display's format are taken when
  // first needed (the old picture by Start, the new one by its first
  // capture): those the last transition gave back when they still fit the
  // display, else new ones.
  CCaptureTransition();
  ~CCaptureTransition() override;
  CCaptureTransition(const CCaptureTransition&) = delete;
  CCaptureTransition& operator=(const CCaptureTransition&) = delete;

  void Start() override;
  bool Stop() override;
  bool Update(int32_t time) override;
  bool Draw() override;
  void SetActive(bool active) override { m_active = active; }
  void SetParams(const void* params) override;
  void PreRefresh() override {}
  void Refresh() override {}
  virtual void CaptureNewFrame();

  int32_t GetDuration() const { return m_duration; }
  float GetProgress() const { return m_progress; }
  int32_t GetStartTime() const { return m_startTime; }
  bool IsFinished() const { return m_finished; }
  bool IsActive() const { return m_active; }
  C2DTexture* GetOldPicture() const { return m_oldPicture; }
  C2DTexture* GetNewPicture() const { return m_newPicture; }

  // 255 - the integer part of progress x 255; 255 when that lies outside
  // 0..255 or the progress is not a number.
  static int32_t OverlayAlpha(float progress);

 protected:
  void CaptureOldFrame();
  static C2DTexture* ScreenPicture();
  // Progress outside 0..1 or not a number: stops (when not yet finished)
  // and answers true.
  bool CheckFinished();
  // Pushes the render state and sets screen-space drawing with the texture
  // multiplied by white of the given alpha, then draws the new picture.
  void BeginOverlay(int32_t alpha);
  // The pixel rectangle (0, 0) to (right, bottom), inclusive, drawn with the
  // texture's texels centred on the pixels.
  static void DrawScreenQuad(int32_t left, int32_t top, int32_t right, int32_t bottom);

  int32_t m_duration = 1000;
  float m_progress = 0.0f;
  int32_t m_startTime = -1;
  bool m_finished = true;
  bool m_active = true;
  C2DTexture* m_oldPicture = nullptr;
  C2DTexture* m_newPicture = nullptr;
  // Whether a frame has been copied into the new picture since creation.
  bool m_newCaptured = false;
};

class CCrossFadeTransition : public CCaptureTransition {
 public:
  // Also resets the progress.
  void Start() override;
  bool Stop() override { return CCaptureTransition::Stop(); }
  bool Update(int32_t time) override { return CCaptureTransition::Update(time); }
  bool Draw() override { return CCaptureTransition::Draw(); }
};

class CBlackFadeTransition : public CCaptureTransition {
 public:
  bool Draw() override;
  void SetParams(const void* params) override;
  // The black fade never needs the new picture.
  void CaptureNewFrame() override {}

  int32_t GetNotifyHandle() const { return m_notifyHandle; }

 private:
  int32_t m_notifyHandle = -1;
};

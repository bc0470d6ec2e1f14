// The panorama: a scene seen from the centre of a cube whose six faces are
// pre-rendered pictures (one JP6 file or six TGA files). CWarpItem owns the
// faces, draws the cube through the panorama camera and turns the view with
// the mouse, smooth view changes, scripted effects and camera tracks. The
// camera, the view frame, the cube view, the face table and the view
// settings are shared by all panoramas: only one is shown at a time, and the
// script functions that turn, lock or shake the view address them without
// naming an item.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/frame.h"
#include "engine/base/quaternion.h"
#include "engine/math3d/camera.h"
#include "engine/math3d/cube_view.h"
#include "engine/render/dd_surface.h"
#include "engine/render/span_region.h"
#include "engine/scene3d/animation_track.h"
#include "engine/scene3d/records.h"
#include "engine/world/item.h"
#include "engine/world/scene_items.h"

class CInputRecorder;

// The items that fill the whole screen behind a scene: the panorama and the
// fixed view.
class CSceneItem : public CItem {
 public:
  using CItem::CItem;
};

// A face rectangle (inclusive, face pixels) that sprite-world animations
// draw into, and whether the current view shows it.
struct CFaceZone {
  CRectangle rect;
  uint8_t enabled = 0;
};

// The six face surfaces and the pixels saved under the sprite animations of
// a software frame.
class CFaceTable {
 public:
  static constexpr size_t kBufferStep = 4096;

  Halvane::CSurface* faces[6] = {};
  std::vector<uint8_t> saved;

  // Copies the face pixels under the marked blocks of the regions into the
  // buffer, and back. The regions must not change in between; the faces are
  // locked by the caller.
  void SaveDirtyPixels(const CSpanRegion* regions);
  void RestoreDirtyPixels(const CSpanRegion* regions);

 private:
  template <class Copy>
  void Walk(const CSpanRegion* regions, Copy&& copy);
};

class CWarpItem : public CSceneItem, public IPanoramaSceneItem {
 public:
  // The loaded scene-file record.
  struct Record {
    std::string name;
    std::string file;
  };

  CWarpItem();
  ~CWarpItem() override;

  static bool RegisterLoader();
  static bool Loader(int32_t file, void** data);
  static CItem* Creater(void* data, CScene* scene);
  static void Destroyer(void* data, CScene* scene);
  // Shut-down of the statics.
  static void FreeStatics();

  virtual bool Create(const char* name, const char* file, float x, float y, float width, float height);
  void Release() override;
  void OnPaint() override;
  int32_t Update(int32_t ms) override;
  bool IsInside(float, float) override { return false; }
  void Refresh() override;

  // Face loading.
  bool Loadpanorama(const char* file);
  bool LoadTgaPanorama(const char* file);
  bool AllocJP6Loader();
  // The six TGA names of a face name (two characters ten before the end
  // replaced by ft, bk, up, dn, lf, rt); empty when the name is too short.
  static std::vector<std::string> TgaFaceNames(const std::string& file);

  // Drawing and per-frame face work.
  void DrawCube();
  CFaceZone& GetFaceZone(int32_t face) { return m_faceZones[face]; }
  CSpanRegion* GetDirtyRegions() { return m_dirty; }
  CDualSurface& GetFace(int32_t face) { return m_faces[face]; }
  // Software faces that sprites drew into go back to their textures.
  void MarkFaceChanged(int32_t face) { m_faceChanged[face] = 1; }
  bool HasAlpha() const { return m_hasAlpha != 0; }
  // The face zones that sprite worlds draw into: every face whole. The
  // scene may narrow them to what the view shows.
  void ShowWholeFaces();
  // The software frame's face pixel steps around the drawing: with the six
  // faces locked, the pixels under the marked blocks are saved, and after
  // the frame is shown put back, the regions then cleared.
  void SaveFacePixels() override;
  void RestoreFacePixels() override;

  float GetFocale() const;
  static void SetFocale(float degrees) { s_focal = degrees; }
  static float GetFocalSetting() { return s_focal; }
  void GetCameraOffset(float& x, float& y, float& z) const;
  void SetCameraOffset(float x, float y, float z);

  // View control (static settings, one for all panoramas).
  static void SetDeadScreen(float left, float right, float top, float bottom);
  static void SetCameraScreen(float left, float right, float top, float bottom);
  static void LockWarp();
  static void UnlockWarp();
  // The dead zone in force: (0, 1, 0, 1) while the view is locked.
  static void GetDeadScreen(float out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = s_dead[i];
  }
  static void SetPosPlayer(float x, float y);
  // The panorama camera follows a new screen size at once (a display
  // rebuilt with another resolution), not only when the next panorama is
  // made.
  static void FitCameraToScreen(int32_t width, int32_t height);
  static void SetSpeed(float speed) { s_speed = speed; }
  static float GetSpeed() { return s_speed; }
  static void SetMouseVelocity(float v) { s_mouseVelocity = v; }
  static float GetMouseVelocity() { return s_mouseVelocity; }
  static void LockCamera(bool locked) { s_cameraLocked = locked; }
  static bool IsCameraLocked() { return s_cameraLocked; }
  static void SetLockX(bool on) { s_lockX = on; }
  static void SetLockY(bool on) { s_lockY = on; }
  static bool IsLockX() { return s_lockX; }
  static bool IsLockY() { return s_lockY; }
  static bool SetSmoothViewTime(int32_t ms);
  static int32_t GetSmoothViewTime() { return s_smoothTime; }
  static void StartShake(float amplitude, float period);
  static void StopShake();
  static void StartRool(float amplitude, float period);
  static void StopRool();
  static void StartMouseEffect(int32_t value, bool echo);
  static void StopMouseEffect();
  static void StartSpaceMovement(int32_t divisor);
  static void StopSpaceMovement();
  static void SetCenterMouseMode(bool on) { s_centerMouse = on; }
  // Stored for the scripts; nothing in the panorama reads them.
  void SetCameraLimits(bool on, const char* name, int32_t a, int32_t b);

  bool CenterCameraOn(const CCameraRecord& record, bool smooth);
  // The scene's view operations on its panorama.
  bool CenterCameraOn(const CViewRecord& view, bool smooth) override;
  bool IsSmoothViewRunning() const override { return m_smoothActive != 0; }
  void ClearSmoothView() override { StopSmooth(); }
  // Sprite worlds may draw anywhere on the face.
  void StoreFaceRecord(int32_t face, CCamera& cubeCamera, CCamera& panoramaCamera) override;
  bool IsSmoothActive() const { return m_smoothActive != 0; }
  // Ends a smooth change where it is: the view frame takes the camera's.
  void StopSmooth();
  void SetHoverCursors(const int32_t (&cursors)[9]);

  // Camera tracks.
  void CameraTrack(const char* name);
  bool LoadCameraTrack(const char* name);
  // Answers whether this item still lives after the end notification.
  bool UpdateCameraTrack(int32_t now);
  bool IsTrackRunning() const { return m_trackRunning != 0; }

  // The shared statics.
  static CCamera& GetCamera();
  static CFrame& GetViewFrame();
  static CCubeView* GetCubeView() { return s_cubeView.get(); }
  static CFaceTable& GetFaceTable() { return s_faceTable; }
  static int32_t GetFaceTextureSize() { return s_faceTextureSize; }
  static int32_t GetFaceSizeForTier(int32_t dataSet);
  // A fresh start of the view settings (between runs and tests).
  static void ResetStatics();

 private:
  // The surface a face is filled into ((re)made when the size or format
  // changed), the picture it is filled from, and the two together.
  Halvane::CSurface* FaceTarget(int32_t face, int32_t faceSize, bool withAlpha, bool resize);
  static Halvane::CSurface& FaceSource(Halvane::CSurface& colours, Halvane::CSurface* alpha, int32_t faceSize);
  bool UploadFace(int32_t face, Halvane::CSurface& source, Halvane::CSurface* alpha, int32_t faceSize,
                  bool resize);
  void SyncSoftwareFace(int32_t face);
  void ShakeStep(int32_t elapsed);
  void RollStep(int32_t elapsed);
  void SpaceStep(int32_t time);
  void ApplyRoll();
  void SetCameraFieldOfView(float radians, int32_t aspectW, int32_t aspectH);
  void SetCursor(int32_t index);
  int32_t TrackNow() const;

  uint8_t m_limitsOn = 0;
  std::string m_limitsName;
  int32_t m_limits[2] = {0, 0};
  CFaceZone m_faceZones[6];
  CSpanRegion m_dirty[6];
  CDualSurface m_faces[6];
  uint8_t m_faceChanged[6] = {};
  float m_cameraOffset[3] = {0.0f, 0.0f, 0.0f};
  uint8_t m_hasAlpha = 0;
  // Whether the face textures hold 768-pixel faces in 1024-pixel textures.
  bool m_facePadded = false;
  float m_mouseOffset[2] = {0.0f, 0.0f};
  float m_lookRates[2] = {0.0f, 0.0f};
  float m_fieldOfView = 76.0f;
  CCameraRecord m_targetView;
  float m_smoothProgress = 0.0f;
  uint8_t m_smoothActive = 0;
  CQuaternion m_smoothStart{0.0f, 0.0f, 0.0f, 1.0f};
  float m_smoothStartFov = 0.0f;
  int32_t m_hoverCursors[9] = {8, 8, 8, 8, 8, 8, 8, 8, 8};
  int32_t m_trackStart = 0;
  int32_t m_trackRate = 15;
  CAnimationTrack m_track;
  CFrame m_trackFrame;
  uint8_t m_trackRunning = 0;

  static std::unique_ptr<CCubeView> s_cubeView;
  static CFaceTable s_faceTable;
  static int32_t s_faceTextureSize;
  static int32_t s_cameraWidth, s_cameraHeight;
  static float s_positionX, s_positionY;
  static float s_focal;
  static std::unique_ptr<uint8_t> s_scratch;
  static float s_dead[4], s_savedDead[4], s_cameraScreen[4];
  static float s_speed, s_mouseVelocity;
  static bool s_cameraLocked, s_lockX, s_lockY, s_centerMouse;
  static int32_t s_smoothTime;
  static bool s_shake, s_shakeUp;
  static float s_shakeAmplitude, s_shakePeriod;
  static bool s_roll, s_rollUp;
  static float s_rollAmplitude, s_rollPeriod, s_rollAngle;
  static bool s_mouseEffect;
  static std::unique_ptr<CInputRecorder> s_recorder;
  static bool s_space;
  static int32_t s_spaceDivisor;
};

// Reads a scene-file string (32-bit length, then the bytes) from the file
// table; false when the length runs past what the reader accepts.
bool ReadItemString(int32_t file, std::string& out);
// Reads raw little-endian bytes from the file table; false when short.
bool ReadItemBytes(int32_t file, void* out, int32_t size);

// The first animation (in name order) of the scene database "db\<name>.db",
// else of the file of that very name, as a track; false when neither reads
// or the database has no animation. The track is emptied first.
bool LoadFirstDatabaseTrack(const std::string& name, CAnimationTrack& track);

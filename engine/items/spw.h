// CSpw: one loaded sprite-world animation, drawn onto the six faces of the
// panorama it is given as target. With software rendering the library draws
// straight into the panorama's face surfaces and the changed rectangles are
// marked in the faces' dirty regions; with hardware rendering each face's
// part goes through a work texture and is drawn as a quad lying on that
// cube face, projected with the panorama camera.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/base/watch.h"
#include "engine/math3d/camera.h"
#include "engine/render/spr.h"
#include "platform/sprite/sprite.h"

class CWarpItem;
namespace Halvane {
class CSurface;
class CDirectDrawSurface;
}  // namespace Halvane

class CSpw {
 public:
  static constexpr size_t kMaxPath = CSpr::kMaxPath;
  static constexpr int32_t kOpaque = 31;

  CSpw();
  virtual ~CSpw();
  CSpw(const CSpw&) = delete;
  CSpw& operator=(const CSpw&) = delete;

  // Frees the data, empties the path, no frames.
  virtual void Release();

  // True when the file is loaded and has at least one frame; no log line.
  bool Load(const char* path);
  // True when the item is not null.
  bool SetTarget(CWarpItem* item);
  // Draws the frame on every enabled face of the target. The surface and
  // the last word are not used.
  void Draw(Halvane::CSurface* surface, int32_t frame, int32_t unused = 0);
  // Software rendering: marks each enabled face's changed rectangle in that
  // face's dirty region.
  void UpdateZones(int32_t frame);
  void FlushComp();

  void SetTransparency(int32_t level) { m_transparency = level; }
  void SetAlpha(int32_t alpha) { m_alpha = alpha; }
  int32_t GetTransparency() const { return m_transparency; }
  int32_t GetAlpha() const { return m_alpha; }
  bool IsLoaded() const { return m_data != nullptr; }
  const void* GetData() const { return m_data.get(); }
  const char* GetPath() const { return m_path; }
  int32_t GetFrameCount() const { return m_frameCount; }
  int32_t GetCurrentFrame() const { return m_currentFrame; }
  CWarpItem* GetTarget() const { return m_target; }

  // The face side of hardware drawing for a data set: 512, 768 or 1024.
  static int32_t FaceSide(int32_t dataSet);
  // The pieces one face zone is drawn in with hardware rendering: its
  // clipped rectangle, the clip handed to the library and the work surface
  // side. A zone of 256 pixels or more is cut into pieces of 255.
  struct Piece {
    SprZone zone;
    SprTarget clip;
    int32_t side = 0;
    int32_t widening = 0;
  };
  static int32_t SplitZone(const SprZone& zone, const SprTarget& clip, Piece* out, int32_t capacity);
  // Keeps a piece inside the face with a margin of F / 512 pixels; false
  // when nothing is left.
  static bool KeepInsideFace(Piece& piece, int32_t faceSide);

 private:
  SprTarget FaceClip(int32_t face) const;
  void DrawPiece(const Piece& piece, int32_t frame, int32_t face, int32_t faceSide);

  CWatch<CWarpItem> m_target;  // the panorama drawn onto; null once it is gone
  std::unique_ptr<uint8_t[]> m_data;
  char m_path[kMaxPath] = {};
  int32_t m_frameCount = 0;
  int32_t m_currentFrame = 0;
  int32_t m_transparency = kOpaque;
  int32_t m_alpha = 255;
};

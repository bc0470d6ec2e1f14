/*
 * Draws a sprite-library animation onto the six faces of a warp item. In software mode Draw writes
 * each frame into the face surfaces, and UpdateZones adds the touched rectangles to the faces'
 * dirty regions. In hardware mode each face zone is split into pieces of at most 255 pixels, each
 * rendered into a square work texture and drawn as a quad whose corners come from unprojecting the
 * face camera. Load must succeed and SetTarget must get an item before either method does
 * anything.
 */
#include "engine/items/spw.h"

#include <algorithm>
#include <cstring>
#include <numbers>

#include "engine/items/items_seams.h"
#include "engine/items/render_indices.h"
#include "engine/items/warp_item.h"
#include "engine/render/d3d_textures.h"
#include "engine/render/dd_surface.h"
#include "engine/render/draw.h"
#include "engine/render/immediate.h"
#include "engine/render/render_state.h"
#include "engine/render/spr.h"
#include "engine/render/texture_stage.h"

using namespace items;

namespace {

// A piece of 255 pixels plus the one-pixel widening of its clip fills the 256-pixel work surface.
constexpr int32_t kPieceSide = 255;
constexpr int32_t kLargestWorkSide = 256;
// Set around the software drawing and removed afterwards by masking with kLockStateKeep.
constexpr uint32_t kWriteLock = 0x20000000u;
constexpr uint32_t kLockStateKeep = 0x4FFFFFFFu;


// The smallest power of two from 16 that is strictly greater than size, capped at 256: 100 gives
// 128, 16 gives 32, 300 gives 256.
int32_t WorkSide(int32_t size) {
  for (int32_t side = 16; side < kLargestWorkSide; side *= 2)
    if (size < side) return side;
  return kLargestWorkSide;
}

}  // namespace

CSpw::CSpw() = default;
CSpw::~CSpw() { Release(); }

void CSpw::Release() {
  m_data.reset();
  m_path[0] = '\0';
  m_frameCount = 0;
}

bool CSpw::Load(const char* path) {
  Release();
  // The loader also fills the frame count and the path.
  m_data = LoadSpriteLibraryFile(path, Spw_Load, m_frameCount, m_path);
  return m_data != nullptr;
}

bool CSpw::SetTarget(CWarpItem* item) {
  m_target = item;
  return item != nullptr;
}

void CSpw::FlushComp() { Spw_FlushComp(); }

int32_t CSpw::FaceSide(int32_t dataSet) { return CWarpItem::GetFaceSizeForTier(dataSet); }

// The face rectangle is inclusive and the clip exclusive, so a right edge of 255 becomes 256.
SprTarget CSpw::FaceClip(int32_t face) const {
  const CRectangle& r = m_target->GetFaceZone(face).rect;
  SprTarget clip;
  clip.top = r.top;
  clip.bottom = r.bottom + 1;
  clip.left = r.left;
  clip.right = r.right + 1;
  return clip;
}

void CSpw::UpdateZones(int32_t frame) {
  // Zones are collected only in software mode; hardware drawing redraws whole pieces.
  if (!m_data || !m_target || GetItemsHost()->IsHardware()) return;
  m_currentFrame = frame;
  // Holding the developer "t" key still records the frame but marks no zone.
  if (items::DeveloperKeyDown("t")) return;
  for (int32_t face = 0; face < 6; ++face) {
    if (!m_target->GetFaceZone(face).enabled) continue;
    const SprTarget clip = FaceClip(face);
    SprZone zone;
    if (Spw_Getz(m_data.get(), &clip, frame, face, &zone) != SPR_OK || zone.w == 0 || zone.h == 0) continue;
    // The inclusive rectangle of the zone: last row y + h - 1, last column x + w - 1.
    m_target->GetDirtyRegions()[face].Add(
        CRectangle(zone.y, zone.y + zone.h - 1, zone.x + zone.w - 1, zone.x));
  }
}

void CSpw::Draw(Halvane::CSurface*, int32_t frame, int32_t) {
  if (!m_data || !m_target) return;
  m_currentFrame = frame;
  CItemsHost* host = GetItemsHost();
  const bool hardware = host->IsHardware();
  // The face side of the data set's tier sets the edge margin in KeepInsideFace and the face
  // camera's size.
  const int32_t side = FaceSide(host->GetDataSet());
  for (int32_t face = 0; face < 6; ++face) {
    if (!m_target->GetFaceZone(face).enabled) continue;
    const SprTarget faceClip = FaceClip(face);
    if (!hardware) {
      Halvane::CSurface* surface = CWarpItem::GetFaceTable().faces[face];
      // Faces loaded under another display format wait for the panorama's
      // next load.
      if (!surface || !SprLibraryWrites(*surface)) continue;
      // The lock flag is set before locking and masked off after unlocking, whether or not
      // anything was drawn.
      surface->flags |= kWriteLock;
      surface->VirtualLock(0);
      if (surface->data && !items::DeveloperKeyDown("t")) {
        SprTarget target = faceClip;
        target.pixels = surface->data;
        target.pitch = surface->pitch;
        // The clip never leaves the face surface.
        target.right = std::min(target.right, surface->width);
        target.bottom = std::min(target.bottom, surface->height);
        target.left = std::max(target.left, 0);
        target.top = std::max(target.top, 0);
        Spw_Aff(m_data.get(), &target, frame, face);
        // A face counts as changed only when it was actually drawn.
        m_target->MarkFaceChanged(face);
      }
      surface->flags &= kLockStateKeep;
      surface->VirtualUnlock();
      continue;
    }
    SprZone zone;
    if (Spw_zonetexture(m_data.get(), &faceClip, frame, face, &zone) != SPR_OK || zone.w == 0 || zone.h == 0)
      continue;
    // SplitZone drops pieces beyond 64, so anything past 8 pieces of 255 in each direction (2040
    // pixels) is not drawn.
    Piece pieces[64];
    const int32_t count = SplitZone(zone, faceClip, pieces, 64);
    for (int32_t i = 0; i < count; ++i) DrawPiece(pieces[i], frame, face, side);
  }
}

int32_t CSpw::SplitZone(const SprZone& zone, const SprTarget& clip, Piece* out, int32_t capacity) {
  // A zone under 256 pixels becomes one piece with the face clip, no widening and a work side from
  // WorkSide. Example: 300 by 100 gives two columns and one row, pieces 255 and 45 wide.
  const int32_t size = std::max(zone.w, zone.h);
  if (size < kLargestWorkSide) {
    if (capacity < 1) return 0;
    out[0] = Piece{zone, clip, WorkSide(size), 0};
    return 1;
  }
  int32_t n = 0;
  const int32_t columns = (zone.w + kPieceSide - 1) / kPieceSide, rows = (zone.h + kPieceSide - 1) / kPieceSide;
  for (int32_t j = 0; j < rows; ++j)
    for (int32_t i = 0; i < columns; ++i) {
      Piece p;
      p.zone.x = zone.x + kPieceSide * i;
      p.zone.y = zone.y + kPieceSide * j;
      p.zone.w = std::min(zone.w - kPieceSide * i, kPieceSide);
      p.zone.h = std::min(zone.h - kPieceSide * j, kPieceSide);
      if (p.zone.w <= 0 || p.zone.h <= 0 || n >= capacity) continue;
      p.clip.left = p.zone.x;
      p.clip.top = p.zone.y;
      // Each piece clips to 255 pixels from its own origin; the widening in DrawPiece extends this
      // to 256.
      p.clip.right = p.clip.left + kPieceSide;
      p.clip.bottom = p.clip.top + kPieceSide;
      p.side = kLargestWorkSide;
      p.widening = 1;
      out[n++] = p;
    }
  return n;
}

bool CSpw::KeepInsideFace(Piece& piece, int32_t faceSide) {
  // The margin is faceSide / 512: 2 for a 1024 face, 0 below 512. Example: x = 0 with m = 2 trims
  // w by 2, moves clip.left by 2 and sets x to 2. False when nothing is left.
  const int32_t m = faceSide / 512;
  SprZone& z = piece.zone;
  if (z.x < m) {
    z.w -= m - z.x;
    piece.clip.left += m - z.x;
    z.x = m;
  }
  if (z.y < m) {
    z.h -= m - z.y;
    piece.clip.top += m - z.y;
    z.y = m;
  }
  if (z.x + z.w + m > faceSide) {
    const int32_t excess = z.x + z.w + m - faceSide;
    z.w -= excess;
    piece.clip.right -= excess;
  }
  if (z.y + z.h + m > faceSide) {
    const int32_t excess = z.y + z.h + m - faceSide;
    z.h -= excess;
    piece.clip.bottom -= excess;
  }
  return z.w >= 1 && z.h >= 1;
}

void CSpw::DrawPiece(const Piece& original, int32_t frame, int32_t face, int32_t faceSide) {
  // Frames outside the loaded count draw nothing.
  if (frame < 0 || frame >= m_frameCount) return;
  Piece piece = original;
  if (!KeepInsideFace(piece, faceSide)) return;
  piece.clip.right += piece.widening;
  piece.clip.bottom += piece.widening;
  Halvane::CDirectDrawSurface* work = GetItemsHost()->GetWorkSurface(piece.side);
  CCubeView* cube = CWarpItem::GetCubeView();
  // Needs a textured work surface at least the piece's side wide, and the cube view.
  if (!work || !work->GetTexture() || !cube || work->width < piece.side) return;
  const SprZone& z = piece.zone;
  work->LockViewport(nullptr);
  if (work->data) {
    // Zeroes the column just right of the zone and the row just below it: the texels that linear
    // filtering reads beside the quad's far edges.
    DrawLine(*work, CPixelPoint{z.w, 0}, CPixelPoint{z.w, z.h}, 0u);
    DrawLine(*work, CPixelPoint{0, z.h}, CPixelPoint{z.w, z.h}, 0u);
    SprTarget target = piece.clip;
    target.pixels = work->data;
    target.pitch = work->pitch;
    // The piece is drawn at the work surface's origin, which matches the texture coordinates
    // starting at (0, 0).
    Spw_AffTexture(m_data.get(), &target, 0, 0, frame, face);
  }
  work->UnlockViewport(nullptr);

  CCamera& camera = CWarpItem::GetCamera();
  // Every later step runs between this push and PopRenderState, and the early returns come before
  // the push.
  PushRenderState(true);
  SetTexture(0, work->GetTexture());
  SetMatrix(kMatrixWorld, CMatrix());
  SetMatrix(kMatrixView, CMatrix());
  SetMatrix(kMatrixProjection, camera.GetProjectionMatrix());
  SetDepthTest(0);
  SetCullMode(0);
  SetColorOverride(true);
  SetBlend(true);
  SetTextureAddress(0, kAddressClamp, kAddressClamp, kAddressClamp);
  SetTextureFilter(0, kFilterLinear, kFilterLinear, kFilterLinear);
  // Example: transparency 15 gives alpha 127/255 and 0 gives 7/255. Otherwise m_alpha scales alpha
  // directly; at full opacity the source factor is one.
  if (m_transparency < kOpaque) {
    SetConstantColor(CColor(1.0f, 1.0f, 1.0f, float(8 * m_transparency + 7) / 255.0f));
    SetTextureCombine(0, kArgTexture, kOpModulate, kArgCurrent, kArgTexture, kOpModulate, kArgCurrent);
    SetBlendFunc(kFactorSourceAlpha, kBlendAdd, kFactorInverseSourceAlpha);
  } else if (m_alpha < 255) {
    SetConstantColor(CColor(1.0f, 1.0f, 1.0f, float(m_alpha) / 255.0f));
    SetTextureCombine(0, kArgTexture, kOpModulate, kArgDiffuse, kArgTexture, kOpModulate, kArgTemp);
    SetBlendFunc(kFactorSourceAlpha, kBlendAdd, kFactorInverseSourceAlpha);
  } else {
    SetConstantColor(CColor(1.0f, 1.0f, 1.0f, 1.0f));
    SetTextureCombine(0, kArgTexture, kOpSelectArg1, kArgCurrent, kArgTexture, kOpModulate, kArgCurrent);
    SetBlendFunc(kFactorOne, kBlendAdd, kFactorInverseSourceAlpha);
  }
  // The developer "b" key turns blending off after it was chosen.
  if (items::DeveloperKeyDown("b")) SetBlend(false);

  // The face camera, just over a quarter turn wide, and the carrier frame:
  // the panorama camera moved by the panorama's camera offset.
  CCamera faceCamera = cube->SelectFace(face);
  faceCamera.SetFieldOfView(std::numbers::pi_v<float> * 0.50125557f, faceSide, faceSide, faceSide, faceSide);
  CQuaternion faceRotation, carrierRotation;
  faceCamera.m_frame.GetRotation(faceRotation, CFrame::s_pRootFrame);
  camera.m_frame.GetRotation(carrierRotation, CFrame::s_pRootFrame);
  C3DVector carrierPosition;
  camera.m_frame.GetPosition(carrierPosition, CFrame::s_pRootFrame);
  float ox = 0, oy = 0, oz = 0;
  m_target->GetCameraOffset(ox, oy, oz);
  carrierPosition = C3DVector(carrierPosition.x + ox, carrierPosition.y + oy, carrierPosition.z + oz);
  C3DVector facePosition;
  faceCamera.m_frame.GetPosition(facePosition, CFrame::s_pRootFrame);
  // Corners are in face pixels; texture coordinates divide by the work side, so a 255-pixel piece
  // reaches 255/256.
  const float corners[4][2] = {{float(z.x), float(z.y)},
                               {float(z.x + z.w), float(z.y)},
                               {float(z.x + z.w), float(z.y + z.h)},
                               {float(z.x), float(z.y + z.h)}};
  const float s = float(piece.side);
  const float uv[4][2] = {{0, 0}, {float(z.w) / s, 0}, {float(z.w) / s, float(z.h) / s}, {0, float(z.h) / s}};
  Begin(kPrimitiveTriangleFan);
  for (int k = 0; k < 4; ++k) {
    // Each corner is unprojected to the face camera's near depth, moved into world space, then
    // into the carrier frame, so the quad is drawn with identity world and view matrices under the
    // panorama camera's projection.
    const C3DVector local = faceCamera.Unproject(corners[k][0], corners[k][1], 0.0001f);
    const C3DVector world = RotateVector(faceRotation, local) + facePosition;
    const C3DVector carried = RotateVectorInverse(carrierRotation, world - carrierPosition);
    TexCoord(0, uv[k][0], uv[k][1]);
    Vertex(carried.x, carried.y, carried.z);
  }
  End();
  PopRenderState();
}

/*
 * Builds and queries a hierarchical inverse-depth image. The constructor locks each level once to
 * record its pixel pointer and row length. DrawOccluder and DrawTriangle then write into level 0,
 * and each sample keeps the nearest (largest) value. Build packs every 2x2 block into a coarse
 * texel that holds 0xFFFF minus the block's minimum and the block's maximum. Query starts at the
 * coarsest level where one texel covers a rectangle and works down toward level 0, so each frame
 * needs Clear, the draws and Build before any Query. DownsampleDepth, apart from the class,
 * shrinks a full-size depth surface into a 16-bit one by taking each block's minimum.
 */
#include "engine/render3d/occlusion_pyramid.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

using Halvane::CSurface;
using Halvane::CSurfaceLock;

// Screen coordinates times the scale, truncated toward zero; values far
// outside any pyramid (and NaN) are held to a range that converts safely.
int32_t TruncateCoordinate(float value) {
  // NaN fails the first test and maps to the low bound. The bounds of plus or minus 2^30 stay
  // inside int32_t, so the callers' min and max with 0 and size - 1 work on any input.
  constexpr float kLimit = 1 << 30;
  if (!(value > -kLimit)) return -(1 << 30);
  if (value > kLimit) return 1 << 30;
  return static_cast<int32_t>(value);
}

// A depth in 16-bit steps: trunc(depth x 32768) held to 0..0xFFFF.
uint32_t QuantizeDepth(float depth) {
  // Example: 0.25 becomes 8192, and 2.0 scales to 65536 and is held at 0xFFFF. Zero, negative
  // values and NaN give 0, the value Clear writes for nothing.
  const float scaled = depth * 32768.0f;
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 65535.0f) return 0xFFFF;
  return static_cast<uint32_t>(scaled);
}

uint16_t& Sample(uint8_t* level, int32_t rowLength, int32_t x, int32_t y) {
  return reinterpret_cast<uint16_t*>(level)[ptrdiff_t(y) * rowLength + x];
}
uint32_t& Texel(uint8_t* level, int32_t rowLength, int32_t x, int32_t y) {
  return reinterpret_cast<uint32_t*>(level)[ptrdiff_t(y) * rowLength + x];
}

}  // namespace

COcclusionPyramid::COcclusionPyramid(int32_t requestedSize) {
  // Example: a request of 300 gives size 256 and 8 coarse levels, 128 down to 1 texel wide, so 9
  // levels in all. A request of 1 gives no coarse levels and no pyramid surface.
  size = requestedSize < 1 ? 1 : int32_t(std::bit_floor(uint32_t(requestedSize)));
  const int coarseLevels = std::countr_zero(uint32_t(size));

  depthSurface.Create(size, size, CPixelFormat::Z16, 0, 1);
  if (coarseLevels > 0) pyramidSurface.Create(size / 2, size / 2, CPixelFormat::A8R8G8B8, 0, uint32_t(coarseLevels));

  {
    // Each level is locked only to read its pixel pointer and pitch. All later code reaches the
    // pixels through levelPixels and levelWidth, indexed by level.
    CSurfaceLock lock(depthSurface, CSurface::kLockWrite);
    levelPixels.push_back(depthSurface.data);
    levelWidth.push_back(depthSurface.pitch);
  }
  for (int k = 0; k < coarseLevels; ++k) {
    // Level k + 1 is mip level k of the pyramid surface.
    pyramidSurface.flags |= CSurface::kLockWrite;
    // The write flag is set just around the lock of each mip level and masked off again
    // afterwards.
    pyramidSurface.VirtualLock(uint32_t(k));
    levelPixels.push_back(pyramidSurface.data);
    levelWidth.push_back(pyramidSurface.pitch);
    pyramidSurface.flags &= CSurface::kKeepMask;
    pyramidSurface.VirtualUnlock();
  }
}

// Example: size 256 on a 1024-pixel-wide screen gives scaleX 0.25, so screen x 100 maps to texel
// 25.
void COcclusionPyramid::SetViewport(float width, float height) {
  // A screen without width or height keeps the previous scale.
  if (width > 0.0f) scaleX = float(size) / width;
  if (height > 0.0f) scaleY = float(size) / height;
}

bool COcclusionPyramid::IsReady() const {
  // If any level lacks pixels, or there are no levels, the drawing and building calls do nothing
  // and Query answers true.
  for (uint8_t* pixels : levelPixels)
    if (pixels == nullptr) return false;
  return !levelPixels.empty();
}

void COcclusionPyramid::Clear() {
  // Only level 0 is emptied, so the coarse levels hold old values until Build runs.
  if (!IsReady()) return;
  for (int32_t y = 0; y < size; ++y)
    for (int32_t x = 0; x < size; ++x) Sample(levelPixels[0], levelWidth[0], x, y) = 0;
}

void COcclusionPyramid::DrawOccluder(float left, float top, float right, float bottom, float depth) {
  if (!IsReady() || std::isnan(depth)) return;
  const uint16_t q = uint16_t(QuantizeDepth(depth));
  // Bounds are clamped to the image. A rectangle wholly off one side leaves x0 > x1 or y0 > y1 and
  // draws nothing. Example: left 100 and right 200 at scaleX 0.25 cover columns 25 through 50.
  const int32_t x0 = std::max(TruncateCoordinate(left * scaleX), 0);
  const int32_t y0 = std::max(TruncateCoordinate(top * scaleY), 0);
  const int32_t x1 = std::min(TruncateCoordinate(right * scaleX), size - 1);
  const int32_t y1 = std::min(TruncateCoordinate(bottom * scaleY), size - 1);
  for (int32_t y = y0; y <= y1; ++y)
    for (int32_t x = x0; x <= x1; ++x) {
      uint16_t& sample = Sample(levelPixels[0], levelWidth[0], x, y);
      // Larger is nearer, so max keeps whichever of the old sample and the occluder is in front.
      sample = std::max(sample, q);
    }
}

void COcclusionPyramid::DrawTriangle(const C3DVector& a, const C3DVector& b, const C3DVector& c) {
  // The smallest inverse depth belongs to the farthest corner. A triangle touching or behind depth
  // 0 is dropped.
  const float depth = std::min({a.z, b.z, c.z});
  if (!IsReady() || !(depth > 0.0f)) return;
  // The corners in texels; samples are tested at their centres.
  const float ax = a.x * scaleX, ay = a.y * scaleY, bx = b.x * scaleX, by = b.y * scaleY;
  const float cx = c.x * scaleX, cy = c.y * scaleY;
  const float area = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
  if (!(std::fabs(area) > 0.0f)) return;  // degenerate, or not a number
  // Multiplying by the area's sign makes all three edge functions non-negative inside the triangle
  // for either winding, so no triangle is culled for its orientation.
  const float sign = area > 0.0f ? 1.0f : -1.0f;
  const auto edge = [sign](float x0, float y0, float x1, float y1, float px, float py) {
    return sign * ((x1 - x0) * (py - y0) - (y1 - y0) * (px - x0));
  };
  // The low corner is floored and the high corner truncated, giving the inclusive texel box around
  // the triangle, clamped to the image.
  const int32_t x0 = std::max(TruncateCoordinate(std::floor(std::min({ax, bx, cx}))), 0);
  const int32_t y0 = std::max(TruncateCoordinate(std::floor(std::min({ay, by, cy}))), 0);
  const int32_t x1 = std::min(TruncateCoordinate(std::max({ax, bx, cx})), size - 1);
  const int32_t y1 = std::min(TruncateCoordinate(std::max({ay, by, cy})), size - 1);
  const uint16_t q = uint16_t(QuantizeDepth(depth));
  for (int32_t y = y0; y <= y1; ++y)
    for (int32_t x = x0; x <= x1; ++x) {
      const float px = float(x) + 0.5f, py = float(y) + 0.5f;
      // A centre exactly on an edge, where the edge value is 0, counts as inside.
      if (edge(ax, ay, bx, by, px, py) < 0.0f || edge(bx, by, cx, cy, px, py) < 0.0f ||
          edge(cx, cy, ax, ay, px, py) < 0.0f)
        continue;
      uint16_t& sample = Sample(levelPixels[0], levelWidth[0], x, y);
      sample = std::max(sample, q);
    }
}

void COcclusionPyramid::Build() {
  if (!IsReady() || levelPixels.size() < 2) return;
  CSurfaceLock depthLock(depthSurface, CSurface::kLockRead);
  CSurfaceLock pyramidLock(pyramidSurface, CSurface::kLockWrite);

  // Level 1 is built directly from level 0's 16-bit samples. Each higher level combines the four
  // 32-bit texels beneath it.
  const int32_t width1 = size / 2;
  for (int32_t y = 0; y < width1; ++y) {
    for (int32_t x = 0; x < width1; ++x) {
      const uint32_t a = Sample(levelPixels[0], levelWidth[0], 2 * x, 2 * y);
      const uint32_t b = Sample(levelPixels[0], levelWidth[0], 2 * x + 1, 2 * y);
      const uint32_t c = Sample(levelPixels[0], levelWidth[0], 2 * x, 2 * y + 1);
      const uint32_t d = Sample(levelPixels[0], levelWidth[0], 2 * x + 1, 2 * y + 1);
      const uint32_t lowest = std::min({a, b, c, d});
      const uint32_t highest = std::max({a, b, c, d});
      // The minimum is stored inverted so that, at the higher levels, a single max over the high
      // halves gives the block minimum. Example: samples 100, 200, 300 and 400 give a high half of
      // 0xFFFF - 100 = 65435 and a low half of 400.
      Texel(levelPixels[1], levelWidth[1], x, y) = (0xFFFFu - lowest) << 16 | highest;
    }
  }
  for (size_t level = 2; level < levelPixels.size(); ++level) {
    // Level n is size >> n texels wide, matching the mip chain created in the constructor.
    const int32_t width = size >> level;
    uint8_t* below = levelPixels[level - 1];
    const int32_t belowRow = levelWidth[level - 1];
    for (int32_t y = 0; y < width; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        const uint32_t t[4] = {Texel(below, belowRow, 2 * x, 2 * y), Texel(below, belowRow, 2 * x + 1, 2 * y),
                               Texel(below, belowRow, 2 * x, 2 * y + 1), Texel(below, belowRow, 2 * x + 1, 2 * y + 1)};
        uint32_t high = 0;
        uint32_t low = 0;
        for (uint32_t texel : t) {
          // The largest of the stored values 0xFFFF - min is 0xFFFF minus the smallest of the four
          // minimums.
          high = std::max(high, texel >> 16);
          low = std::max(low, texel & 0xFFFFu);
        }
        Texel(levelPixels[level], levelWidth[level], x, y) = high << 16 | low;
      }
    }
  }
}

bool COcclusionPyramid::Query(float left, float top, float right, float bottom, float depth) const {
  // Without its pixels the pyramid hides nothing.
  if (!IsReady() || std::isnan(depth)) return true;
  const uint32_t q = QuantizeDepth(depth);
  // A texel whose high half is at least this value has a minimum at or below q. Some sample there
  // is no nearer than the query, so the rectangle may show through.
  const uint32_t minimumTest = 0xFFFFu - q;

  struct Rect {
    int32_t x0, y0, x1, y1;
  };
  Rect rect{std::max(TruncateCoordinate(left * scaleX), 0), std::max(TruncateCoordinate(top * scaleY), 0),
            std::min(TruncateCoordinate(right * scaleX), size - 1),
            std::min(TruncateCoordinate(bottom * scaleY), size - 1)};
  // A rectangle with nothing on the screen shows nothing.
  if (rect.x0 > rect.x1 || rect.y0 > rect.y1) return false;

  // The coarsest level at which one texel covers the rectangle; inside the
  // image the corners meet at the top level at the latest.
  Rect rects[32];
  int level = 0;
  rects[0] = rect;
  // Halving the corners climbs one level at a time. Example: columns 5 to 6 become 2 to 3, then 1
  // to 1. Size is at most 2^30, so there are at most 31 levels, which fits the 32 entries of
  // rects.
  while ((rect.x0 != rect.x1 || rect.y0 != rect.y1) && level + 1 < GetLevelCount()) {
    rect = Rect{rect.x0 / 2, rect.y0 / 2, rect.x1 / 2, rect.y1 / 2};
    rects[++level] = rect;
  }

  bool undecided = false;
  // At each level, if no texel has a low enough minimum, every sample under the rectangle is
  // nearer than the query, so the rectangle is hidden. If a found texel's maximum is at or below
  // q, that block lies wholly behind the query, so the rectangle is visible. Otherwise the next
  // finer level is tried.
  for (; level >= 1; --level) {
    const Rect& r = rects[level];
    bool found = false;
    uint32_t texel = 0;
    for (int32_t y = r.y0; y <= r.y1 && !found; ++y) {
      for (int32_t x = r.x0; x <= r.x1; ++x) {
        texel = Texel(levelPixels[level], levelWidth[level], x, y);
        if ((texel >> 16) >= minimumTest) {
          found = true;
          break;
        }
      }
    }
    if (!found) return false;
    if ((texel & 0xFFFFu) <= q) return true;
    undecided = true;
  }

  // Level 0 is reached when the coarse levels leave the answer open, or when there are no coarse
  // levels.
  const Rect& r = rects[0];
  for (int32_t y = r.y0; y <= r.y1; ++y) {
    for (int32_t x = r.x0; x <= r.x1; ++x)
      if (Sample(levelPixels[0], levelWidth[0], x, y) <= q) return true;
    if (undecided) return true;
  }
  return false;
}

uint16_t COcclusionPyramid::GetSample(int32_t x, int32_t y) const {
  // Out-of-range coordinates and a pyramid that is not ready read as 0, the empty value.
  if (!IsReady() || x < 0 || y < 0 || x >= size || y >= size) return 0;
  return Sample(levelPixels[0], levelWidth[0], x, y);
}

uint32_t COcclusionPyramid::GetTexel(int32_t level, int32_t x, int32_t y) const {
  // Level 0 holds samples, not texels, and is read with GetSample.
  if (!IsReady() || level < 1 || level >= GetLevelCount()) return 0;
  const int32_t width = size >> level;
  if (x < 0 || y < 0 || x >= width || y >= width) return 0;
  return Texel(levelPixels[size_t(level)], levelWidth[size_t(level)], x, y);
}

void DownsampleDepth(CSurface& destination, CSurface& source) {
  // Only a Z16 destination with a D32 or Z32 source is handled. Anything else returns without
  // writing.
  if (destination.format.GetId() != CPixelFormat::Z16) return;
  const bool floats = source.format.GetId() == CPixelFormat::D32;
  if (!floats && source.format.GetId() != CPixelFormat::Z32) return;
  if (destination.width <= 0 || destination.height <= 0) return;
  // Block sizes are integers. Example: a source 1030 wide over a 256-wide destination gives blocks
  // 4 wide, and the last 6 source columns are never read.
  const int32_t blockWidth = source.width / destination.width;
  const int32_t blockHeight = source.height / destination.height;
  if (blockWidth <= 0 || blockHeight <= 0) return;

  CSurfaceLock sourceLock(source, CSurface::kLockRead);
  CSurfaceLock destinationLock(destination, CSurface::kLockWrite);
  // If a lock yields no pixels, the destination is left untouched.
  if (source.data == nullptr || destination.data == nullptr) return;

  for (int32_t y = 0; y < destination.height; ++y) {
    for (int32_t x = 0; x < destination.width; ++x) {
      uint16_t value = 0;
      if (floats) {
        // NaN samples never win the comparison; a block of them reads as far.
        float lowest = std::numeric_limits<float>::infinity();
        for (int32_t by = 0; by < blockHeight; ++by)
          for (int32_t bx = 0; bx < blockWidth; ++bx) {
            float v;
            std::memcpy(&v, source.PixelAddress(x * blockWidth + bx, y * blockHeight + by), 4);
            if (v < lowest) lowest = v;
          }
        // An all-NaN block leaves lowest at infinity, which QuantizeDepth holds at 0xFFFF.
        value = uint16_t(QuantizeDepth(lowest));
      } else {
        uint32_t lowest = 0xFFFFFFFFu;
        for (int32_t by = 0; by < blockHeight; ++by)
          for (int32_t bx = 0; bx < blockWidth; ++bx) {
            uint32_t v;
            std::memcpy(&v, source.PixelAddress(x * blockWidth + bx, y * blockHeight + by), 4);
            lowest = std::min(lowest, v);
          }
        // Only the top 16 bits of the smallest 32-bit depth are kept. Example: 0x12345678 becomes
        // 0x1234.
        value = uint16_t(lowest >> 16);
      }
      std::memcpy(destination.PixelAddress(x, y), &value, 2);
    }
  }
}

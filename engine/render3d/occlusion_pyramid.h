// A hierarchical depth image for occlusion tests: a square 16-bit depth image
// (level 0) and coarser levels above it whose texels pack the smallest and
// largest depth of the block below, so that most questions are answered by
// one coarse texel.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/vector.h"
#include "engine/render/surface.h"

class COcclusionPyramid {
 public:
  // The size is the width and height of level 0 in texels; it is rounded
  // down to a power of two (at least 1).
  explicit COcclusionPyramid(int32_t size);
  COcclusionPyramid(const COcclusionPyramid&) = delete;
  COcclusionPyramid& operator=(const COcclusionPyramid&) = delete;

  // The screen size in pixels that query rectangles are given in.
  void SetViewport(float width, float height);
  // Empties level 0: nothing hides anything until occluders are drawn.
  void Clear();
  // Draws an occluder into level 0: every sample under the screen rectangle
  // (pixels, inclusive) that lies behind the depth takes it. Build after the
  // last occluder.
  void DrawOccluder(float left, float top, float right, float bottom, float depth);
  // Draws a triangle occluder into level 0: the corners are screen x and y
  // in pixels and the inverse depth. Every sample whose centre lies inside
  // the triangle takes the farthest corner's depth when it is nearer than
  // what the sample holds, so a sloping face never hides more than it
  // covers.
  void DrawTriangle(const C3DVector& a, const C3DVector& b, const C3DVector& c);
  // Recomputes the coarse levels from level 0.
  void Build();
  // True when something of the screen rectangle (pixels, inclusive) could
  // still be seen at the depth. Depths are inverse distances (1 / z, larger
  // is nearer, 0 is nothing), stored as depth x 32768.
  bool Query(float left, float top, float right, float bottom, float depth) const;

  int32_t GetLevelCount() const { return static_cast<int32_t>(levelPixels.size()); }
  // Level 0 sample, and texel of a coarser level ((0xFFFF - min) << 16 | max).
  uint16_t GetSample(int32_t x, int32_t y) const;
  uint32_t GetTexel(int32_t level, int32_t x, int32_t y) const;

  float scaleX = 1.0f;  // pyramid texels per screen pixel
  float scaleY = 1.0f;
  int32_t size = 0;
  std::vector<uint8_t*> levelPixels;  // level 0: 16-bit samples; above: 32-bit texels
  std::vector<int32_t> levelWidth;    // row length of each level in texels
  CMemorySurface depthSurface;        // level 0, z16
  CMemorySurface pyramidSurface;      // levels 1 and up as its mip levels, a8r8g8b8

 private:
  // False when a surface could not get its pixels.
  bool IsReady() const;
};

// Fills a 16-bit depth surface with the minimum of each block of a larger
// depth surface: from d32 (floats), depth x 32768; from z32, the top 16 bits.
// Other format pairs, and a source smaller than the destination, are left
// alone.
void DownsampleDepth(Halvane::CSurface& destination, Halvane::CSurface& source);

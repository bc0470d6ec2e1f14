// The occlusion depth pyramid: its levels, its answers and the depth
// downsampling that fills level 0.
#include "engine/render3d/occlusion_pyramid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using Halvane::CSurface;

void SetSample(COcclusionPyramid& p, int32_t x, int32_t y, uint16_t value) {
  std::memcpy(p.levelPixels[0] + (size_t(y) * size_t(p.levelWidth[0]) + size_t(x)) * 2, &value, 2);
}

void Fill(COcclusionPyramid& p, uint16_t value) {
  for (int32_t y = 0; y < p.size; ++y)
    for (int32_t x = 0; x < p.size; ++x) SetSample(p, x, y, value);
}

TEST(OcclusionPyramid, SurfacesAndLevelsFollowTheSize) {
  struct Case {
    int32_t requested, size, levels;
  };
  for (const Case& c : {Case{8, 8, 4}, Case{12, 8, 4}, Case{64, 64, 7}, Case{1, 1, 1}, Case{0, 1, 1}}) {
    SCOPED_TRACE(c.requested);
    COcclusionPyramid p(c.requested);
    EXPECT_EQ(p.size, c.size);
    ASSERT_EQ(p.GetLevelCount(), c.levels);
    for (int k = 0; k < c.levels; ++k) {
      EXPECT_NE(p.levelPixels[size_t(k)], nullptr);
      EXPECT_EQ(p.levelWidth[size_t(k)], c.size >> k);
    }
    EXPECT_EQ(p.depthSurface.format.GetId(), CPixelFormat::Z16);
    EXPECT_EQ(p.depthSurface.width, c.size);
    EXPECT_FALSE(p.depthSurface.IsLocked());
    if (c.levels > 1) {
      EXPECT_EQ(p.pyramidSurface.format.GetId(), CPixelFormat::A8R8G8B8);
      EXPECT_EQ(p.pyramidSurface.width, c.size / 2);
      EXPECT_EQ(p.pyramidSurface.levels, uint32_t(c.levels - 1));
      EXPECT_FALSE(p.pyramidSurface.IsLocked());
    }
  }
}

TEST(OcclusionPyramid, BuildPacksTheBlockMinimumAndMaximumOfEveryLevel) {
  COcclusionPyramid p(8);
  std::vector<uint16_t> samples(64);
  for (int32_t i = 0; i < 64; ++i) {
    samples[size_t(i)] = uint16_t((i * 7919 + 13) % 60000);
    SetSample(p, i % 8, i / 8, samples[size_t(i)]);
  }
  p.Build();
  for (int32_t level = 1; level < p.GetLevelCount(); ++level) {
    const int32_t block = 1 << level;
    for (int32_t y = 0; y < (8 >> level); ++y) {
      for (int32_t x = 0; x < (8 >> level); ++x) {
        uint32_t lowest = 0xFFFF, highest = 0;
        for (int32_t sy = 0; sy < block; ++sy)
          for (int32_t sx = 0; sx < block; ++sx) {
            const uint32_t v = samples[size_t((y * block + sy) * 8 + x * block + sx)];
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
          }
        EXPECT_EQ(p.GetTexel(level, x, y), (0xFFFFu - lowest) << 16 | highest) << level << " " << x << " " << y;
      }
    }
  }
  EXPECT_FALSE(p.depthSurface.IsLocked());
  EXPECT_FALSE(p.pyramidSurface.IsLocked());
}

// 8 x 8 texels over an 80 x 80 screen (ten pixels a texel): far samples
// (0x1000, depth 0.125) with a near occluder (0x6000, depth 0.75) over
// texels 0..3 x 0..3.
class OcclusionQuery : public ::testing::Test {
 protected:
  OcclusionQuery() : p(8) {
    p.SetViewport(80, 80);
    Fill(p, 0x1000);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 4; ++x) SetSample(p, x, y, 0x6000);
    p.Build();
  }
  COcclusionPyramid p;
};

TEST_F(OcclusionQuery, AnswersOnATableOfRectangles) {
  struct Case {
    const char* what;
    float left, top, right, bottom, depth;
    bool visible;
  };
  const Case cases[] = {
      {"inside one occluded texel, behind", 5, 5, 8, 8, 0.5f, false},
      {"inside one occluded texel, in front", 5, 5, 8, 8, 0.8f, true},
      {"inside one free texel", 55, 55, 58, 58, 0.5f, true},
      {"whole screen, nearer than every sample", 0, 0, 79, 79, 0.9f, true},
      {"whole screen, behind every sample", 0, 0, 79, 79, 0.1f, false},
      {"the occluder's block exactly, behind", 0, 0, 39, 39, 0.5f, false},
      {"the occluder's block exactly, equal to it", 0, 0, 39, 39, 0.75f, true},
      {"across the occluder's edge", 25, 0, 55, 15, 0.5f, true},
      {"partly left of the screen, over free texels", -50, 50, 5, 70, 0.5f, true},
      {"partly left of the screen, over the occluder", -50, 0, 5, 30, 0.5f, false},
      {"partly below and right of the screen", 70, 70, 500, 500, 0.5f, true},
      {"wholly left of the screen", -100, 0, -20, 30, 0.9f, false},
      {"wholly below the screen", 0, 90, 30, 120, 0.9f, false},
      {"right before left", 50, 0, 10, 10, 0.9f, false},
      {"coordinates beyond any integer", -1e30f, -1e30f, 1e30f, 1e30f, 0.9f, true},
      {"a depth beyond the samples' range", 5, 5, 8, 8, 5.0f, true},
      {"a negative depth", 55, 55, 58, 58, -1.0f, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(p.Query(c.left, c.top, c.right, c.bottom, c.depth), c.visible) << c.what;
}

TEST(OcclusionPyramidUndecided, ARowWithoutAVisibleSampleAnswersVisible) {
  // One 2 x 2 block: the coarse texel's minimum comes from the second row.
  COcclusionPyramid p(2);
  p.SetViewport(2, 2);
  SetSample(p, 0, 0, 0x6000);
  SetSample(p, 1, 0, 0x6000);
  SetSample(p, 0, 1, 0x1000);
  SetSample(p, 1, 1, 0x6000);
  p.Build();
  // The first row alone: the coarse level cannot decide, and the query
  // stays on the visible side once that row is done.
  EXPECT_TRUE(p.Query(0, 0, 1, 0, 0.5f));
  // One sample of it, decided at level 0 alone.
  EXPECT_FALSE(p.Query(0, 0, 0, 0, 0.5f));
  EXPECT_TRUE(p.Query(0, 1, 0, 1, 0.5f));
}

TEST(OcclusionPyramid, ViewportSetsTheScaleOfEachAxis) {
  COcclusionPyramid p(8);
  p.SetViewport(160, 80);
  EXPECT_FLOAT_EQ(p.scaleX, 0.05f);
  EXPECT_FLOAT_EQ(p.scaleY, 0.1f);
  p.SetViewport(0, -4);  // no screen: the scale stays
  EXPECT_FLOAT_EQ(p.scaleX, 0.05f);
  EXPECT_FLOAT_EQ(p.scaleY, 0.1f);
}

TEST(DownsampleDepth, KeepsTheMinimumOfEachBlock) {
  CMemorySurface floats(4, 4, CPixelFormat::D32);
  CMemorySurface integers(4, 2, CPixelFormat::Z32);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) {
      float v = 0.25f * float(x + 1) + 0.01f * float(y);
      if (x == 3 && y == 3) v = std::numeric_limits<float>::quiet_NaN();
      std::memcpy(floats.PixelAddress(x, y), &v, 4);
      if (y < 2) {
        const uint32_t z = 0x10000u * uint32_t(100 * (x + 1) + y) + 0xFFFF;
        std::memcpy(integers.PixelAddress(x, y), &z, 4);
      }
    }

  CMemorySurface fromFloats(2, 2, CPixelFormat::Z16);
  DownsampleDepth(fromFloats, floats);
  auto at = [](CMemorySurface& s, int32_t x, int32_t y) {
    uint16_t v;
    std::memcpy(&v, s.PixelAddress(x, y), 2);
    return v;
  };
  EXPECT_EQ(at(fromFloats, 0, 0), uint16_t(0.25f * 32768));
  EXPECT_EQ(at(fromFloats, 1, 0), uint16_t(0.75f * 32768));
  EXPECT_EQ(at(fromFloats, 0, 1), uint16_t((0.25f + 0.02f) * 32768));
  EXPECT_EQ(at(fromFloats, 1, 1), uint16_t((0.75f + 0.02f) * 32768));  // the NaN sample is ignored
  EXPECT_FALSE(floats.IsLocked());
  EXPECT_FALSE(fromFloats.IsLocked());

  CMemorySurface fromIntegers(2, 1, CPixelFormat::Z16);
  DownsampleDepth(fromIntegers, integers);
  EXPECT_EQ(at(fromIntegers, 0, 0), 100);
  EXPECT_EQ(at(fromIntegers, 1, 0), 300);

  // Other pairs, and a source smaller than the destination, change nothing.
  CMemorySurface untouched(2, 2, CPixelFormat::Z16);
  CMemorySurface colour(4, 4, CPixelFormat::A8R8G8B8);
  CMemorySurface small(1, 1, CPixelFormat::D32);
  CMemorySurface notDepth(2, 2, CPixelFormat::A8R8G8B8);
  DownsampleDepth(untouched, colour);
  DownsampleDepth(untouched, small);
  DownsampleDepth(notDepth, floats);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 2; ++x) {
      EXPECT_EQ(at(untouched, x, y), 0);
      uint32_t word;
      std::memcpy(&word, notDepth.PixelAddress(x, y), 4);
      EXPECT_EQ(word, 0u);
    }
}

TEST(DownsampleDepth, FillsThePyramidsLevelZero) {
  CMemorySurface depth(16, 16, CPixelFormat::D32);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      const float v = (x < 8) ? 0.75f : 0.125f;  // near on the left half
      std::memcpy(depth.PixelAddress(x, y), &v, 4);
    }
  COcclusionPyramid p(8);
  p.SetViewport(16, 16);
  DownsampleDepth(p.depthSurface, depth);
  p.Build();
  EXPECT_EQ(p.GetSample(0, 0), 0x6000);
  EXPECT_EQ(p.GetSample(7, 7), 0x1000);
  EXPECT_FALSE(p.Query(0, 0, 7, 15, 0.5f));
  EXPECT_TRUE(p.Query(4, 0, 12, 15, 0.5f));
}

}  // namespace

namespace {

// Occluders drawn into level 0 keep the nearest depth under each sample and
// stay within the image; Clear empties it.
TEST(OcclusionPyramid, OccludersKeepTheNearestDepthAndClearEmptiesTheImage) {
  COcclusionPyramid p(8);
  p.SetViewport(80, 80);
  p.Clear();
  p.DrawOccluder(0, 0, 39, 39, 0.5f);
  p.DrawOccluder(-100, -100, 19, 19, 0.25f);  // farther: the 0.5 stays
  p.DrawOccluder(70, 70, 1e30f, 1e30f, 0.75f);
  p.Build();
  EXPECT_EQ(p.GetSample(0, 0), 0x4000);
  EXPECT_EQ(p.GetSample(3, 3), 0x4000);
  EXPECT_EQ(p.GetSample(4, 4), 0);
  EXPECT_EQ(p.GetSample(7, 7), 0x6000);
  EXPECT_FALSE(p.Query(0, 0, 39, 39, 0.4f));
  EXPECT_TRUE(p.Query(0, 0, 39, 39, 0.6f));
  p.Clear();
  p.Build();
  EXPECT_TRUE(p.Query(0, 0, 79, 79, 0.01f));
}

// Triangles cover the samples whose centres they hold: the two halves of a
// square leave no gap along their diagonal, a sloping face keeps its
// farthest depth, and flat faces, faces at no depth and faces of no number draws nothing.
TEST(OcclusionPyramid, TrianglesCoverTheSamplesUnderThemAtTheirFarthestDepth) {
  COcclusionPyramid p(8);
  p.SetViewport(8, 8);
  p.Clear();
  const C3DVector a(2, 2, 0.5f), b(6, 2, 0.5f), c(6, 6, 0.5f), d(2, 6, 0.5f);
  p.DrawTriangle(a, b, c);
  p.DrawTriangle(a, d, c);  // the other winding
  const uint16_t half = 0x4000;
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x)
      EXPECT_EQ(p.GetSample(x, y), (x >= 2 && x < 6 && y >= 2 && y < 6) ? half : 0) << x << "," << y;

  // A face sloping from 0.25 to 0.75 hides only what lies behind 0.25.
  p.Clear();
  p.DrawTriangle(C3DVector(0, 0, 0.25f), C3DVector(8, 0, 0.75f), C3DVector(0, 8, 0.75f));
  EXPECT_EQ(p.GetSample(0, 0), 0x2000);
  EXPECT_EQ(p.GetSample(7, 7), 0);

  const float nan = std::numeric_limits<float>::quiet_NaN();
  p.Clear();
  p.DrawTriangle(a, b, C3DVector(4, 2, 0.5f));      // no area
  p.DrawTriangle(a, b, C3DVector(6, 6, 0.0f));      // a corner at no depth
  p.DrawTriangle(a, b, C3DVector(nan, 6, 0.5f));    // not a number
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(p.GetSample(x, y), 0) << x << "," << y;
  // A face far larger than the screen is held to the image.
  p.DrawTriangle(C3DVector(-1e6f, -1e6f, 0.5f), C3DVector(1e6f, -1e6f, 0.5f), C3DVector(0, 1e6f, 0.5f));
  EXPECT_EQ(p.GetSample(0, 7), half);
  EXPECT_EQ(p.GetSample(7, 7), half);
}

}  // namespace

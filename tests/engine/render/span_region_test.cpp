#include "engine/render/span_region.h"

#include <gtest/gtest.h>

#include <climits>

TEST(SpanRegion, ResizeSetsCellsAndEmptyBounds) {
  struct Case {
    uint32_t width, cellWidth;
  } cases[] = {{1024, 16}, {1000, 16}, {64, 1}, {10, 1}, {192, 4}, {4096, 64}};
  for (const Case& c : cases) {
    CSpanRegion region;
    region.Resize(c.width, 8);
    EXPECT_EQ(region.CellWidth(), c.cellWidth) << c.width;
  }
  CSpanRegion region;
  region.Resize(1024, 1024);
  EXPECT_EQ(region.Rows().size(), 1024u);
  EXPECT_EQ(region.FirstRow(), INT_MAX);
  EXPECT_EQ(region.LastRow(), INT_MIN);
  EXPECT_EQ(region.Left(), INT_MAX);
  EXPECT_EQ(region.Right(), INT_MIN);
  EXPECT_EQ(region.CellsPerRow(), 64);
  EXPECT_FALSE(region.IsDirty());
  for (uint64_t row : region.Rows()) ASSERT_EQ(row, 0u);
}

TEST(SpanRegion, AddMarksCellsAndBounds) {
  struct Case {
    CRectangle rect;
    uint64_t mask;
  } cases[] = {
      {CRectangle::FromLTRB(0, 3, 15, 3), 0x8000000000000000ull},
      {CRectangle::FromLTRB(16, 3, 31, 3), 0x4000000000000000ull},
      {CRectangle::FromLTRB(0, 3, 1023, 5), ~0ull},
      {CRectangle::FromLTRB(15, 3, 16, 4), 0xC000000000000000ull},
      {CRectangle::FromLTRB(1008, 3, 1023, 3), 0x1ull},
      {CRectangle::FromLTRB(40, 3, 100, 3), 0x3E00000000000000ull},
  };
  for (const Case& c : cases) {
    CSpanRegion region;
    region.Resize(1024, 16);
    region.Add(c.rect);
    EXPECT_TRUE(region.IsDirty());
    for (int32_t row = 0; row < 16; ++row) {
      const bool covered = row >= c.rect.top && row <= c.rect.bottom;
      EXPECT_EQ(region.Rows()[size_t(row)], covered ? c.mask : 0u) << "row " << row << " left " << c.rect.left;
    }
    EXPECT_EQ(region.FirstRow(), c.rect.top);
    EXPECT_EQ(region.LastRow(), c.rect.bottom);
    EXPECT_EQ(region.Left(), c.rect.left);
    EXPECT_EQ(region.Right(), c.rect.right);
  }
}

TEST(SpanRegion, ClearAndOutOfRangeRectangles) {
  CSpanRegion region;
  region.Resize(1024, 16);
  region.Clear();  // nothing marked: unchanged
  EXPECT_EQ(region.FirstRow(), INT_MAX);

  region.Add(CRectangle::FromLTRB(0, 2, 15, 2));
  region.Add(CRectangle::FromLTRB(512, 9, 600, 11));
  EXPECT_EQ(region.FirstRow(), 2);
  EXPECT_EQ(region.LastRow(), 11);
  EXPECT_EQ(region.Left(), 0);
  EXPECT_EQ(region.Right(), 600);
  region.Clear();
  EXPECT_FALSE(region.IsDirty());
  EXPECT_EQ(region.LastRow(), INT_MIN);
  for (uint64_t row : region.Rows()) ASSERT_EQ(row, 0u);

  // Parts outside the region are dropped instead of marking past it.
  region.Add(CRectangle::FromLTRB(-50, -5, 2000, 100));
  EXPECT_EQ(region.FirstRow(), 0);
  EXPECT_EQ(region.LastRow(), 15);
  EXPECT_EQ(region.Left(), 0);
  EXPECT_EQ(region.Right(), 1023);
  EXPECT_EQ(region.Rows()[15], ~0ull);
  region.Clear();
  region.Add(CRectangle::FromLTRB(2000, 0, 3000, 3));
  EXPECT_FALSE(region.IsDirty());

  // A width that is not 64 whole cells: columns past the last cell count in it.
  CSpanRegion narrow;
  narrow.Resize(100, 2);
  narrow.Add(CRectangle::FromLTRB(70, 0, 99, 0));
  EXPECT_EQ(narrow.Rows()[0], 0x1ull);
}

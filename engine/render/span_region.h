// A coarse record of the changed parts of a picture: one 64-cell mask per
// pixel row and a bounding box.
#pragma once

#include <climits>
#include <cstdint>
#include <vector>

#include "engine/render/color.h"

class CSpanRegion {
 public:
  CSpanRegion() = default;

  void Resize(uint32_t width, uint32_t height);
  // Marks the cells a rectangle covers; the part outside the region is
  // ignored.
  void Add(const CRectangle& rectangle);
  // Forgets every mark; only the rows between the first and last marked ones
  // are touched.
  void Clear();

  // Bit 63 - k of a row set: cell k of that row is marked.
  const std::vector<uint64_t>& Rows() const { return m_rows; }
  int32_t FirstRow() const { return m_firstRow; }
  int32_t LastRow() const { return m_lastRow; }
  int32_t Left() const { return m_left; }
  int32_t Right() const { return m_right; }
  uint32_t CellWidth() const { return m_cellWidth; }
  int32_t CellsPerRow() const { return m_cellsPerRow; }
  bool IsDirty() const { return m_dirty != 0; }

 private:
  void EmptyBounds();

  std::vector<uint64_t> m_rows;
  int32_t m_firstRow = INT32_MAX;
  int32_t m_lastRow = INT32_MIN;
  int32_t m_right = INT32_MIN;
  int32_t m_left = INT32_MAX;
  uint32_t m_cellWidth = 1;
  int32_t m_xLimit = -1;
  int32_t m_cellsPerRow = 64;
  uint8_t m_dirty = 0;
};

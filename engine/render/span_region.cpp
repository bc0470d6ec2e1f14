#include "engine/render/span_region.h"

#include <algorithm>
#include <bit>

void CSpanRegion::EmptyBounds() {
  m_firstRow = INT32_MAX;
  m_lastRow = INT32_MIN;
  m_right = INT32_MIN;
  m_left = INT32_MAX;
}

void CSpanRegion::Resize(uint32_t width, uint32_t height) {
  m_rows.assign(height, 0);
  EmptyBounds();
  m_dirty = 0;
  const uint32_t cells = width / 64;
  m_cellWidth = cells == 0 ? 1 : std::bit_ceil(cells);
  m_xLimit = int32_t(width) - 1;
}

void CSpanRegion::Add(const CRectangle& rectangle) {
  const int32_t rowCount = int32_t(std::min<size_t>(m_rows.size(), INT32_MAX));
  const int32_t top = std::max(rectangle.top, 0);
  const int32_t bottom = std::min(rectangle.bottom, rowCount - 1);
  const int32_t left = std::max(rectangle.left, 0);
  const int32_t right = std::min(rectangle.right, m_xLimit);
  if (top > bottom || left > right) return;

  m_firstRow = std::min(m_firstRow, top);
  m_lastRow = std::max(m_lastRow, bottom);
  m_left = std::min(m_left, left);
  m_right = std::max(m_right, right);
  m_dirty = 1;

  // Widths that are not a multiple of 64 cells can reach past the last
  // cell; those columns count in the last one.
  const uint32_t a = std::min<uint32_t>(uint32_t(left) / m_cellWidth, 63);
  const uint32_t b = std::min<uint32_t>(uint32_t(right) / m_cellWidth, 63);
  const uint64_t mask = (~uint64_t(0) << (63 - (b - a))) >> a;
  for (int32_t row = top; row <= bottom; ++row) m_rows[size_t(row)] |= mask;
}

void CSpanRegion::Clear() {
  if (!m_dirty) return;
  if (!m_rows.empty()) {
    std::fill(m_rows.begin() + m_firstRow, m_rows.begin() + m_lastRow + 1, 0);
  }
  EmptyBounds();
  m_dirty = 0;
}

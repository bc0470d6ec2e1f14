// Platform-internal: DCs whose drawing lands on a printed page instead of
// pixels. The printer library makes the device and hands it to a page DC;
// the DC calls (fills, frames, stretched copies, text) translate their
// drawing into the device's calls, in the DC's pixel coordinates.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/pixels.h"

namespace gdi {

// Glyphs of one face laid out on a baseline, as the text calls placed them.
struct GlyphRun {
  std::string faceFile;  // the face file fontconfig gave the font
  int faceIndex = 0;
  double emPixels = 0;  // the em size in device pixels
  std::vector<uint32_t> glyphs;  // glyph indices of the face
  std::vector<int64_t> x;        // each glyph's pen position
  std::string utf8;              // the text the glyphs show, for searching
  int64_t baseline = 0;
  uint32_t rgb = 0;  // 0x00RRGGBB
  bool clipped = false;
  RECT clip{};  // with `clipped`, nothing lands outside it
};

class PageDevice {
 public:
  virtual ~PageDevice() = default;
  // Right and bottom exclusive.
  virtual void Fill(int64_t left, int64_t top, int64_t right, int64_t bottom, uint32_t rgb) = 0;
  // The source rectangle of the pixels into the destination rectangle; a
  // sign difference between the two sizes mirrors on that axis.
  virtual void Image(const Pixels& source, SignedRect from, SignedRect to) = 0;
  virtual void Glyphs(const GlyphRun& run) = 0;
};

// A DC drawing on the device, which it owns (DeleteDC deletes both). It
// holds no bitmap: a bitmap cannot be selected into it.
HDC CreatePageDc(std::unique_ptr<PageDevice> device);
// The device of a page DC; null for any other handle.
PageDevice* FindPageDevice(HDC dc);

}  // namespace gdi

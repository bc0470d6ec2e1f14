/*
 * Helpers for the text layout tests. FaceFile asks fontconfig for a family's font file. PinnedFace
 * publishes a file through the ORVEX_FONT_FILE environment variable for as long as it lives.
 * Canvas wraps a memory DC over a top-down 32-bit DIB, and Ink counts the pixels that differ from
 * the fill.
 */
#include "tests/engine/ui/text_fixture.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace uitest {

std::string FaceFile(const char* family) {
  if (!FcInit()) return "";
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  std::string out;
  FcChar8* file = nullptr;
  FcChar8* found = nullptr;
  // fontconfig returns a best match even for an unknown family, so the match counts only when its
  // family equals the asked name exactly; otherwise the empty result tells callers the family is
  // absent.
  if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
      FcPatternGetString(match, FC_FAMILY, 0, &found) == FcResultMatch &&
      std::strcmp(reinterpret_cast<const char*>(found), family) == 0)
    out = reinterpret_cast<const char*>(file);
  if (match) FcPatternDestroy(match);
  return out;
}

PinnedFace::PinnedFace(const char* family, bool isFile) {
  setenv("ORVEX_FONT_FILE", isFile ? family : FaceFile(family).c_str(), 1);
}
PinnedFace::~PinnedFace() { unsetenv("ORVEX_FONT_FILE"); }

Canvas::Canvas(int w, int h, uint32_t fill) : width(w), height(h) {
  BITMAPINFOHEADER header{};
  header.biSize = 40;
  header.biWidth = w;
  // A negative height makes the DIB top-down, so row y starts at bits[y * width], as At assumes.
  header.biHeight = -h;
  header.biPlanes = 1;
  header.biBitCount = 32;
  dc = CreateCompatibleDC(nullptr);
  void* p = nullptr;
  bitmap = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS, &p, nullptr, 0);
  bits = static_cast<uint32_t*>(p);
  for (int i = 0; i < w * h; ++i) bits[i] = fill;
  previous = SelectObject(dc, bitmap);
}

Canvas::~Canvas() {
  // The first object goes back into the DC before the DC and bitmap are deleted, since a bitmap
  // still selected into a DC cannot be deleted.
  SelectObject(dc, previous);
  DeleteDC(dc);
  DeleteObject(bitmap);
}

int Canvas::Ink(int left, int top, int right, int bottom, uint32_t fill) const {
  int n = 0;
  // The rectangle is clamped to the canvas, and only the low 24 bits are compared, so the top byte
  // never counts as ink.
  for (int y = std::max(top, 0); y < std::min(bottom, height); ++y)
    for (int x = std::max(left, 0); x < std::min(right, width); ++x) n += (At(x, y) & 0xFFFFFF) != (fill & 0xFFFFFF);
  return n;
}

}  // namespace uitest

// Shared helpers of the text tests: a pinned face, a memory DC over a 32-bit
// top-down DIB, and a zone sink that records what a layout hands back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ui/text_manager.h"
#include "platform/gdi/gdi.h"

namespace uitest {

// Families the tests pin; they are looked up through fontconfig.
constexpr const char* kSansFace = "Liberation Sans";
constexpr const char* kJapaneseFace = "IPAGothic";

// The file of an installed family, or "" when there is none by that name.
std::string FaceFile(const char* family);
inline bool HasFace(const char* family) { return !FaceFile(family).empty(); }

// Pins every font created while it lives to one face: a family's file, or
// with `isFile` the given file name as it is.
class PinnedFace {
 public:
  explicit PinnedFace(const char* family, bool isFile = false);
  ~PinnedFace();
  PinnedFace(const PinnedFace&) = delete;
  PinnedFace& operator=(const PinnedFace&) = delete;
};

// A memory DC over a top-down 32-bit DIB filled with one value.
struct Canvas {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ previous = nullptr;
  uint32_t* bits = nullptr;
  int width = 0, height = 0;

  Canvas(int w, int h, uint32_t fill = 0);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  uint32_t At(int x, int y) const { return bits[y * width + x]; }
  // Pixels that differ from the fill inside [left, right) x [top, bottom).
  int Ink(int left, int top, int right, int bottom, uint32_t fill = 0) const;
};

struct Zone {
  int32_t left, top, width, height;
  const char* value;
};

class RecordingSink : public CTextZoneSink {
 public:
  bool Add(int32_t left, int32_t top, int32_t width, int32_t height, const char* value) override {
    zones.push_back({left, top, width, height, value});
    return true;
  }
  std::vector<Zone> zones;
};

}  // namespace uitest

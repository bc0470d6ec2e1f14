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

constexpr const char* kSansFace = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
constexpr const char* kMonoFace = "/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf";
constexpr const char* kJapaneseFace = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

bool FileExists(const char* path);

// Pins every font created while it lives to one face file.
class PinnedFace {
 public:
  explicit PinnedFace(const char* path);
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

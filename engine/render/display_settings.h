// The display settings a device is created or reset with; a display mode of
// the adapter enumeration has the same layout.
#pragma once

#include <cstdint>

struct CDisplaySettings {
  enum : uint32_t { kFullScreen = 0x1 };

  CDisplaySettings() = default;
  CDisplaySettings(uint32_t width_, uint32_t height_, int32_t colorFormat_, int32_t depthStencilFormat_,
                   uint32_t flags_)
      : flags(flags_), width(width_), height(height_), colorFormat(colorFormat_),
        depthStencilFormat(depthStencilFormat_) {}

  bool operator==(const CDisplaySettings&) const = default;

  uint32_t flags = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t refreshRate = 0;   // 0: the adapter's default
  uint32_t intervalMode = 1;  // 1: wait for the retrace; anything else: immediate
  uint32_t backBufferCount = 1;
  int32_t colorFormat = 0;         // pixel-format id
  int32_t depthStencilFormat = 0;  // pixel-format id
};

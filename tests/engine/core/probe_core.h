// A core that keeps the pixels of each presented frame, for tests that read
// back what a frame drew.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/base/task.h"
#include "engine/core/core.h"
#include "engine/render/dd_surface.h"
#include "engine/render/display.h"
#include "platform/win32/win32.h"
#include "platform/win32/window.h"

class CProbeCore : public CCore {
 public:
  bool OnFrameEnd() override {
    Halvane::CDirectDrawSurface& back = GetBackBufferSurface();
    back.VirtualLock(0);
    pixels.assign(size_t(back.width) * size_t(back.height), 0);
    if (back.data && back.BytesPerPixel() == 4)
      for (int32_t y = 0; y < back.height; ++y)
        std::memcpy(&pixels[size_t(y) * size_t(back.width)], back.Row(y), size_t(back.width) * 4);
    width = back.width;
    back.VirtualUnlock();
    ++presented;
    return CCore::OnFrameEnd();
  }
  // The colour of a pixel of the last frame, without its alpha.
  uint32_t Pixel(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFF; }
  // Pixels of the last frame inside a rectangle that are not black.
  int Lit(int left, int top, int right, int bottom) const {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) n += Pixel(x, y) != 0;
    return n;
  }
  std::vector<uint32_t> pixels;
  int32_t width = 0;
  int presented = 0;
};

// Runs the scheduler until the core has presented that many more frames
// (the window's pump, which delivers the activation, runs in between).
inline void RunProbeFrames(CProbeCore* core, int count) {
  // Outside WinMain the window starts hidden; shown, it becomes active.
  ShowWindow(core->GetWindowHandle(), SW_SHOWNORMAL);
  const int target = core->presented + count;
  for (int tick = 0; tick < 2000 && core->presented < target; ++tick) RunDueTasks();
}

// Deletes the core and the display, and empties the window's message queue.
inline void EndProbeCore() {
  SetCoreInstance(nullptr);
  CDisplay::Destroy();
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

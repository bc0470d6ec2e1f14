// A real headless Direct3D device on a hidden square SDL window, for the tests
// that check what the device really holds.
#pragma once

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>

#include "engine/render/d3d_device.h"
#include "platform/win32/sdl_window.h"

class RealDeviceFixture : public ::testing::Test {
 protected:
  explicit RealDeviceFixture(int size) : size_(size) {}

  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window_ = SDL_CreateWindow("test", 0, 0, size_, size_, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    hwnd_ = win32::RegisterSdlWindow(window_);
    CDisplaySettings settings(size_, size_, CPixelFormat::X8R8G8B8, CPixelFormat("d24s8").GetId(), 0);
    ASSERT_TRUE(SelectDevice(settings));
    device_ = std::make_unique<CDirect3DDevice>();
    device_->Initialize(hwnd_, GetCurrentAdapter(), GetCurrentDevice(), settings);
    ASSERT_NE(device_->GetD3DDevice(), nullptr);
  }
  void TearDown() override {
    device_.reset();
    if (window_) {
      win32::UnregisterSdlWindow(hwnd_);
      SDL_DestroyWindow(window_);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  int size_;
  SDL_Window* window_ = nullptr;
  HWND hwnd_ = nullptr;
  std::unique_ptr<CDirect3DDevice> device_;
};

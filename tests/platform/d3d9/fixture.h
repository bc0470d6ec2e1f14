// A small headless device and the helpers the conformance tests share.
#pragma once

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/win32/sdl_window.h"

namespace d3d9_test {

struct TLVertex {  // XYZRHW | DIFFUSE | SPECULAR | TEX1
  float x, y, z, rhw;
  DWORD diffuse, specular;
  float u, v;
};
constexpr DWORD kTLFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX(1);

inline DWORD FloatBits(float f) {
  DWORD d;
  std::memcpy(&d, &f, 4);
  return d;
}

class DeviceTest : public ::testing::Test {
 protected:
  static constexpr UINT kSize = 16;

  void SetUp() override { CreateDevice(kSize, kSize, TRUE); }
  void TearDown() override { Destroy(); }

  void CreateDevice(UINT w, UINT h, BOOL auto_depth) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window_ = SDL_CreateWindow("test", 0, 0, int(w), int(h), SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    hwnd_ = win32::RegisterSdlWindow(window_);
    d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d_, nullptr);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = w;
    pp.BackBufferHeight = h;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = hwnd_;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = auto_depth;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    params_ = pp;
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, hwnd_, D3DCREATE_MIXED_VERTEXPROCESSING, &pp,
                                 &dev_),
              D3D_OK);
    width_ = w;
    height_ = h;
  }

  void Destroy() {
    for (auto* r : owned_) r->Release();
    owned_.clear();
    if (dev_) {
      EXPECT_EQ(dev_->Release(), 0u);
    }
    if (d3d_) d3d_->Release();
    dev_ = nullptr;
    d3d_ = nullptr;
    if (window_) {
      win32::UnregisterSdlWindow(hwnd_);
      SDL_DestroyWindow(window_);
    }
    window_ = nullptr;
  }

  template <class T>
  T* Own(T* resource) {
    owned_.push_back(resource);
    return resource;
  }

  // The back buffer's pixels as 0x00RRGGBB words, top row first.
  std::vector<DWORD> ReadBack() {
    IDirect3DSurface9* bb = nullptr;
    EXPECT_EQ(dev_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
    std::vector<DWORD> out(size_t(width_) * height_);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(bb->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    for (UINT y = 0; y < height_; ++y)
      for (UINT x = 0; x < width_; ++x) {
        DWORD v;
        std::memcpy(&v, static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
        out[y * width_ + x] = v & 0xFFFFFF;
      }
    bb->UnlockRect();
    bb->Release();
    return out;
  }
  DWORD Pixel(UINT x, UINT y) { return ReadBack()[y * width_ + x]; }

  // Draws vertices from a fresh vertex buffer.
  template <class V>
  HRESULT Draw(D3DPRIMITIVETYPE type, const std::vector<V>& verts, DWORD fvf, UINT prims) {
    IDirect3DVertexBuffer9* vb = nullptr;
    HRESULT hr = dev_->CreateVertexBuffer(UINT(verts.size() * sizeof(V)), D3DUSAGE_WRITEONLY, fvf,
                                          D3DPOOL_MANAGED, &vb, nullptr);
    if (FAILED(hr)) return hr;
    void* p = nullptr;
    vb->Lock(0, 0, &p, 0);
    std::memcpy(p, verts.data(), verts.size() * sizeof(V));
    vb->Unlock();
    dev_->SetStreamSource(0, vb, 0, sizeof(V));
    dev_->SetFVF(fvf);
    hr = dev_->DrawPrimitive(type, 0, prims);
    dev_->SetStreamSource(0, nullptr, 0, 0);
    vb->Release();
    return hr;
  }

  // A screen-space rectangle, clockwise, texture coordinates 0..1.
  HRESULT Quad(float x0, float y0, float x1, float y1, DWORD diffuse, DWORD specular = 0,
               float z = 0.5f) {
    std::vector<TLVertex> v = {{x0, y0, z, 1, diffuse, specular, 0, 0},
                               {x1, y0, z, 1, diffuse, specular, 1, 0},
                               {x0, y1, z, 1, diffuse, specular, 0, 1},
                               {x1, y1, z, 1, diffuse, specular, 1, 1}};
    return Draw(D3DPT_TRIANGLESTRIP, v, kTLFvf, 2);
  }
  HRESULT FullQuad(DWORD diffuse, DWORD specular = 0, float z = 0.5f) {
    return Quad(-0.5f, -0.5f, float(width_) - 0.5f, float(height_) - 0.5f, diffuse, specular, z);
  }

  // A texture of one format filled from bytes, row after row.
  IDirect3DTexture9* MakeTexture(UINT w, UINT h, D3DFORMAT format, const void* bytes,
                                 size_t row_bytes, UINT rows) {
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(dev_->CreateTexture(w, h, 1, 0, format, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    if (!t) return nullptr;
    D3DLOCKED_RECT lr;
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < rows; ++y)
      std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch,
                  static_cast<const uint8_t*>(bytes) + y * row_bytes, row_bytes);
    t->UnlockRect(0);
    return Own(t);
  }
  IDirect3DTexture9* SolidTexture(DWORD argb) {
    DWORD texels[4] = {argb, argb, argb, argb};
    return MakeTexture(2, 2, D3DFMT_A8R8G8B8, texels, 8, 2);
  }

  // Unlit, untextured, no depth: what most colour tests start from.
  void PlainStates() {
    dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev_->SetRenderState(D3DRS_ZENABLE, FALSE);
    dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  }

  IDirect3D9* d3d_ = nullptr;
  IDirect3DDevice9* dev_ = nullptr;
  SDL_Window* window_ = nullptr;
  HWND hwnd_ = nullptr;
  D3DPRESENT_PARAMETERS params_{};
  UINT width_ = 0, height_ = 0;
  std::vector<IUnknown*> owned_;
};

// Channel-wise comparison with a tolerance, for 0x00RRGGBB words.
inline ::testing::AssertionResult Near(DWORD got, DWORD want, int tolerance = 2) {
  for (int shift = 0; shift < 24; shift += 8) {
    int a = int((got >> shift) & 255), b = int((want >> shift) & 255);
    if (std::abs(a - b) > tolerance) {
      char text[64];
      std::snprintf(text, sizeof text, "got 0x%06X, want 0x%06X", unsigned(got), unsigned(want));
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}

inline DWORD Rgb(int r, int g, int b) {
  auto c = [](int v) { return DWORD(v < 0 ? 0 : v > 255 ? 255 : v); };
  return c(r) << 16 | c(g) << 8 | c(b);
}

}  // namespace d3d9_test

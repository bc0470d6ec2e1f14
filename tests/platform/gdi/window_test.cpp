// Window device contexts and DCs over Direct3D surfaces, read back headless.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/gdi/gdi.h"
#include "platform/win32/sdl_window.h"

namespace {

constexpr int kSize = 8;

class GdiWindow : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
  void TearDown() override {
    if (dev_) {
      EXPECT_EQ(dev_->Release(), 0u);
    }
    if (d3d_) d3d_->Release();
    if (window_) {
      win32::UnregisterSdlWindow(hwnd_);
      SDL_DestroyWindow(window_);
    }
  }

  void MakeWindow(Uint32 flags) {
    window_ = SDL_CreateWindow("gdi", 0, 0, kSize, kSize, flags | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    hwnd_ = win32::RegisterSdlWindow(window_);
  }

  void MakeDevice() {
    MakeWindow(SDL_WINDOW_OPENGL);
    d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d_, nullptr);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = kSize;
    pp.BackBufferHeight = kSize;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = hwnd_;
    pp.Windowed = TRUE;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, hwnd_, D3DCREATE_MIXED_VERTEXPROCESSING, &pp, &dev_), D3D_OK);
  }

  void ClearAndPresent(D3DCOLOR colour) {
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0), D3D_OK);
    ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  }

  std::vector<uint32_t> Shown() {
    UINT w = 0, h = 0;
    std::vector<uint32_t> pixels(kSize * kSize);
    EXPECT_TRUE(gdi::ReadWindowPicture(hwnd_, &w, &h, pixels.data(), pixels.size()));
    EXPECT_EQ(w, UINT(kSize));
    EXPECT_EQ(h, UINT(kSize));
    return pixels;
  }

  // Fills a rectangle of the window through its DC.
  void FillThroughDc(RECT r, COLORREF colour) {
    HDC dc = GetDC(hwnd_);
    ASSERT_NE(dc, nullptr);
    HBRUSH brush = CreateSolidBrush(colour);
    EXPECT_EQ(FillRect(dc, &r, brush), 1);
    EXPECT_EQ(ReleaseDC(hwnd_, dc), 1);
    DeleteObject(brush);
  }

  SDL_Window* window_ = nullptr;
  HWND hwnd_ = nullptr;
  IDirect3D9* d3d_ = nullptr;
  IDirect3DDevice9* dev_ = nullptr;
};

// Pixel (x, y) of SDL's window surface as 0x00RRGGBB.
uint32_t SurfacePixel(SDL_Window* window, int x, int y) {
  SDL_Surface* s = SDL_GetWindowSurface(window);
  if (!s) return 0xDEADBEEF;
  uint32_t raw = 0;
  std::memcpy(&raw, static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel,
              s->format->BytesPerPixel);
  uint8_t r, g, b;
  SDL_GetRGB(raw, s->format, &r, &g, &b);
  return uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

TEST_F(GdiWindow, DrawingReachesAWindowWithoutOpenGlThroughItsSurface) {
  MakeWindow(0);
  FillThroughDc({0, 0, kSize, kSize}, RGB(0, 0, 0));  // SDL leaves a new surface undefined
  FillThroughDc({0, 0, 2, 3}, RGB(255, 0, 0));
  EXPECT_EQ(SurfacePixel(window_, 1, 2), 0xFF0000u);
  EXPECT_EQ(SurfacePixel(window_, 2, 2), 0x000000u);
  auto shown = Shown();
  EXPECT_EQ(shown[2 * kSize + 1], 0xFF0000u);
  EXPECT_EQ(shown[2 * kSize + 2], 0x000000u);

  // The next window DC starts from what the window shows.
  HDC dc = GetDC(hwnd_);
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bmp = CreateCompatibleBitmap(dc, 1, 1);
  HGDIOBJ old = SelectObject(mem, bmp);
  EXPECT_TRUE(BitBlt(mem, 0, 0, 1, 1, dc, 1, 1, SRCCOPY));
  HDC probe = CreateCompatibleDC(nullptr);
  // Read the copied pixel back through a DIB section.
  void* bits = nullptr;
  BITMAPINFO info{};
  info.bmiHeader = {40, 1, -1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  HBITMAP dib = CreateDIBSection(probe, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ probeOld = SelectObject(probe, dib);
  EXPECT_TRUE(BitBlt(probe, 0, 0, 1, 1, mem, 0, 0, SRCCOPY));
  EXPECT_EQ(*static_cast<uint32_t*>(bits), 0xFF0000u);
  EXPECT_EQ(ReleaseDC(nullptr, dc), 0);  // not this window's
  EXPECT_FALSE(DeleteDC(dc));           // window DCs are released, not deleted
  EXPECT_EQ(ReleaseDC(hwnd_, dc), 1);
  EXPECT_EQ(ReleaseDC(hwnd_, dc), 0);
  SelectObject(probe, probeOld);
  SelectObject(mem, old);
  DeleteDC(probe);
  DeleteDC(mem);
  DeleteObject(dib);
  DeleteObject(bmp);
}

TEST_F(GdiWindow, DeviceWindowShowsTheNewerOfPresentAndDc) {
  MakeDevice();
  // Before the device presents, the drawing is what the window shows.
  FillThroughDc({0, 0, kSize, kSize}, RGB(0, 0, 255));
  EXPECT_EQ(Shown()[0], 0x0000FFu);
  ClearAndPresent(0xFFFF0000);
  EXPECT_EQ(Shown()[0], 0xFF0000u);

  FillThroughDc({0, 0, 4, 4}, RGB(0, 0, 255));
  auto shown = Shown();
  EXPECT_EQ(shown[3 * kSize + 3], 0x0000FFu);
  EXPECT_EQ(shown[4 * kSize + 4], 0xFF0000u);

  // Drawing again keeps the earlier drawing: the DC starts from it.
  FillThroughDc({6, 6, 8, 8}, RGB(0, 255, 0));
  shown = Shown();
  EXPECT_EQ(shown[0], 0x0000FFu);
  EXPECT_EQ(shown[7 * kSize + 7], 0x00FF00u);

  // A new present paints over the window.
  ClearAndPresent(0xFF00FF00);
  shown = Shown();
  EXPECT_EQ(shown[0], 0x00FF00u);
  EXPECT_EQ(shown[4 * kSize + 4], 0x00FF00u);
}

TEST_F(GdiWindow, DrawingIntoAnotherWindowLeavesTheDeviceItsContext) {
  MakeDevice();
  ClearAndPresent(0xFFFF0000);
  SDL_Window* other = SDL_CreateWindow("other", 0, 0, kSize, kSize, SDL_WINDOW_HIDDEN);
  ASSERT_NE(other, nullptr);
  HWND otherHwnd = win32::RegisterSdlWindow(other);
  HDC dc = GetDC(otherHwnd);
  RECT r{0, 0, kSize, kSize};
  EXPECT_EQ(FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))), 1);
  EXPECT_EQ(ReleaseDC(otherHwnd, dc), 1);
  ClearAndPresent(0xFF00FF00);
  EXPECT_EQ(Shown()[0], 0x00FF00u);
  win32::UnregisterSdlWindow(otherHwnd);
  SDL_DestroyWindow(other);
}

TEST_F(GdiWindow, SurfaceDcsWriteTheCpuCopyThatIsUploadedOnRelease) {
  MakeDevice();
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(dev_->CreateTexture(4, 2, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
  IDirect3DSurface9* surface = nullptr;
  ASSERT_EQ(texture->GetSurfaceLevel(0, &surface), D3D_OK);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(surface->LockRect(&lr, nullptr, 0), D3D_OK);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, "\x10\x20\x30\xFF", 4);
  surface->UnlockRect();

  HDC dc = nullptr;
  ASSERT_EQ(surface->GetDC(&dc), D3D_OK);
  RECT r{1, 1, 3, 2};
  EXPECT_EQ(FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))), 1);
  EXPECT_EQ(ReleaseDC(nullptr, dc), 0);  // a surface's DC goes back to the surface
  EXPECT_FALSE(DeleteDC(dc));
  ASSERT_EQ(surface->ReleaseDC(dc), D3D_OK);
  EXPECT_EQ(GetBkMode(dc), 0);  // the handle is gone

  // The device's copy: show the texture over the whole back buffer.
  dev_->SetTexture(0, texture);
  dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
  dev_->SetRenderState(D3DRS_ZENABLE, FALSE);
  dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  dev_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  dev_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  struct V {
    float x, y, z, rhw, u, v;
  };
  const float s = float(kSize) - 0.5f;
  V quad[4] = {{-0.5f, -0.5f, 0, 1, 0, 0}, {s, -0.5f, 0, 1, 1, 0}, {-0.5f, s, 0, 1, 0, 1}, {s, s, 0, 1, 1, 1}};
  IDirect3DVertexBuffer9* vb = nullptr;
  ASSERT_EQ(dev_->CreateVertexBuffer(sizeof quad, 0, D3DFVF_XYZRHW | D3DFVF_TEX(1), D3DPOOL_MANAGED, &vb, nullptr),
            D3D_OK);
  void* p = nullptr;
  ASSERT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
  std::memcpy(p, quad, sizeof quad);
  vb->Unlock();
  dev_->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX(1));
  dev_->SetStreamSource(0, vb, 0, sizeof(V));
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
  dev_->BeginScene();
  ASSERT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
  dev_->EndScene();
  ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  UINT w = 0, h = 0;
  std::vector<uint32_t> frame(kSize * kSize);
  ASSERT_TRUE(d3d9::ReadPresentedFrame(dev_, &w, &h, frame.data(), frame.size()));
  // Texel (1, 1) covers the back buffer's pixels (2..3, 4..7).
  EXPECT_EQ(frame[5 * kSize + 2] & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(frame[5 * kSize + 0] & 0xFFFFFF, 0x302010u);
  EXPECT_EQ(frame[1 * kSize + 2] & 0xFFFFFF, 0x302010u);

  // The CPU copy holds the DC's writes, fourth byte 0.
  ASSERT_EQ(surface->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  uint32_t texel;
  std::memcpy(&texel, static_cast<uint8_t*>(lr.pBits) + lr.Pitch + 4, 4);
  EXPECT_EQ(texel, 0x00FFFFFFu);
  surface->UnlockRect();

  dev_->SetStreamSource(0, nullptr, 0, 0);
  dev_->SetTexture(0, nullptr);
  vb->Release();
  surface->Release();
  texture->Release();
}

TEST_F(GdiWindow, HandlesOfNoWindowAreRefused) {
  EXPECT_EQ(GetDC(reinterpret_cast<HWND>(0x7777)), nullptr);
  UINT w = 1, h = 1;
  EXPECT_FALSE(gdi::ReadWindowPicture(reinterpret_cast<HWND>(0x7777), &w, &h, nullptr, 0));
  MakeWindow(0);
  uint32_t tiny[2];
  EXPECT_FALSE(gdi::ReadWindowPicture(hwnd_, &w, &h, tiny, 2));
  EXPECT_EQ(w, UINT(kSize));
}

}  // namespace

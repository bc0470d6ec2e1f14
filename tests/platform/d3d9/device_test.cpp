// Object queries, device creation, clears, presentation and the pixel-centre rule.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/d3d9/gl.h"
#include "tests/platform/d3d9/fixture.h"

namespace d3d9_test {
namespace {

TEST(Direct3DObject, ReportsOneHardwareAdapterWithTheModesAndCapsTheEngineTests) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
  EXPECT_EQ(Direct3DCreate9(31), nullptr);
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  EXPECT_EQ(d3d->GetAdapterCount(), 1u);
  D3DCAPS9 caps;
  EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3DERR_NOTAVAILABLE);
  ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
  EXPECT_EQ(caps.MaxTextureBlendStages, 8u);
  EXPECT_EQ(caps.NumSimultaneousRTs, 1u);
  EXPECT_TRUE(caps.StencilCaps & D3DSTENCILCAPS_TWOSIDED);
  EXPECT_TRUE(caps.Caps2 & D3DCAPS2_DYNAMICTEXTURES);
  EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
  EXPECT_EQ(caps.VertexShaderVersion, 0u);

  EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_A2R10G10B10), 0u);
  EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_A1R5G5B5), 0u);
  for (D3DFORMAT f : {D3DFMT_A8R8G8B8, D3DFMT_R5G6B5}) {
    UINT n = d3d->GetAdapterModeCount(0, f);
    ASSERT_GE(n, 4u);
    bool has1024 = false;
    for (UINT i = 0; i < n; ++i) {
      D3DDISPLAYMODE m;
      ASSERT_EQ(d3d->EnumAdapterModes(0, f, i, &m), D3D_OK);
      EXPECT_EQ(m.Format, f);
      EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, f, f, TRUE), D3D_OK);
      has1024 |= m.Width == 1024 && m.Height == 768;
    }
    EXPECT_TRUE(has1024);
    D3DDISPLAYMODE m;
    EXPECT_EQ(d3d->EnumAdapterModes(0, f, n, &m), D3DERR_INVALIDCALL);
  }
  D3DDISPLAYMODE desktop;
  ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &desktop), D3D_OK);
  EXPECT_EQ(desktop.Format, D3DFMT_X8R8G8B8);

  // Creation on a handle that names no window, or without parameters, is refused.
  D3DPRESENT_PARAMETERS pp{};
  pp.Windowed = TRUE;
  IDirect3DDevice9* dev = reinterpret_cast<IDirect3DDevice9*>(1);
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, reinterpret_cast<HWND>(0x7777), 0x80, &pp, &dev),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(dev, nullptr);
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x80, nullptr, &dev),
            D3DERR_INVALIDCALL);
  d3d->Release();
}

TEST(ErrorTexts, NameAndDescribeTheCodesTheEngineReports) {
  struct Case {
    HRESULT code;
    const char* name;
  } cases[] = {{D3D_OK, "S_OK"},
               {D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL"},
               {D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE"},
               {D3DERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY"},
               {D3DERR_DEVICELOST, "D3DERR_DEVICELOST"},
               {D3DERR_DEVICENOTRESET, "D3DERR_DEVICENOTRESET"},
               {D3DERR_NOTFOUND, "D3DERR_NOTFOUND"},
               {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
               {E_FAIL, "E_FAIL"}};
  for (const Case& c : cases) {
    EXPECT_STREQ(DXGetErrorString9A(c.code), c.name);
    EXPECT_GT(std::strlen(DXGetErrorDescription9A(c.code)), 10u) << c.name;
  }
  EXPECT_STREQ(DXGetErrorString9A(HRESULT(0x80001234u)), "Unknown");
  EXPECT_GT(std::strlen(DXGetErrorDescription9A(HRESULT(0x80001234u))), 0u);
  EXPECT_EQ(D3DERR_INVALIDCALL, HRESULT(0x8876086Cu));
  EXPECT_EQ(D3DERR_NOTFOUND, HRESULT(0x88760866u));
}

using Frame = DeviceTest;

TEST_F(Frame, ClearFillsTheViewportOnlyAndReadBackSeesIt) {
  ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL,
                        0xFF102030, 1.0f, 0),
            D3D_OK);
  for (DWORD p : ReadBack()) ASSERT_EQ(p, 0x102030u);
  D3DVIEWPORT9 vp{4, 2, 8, 6, 0, 1};
  ASSERT_EQ(dev_->SetViewport(&vp), D3D_OK);
  D3DRECT r{0, 0, 6, 16};  // intersected with the viewport: x 4..5, y 2..7
  ASSERT_EQ(dev_->Clear(1, &r, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
  auto px = ReadBack();
  for (UINT y = 0; y < kSize; ++y)
    for (UINT x = 0; x < kSize; ++x) {
      bool in = x >= 4 && x < 6 && y >= 2 && y < 8;
      EXPECT_EQ(px[y * kSize + x], in ? 0xFF0000u : 0x102030u) << x << "," << y;
    }
  D3DVIEWPORT9 outside{10, 10, 8, 8, 0, 1};
  EXPECT_EQ(dev_->SetViewport(&outside), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->Clear(2, nullptr, D3DCLEAR_TARGET, 0, 1, 0), D3DERR_INVALIDCALL);
}

TEST_F(Frame, ScreenSpaceQuadsCoverPixelsByTheirCentres) {
  PlainStates();
  struct Case {
    float x0, x1;
    int first, last;  // inclusive pixel range covered in x and y
  } cases[] = {{-0.5f, 15.5f, 0, 15}, {2.5f, 5.5f, 3, 5}, {0.0f, 4.0f, 0, 3}, {3.0f, 3.4f, 3, 3}, {3.1f, 3.9f, 3, 2}};
  for (const Case& c : cases) {
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
    ASSERT_EQ(Quad(c.x0, c.x0, c.x1, c.x1, 0xFFFFFFFF), D3D_OK);
    auto px = ReadBack();
    for (int y = 0; y < int(kSize); ++y)
      for (int x = 0; x < int(kSize); ++x) {
        bool in = x >= c.first && x <= c.last && y >= c.first && y <= c.last;
        ASSERT_EQ(px[size_t(y) * kSize + size_t(x)], in ? 0xFFFFFFu : 0u)
            << "quad " << c.x0 << ".." << c.x1 << " at " << x << "," << y;
      }
  }
}

TEST_F(Frame, TexelsMapOneToOneWithTopRowFirst) {
  PlainStates();
  DWORD texels[16];
  for (int i = 0; i < 16; ++i) texels[i] = 0xFF000000u | DWORD(i * 16) << 16 | DWORD(255 - i * 16);
  IDirect3DTexture9* t = MakeTexture(4, 4, D3DFMT_A8R8G8B8, texels, 16, 4);
  dev_->SetTexture(0, t);
  dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  dev_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);  // still exact on centres
  dev_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  ASSERT_EQ(Quad(-0.5f, -0.5f, 3.5f, 3.5f, 0xFFFFFFFF), D3D_OK);
  for (UINT y = 0; y < 4; ++y)
    for (UINT x = 0; x < 4; ++x)
      EXPECT_EQ(Pixel(x, y), texels[y * 4 + x] & 0xFFFFFF) << x << "," << y;
}

TEST_F(Frame, PresentKeepsThePictureAndWritesTheScreenshotSetting) {
  EXPECT_EQ(dev_->BeginScene(), D3D_OK);
  EXPECT_EQ(dev_->BeginScene(), D3DERR_INVALIDCALL);
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1, 0);
  D3DRECT r{0, 0, 16, 1};
  dev_->Clear(1, &r, D3DCLEAR_TARGET, 0xFFFF0000, 1, 0);
  EXPECT_EQ(dev_->EndScene(), D3D_OK);
  std::string path = ::testing::TempDir() + "d3d9_shot.ppm";
  setenv("ORVEX_SCREENSHOT", path.c_str(), 1);
  ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  unsetenv("ORVEX_SCREENSHOT");
  UINT w = 0, h = 0;
  std::vector<uint32_t> pixels(kSize * kSize);
  ASSERT_TRUE(d3d9::ReadPresentedFrame(dev_, &w, &h, pixels.data(), pixels.size()));
  EXPECT_EQ(w, kSize);
  EXPECT_EQ(pixels[0] & 0xFFFFFF, 0xFF0000u);       // top row red
  EXPECT_EQ(pixels[kSize * 5] & 0xFFFFFF, 0x00FF00u);
  std::vector<uint32_t> window(kSize * kSize);
  ASSERT_TRUE(d3d9::ReadWindowFrame(hwnd_, &w, &h, window.data(), window.size()));
  EXPECT_EQ(window, pixels);
  EXPECT_FALSE(d3d9::ReadWindowFrame(reinterpret_cast<HWND>(0x7777), &w, &h, nullptr, 0));
  EXPECT_FALSE(d3d9::ReadPresentedFrame(dev_, &w, &h, window.data(), 3));  // too small
  std::ifstream in(path, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string header = "P6\n16 16\n255\n";
  ASSERT_EQ(data.size(), header.size() + 16 * 16 * 3);
  EXPECT_EQ(data.substr(0, header.size()), header);
  EXPECT_EQ(uint8_t(data[header.size()]), 255);           // first pixel red
  EXPECT_EQ(uint8_t(data[header.size() + 1]), 0);
  EXPECT_EQ(uint8_t(data[header.size() + 16 * 3 * 5 + 1]), 255);  // row 5 green
  std::remove(path.c_str());

  // A PNG name gets a PNG: signature, the size in the header, and the pixels
  // in stored deflate blocks (filter byte, then R, G, B).
  std::string png = ::testing::TempDir() + "d3d9_shot.png";
  setenv("ORVEX_SCREENSHOT", png.c_str(), 1);
  ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  unsetenv("ORVEX_SCREENSHOT");
  std::ifstream pin(png, std::ios::binary);
  std::string p((std::istreambuf_iterator<char>(pin)), std::istreambuf_iterator<char>());
  ASSERT_GT(p.size(), 8u + 25 + 12 + 12);
  EXPECT_EQ(p.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(p.substr(12, 4), "IHDR");
  EXPECT_EQ(uint8_t(p[19]), 16);  // width, big-endian
  EXPECT_EQ(uint8_t(p[23]), 16);  // height
  size_t idat = p.find("IDAT");
  ASSERT_NE(idat, std::string::npos);
  size_t raw = idat + 4 + 2 + 5;  // zlib header, stored-block header
  EXPECT_EQ(uint8_t(p[raw]), 0);
  EXPECT_EQ(uint8_t(p[raw + 1]), 255);
  EXPECT_EQ(uint8_t(p[raw + 2]), 0);
  EXPECT_EQ(p.substr(p.size() - 8, 4), "IEND");
  std::remove(png.c_str());
  D3DRASTER_STATUS rs;
  EXPECT_EQ(dev_->GetRasterStatus(0, &rs), D3D_OK);
  EXPECT_TRUE(rs.InVBlank);
  EXPECT_EQ(dev_->GetAvailableTextureMem(), 256u << 20);
}

// Present trades the back buffer's texture for the presented one: the back
// buffer must still hold what was presented for whatever reads or partly
// covers it next, while the presented frame stays as it was shown until the
// next present, however the back buffer is drawn in meanwhile.
TEST_F(Frame, TheBackBufferKeepsItsPixelsAfterAPresentAndTheShownFrameStaysApart) {
  PlainStates();
  auto presented = [&] {
    UINT w = 0, h = 0;
    std::vector<uint32_t> pixels(kSize * kSize);
    EXPECT_TRUE(d3d9::ReadPresentedFrame(dev_, &w, &h, pixels.data(), pixels.size()));
    for (uint32_t& p : pixels) p &= 0xFFFFFF;
    return pixels;
  };
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1, 0);
  ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  // Read back by a lock.
  for (DWORD p : ReadBack()) ASSERT_EQ(p, 0x00FF00u);
  ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  // Copied from by the device (a screen transition's capture).
  IDirect3DTexture9* copy = nullptr;
  ASSERT_EQ(dev_->CreateTexture(kSize, kSize, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8,
                                D3DPOOL_DEFAULT, &copy, nullptr),
            D3D_OK);
  Own(copy);
  IDirect3DSurface9* bb = nullptr;
  IDirect3DSurface9* level = nullptr;
  ASSERT_EQ(dev_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
  ASSERT_EQ(copy->GetSurfaceLevel(0, &level), D3D_OK);
  ASSERT_EQ(dev_->StretchRect(bb, nullptr, level, nullptr, D3DTEXF_POINT), D3D_OK);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(copy->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  DWORD copied = 0;
  std::memcpy(&copied, static_cast<uint8_t*>(lr.pBits) + 7 * lr.Pitch + 9 * 4, 4);
  copy->UnlockRect(0);
  EXPECT_EQ(copied & 0xFFFFFF, 0x00FF00u);
  level->Release();
  bb->Release();
  ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

  // Drawn over in part: the rest is the presented green, and the shown frame
  // does not change before the next present.
  dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  ASSERT_EQ(Quad(-0.5f, -0.5f, 7.5f, 15.5f, 0x80FF0000), D3D_OK);  // half red over the left half
  auto back = ReadBack();
  EXPECT_TRUE(Near(back[3 * kSize + 2], 0x807F00u, 2));
  EXPECT_EQ(back[3 * kSize + 12], 0x00FF00u);
  for (uint32_t p : presented()) ASSERT_EQ(p, 0x00FF00u);
  ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  auto shown = presented();
  EXPECT_TRUE(Near(shown[3 * kSize + 2], 0x807F00u, 2));
  EXPECT_EQ(shown[3 * kSize + 12], 0x00FF00u);

  // A clear of every pixel, and one of a single row: the shown frame keeps
  // the last present's pixels until the next.
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1, 0);
  EXPECT_EQ(presented(), shown);
  D3DRECT row{0, 4, 16, 5};
  dev_->Clear(1, &row, D3DCLEAR_TARGET, 0xFFFFFFFF, 1, 0);
  EXPECT_EQ(presented(), shown);
  ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  shown = presented();
  for (UINT y = 0; y < kSize; ++y) ASSERT_EQ(shown[y * kSize + 3], y == 4 ? 0xFFFFFFu : 0x0000FFu) << y;
  EXPECT_EQ(ReadBack(), std::vector<DWORD>(shown.begin(), shown.end()));
}

TEST_F(Frame, OnlyRenderTargetSlotZeroExists) {
  IDirect3DSurface9* s = nullptr;
  ASSERT_EQ(dev_->GetRenderTarget(0, &s), D3D_OK);
  s->Release();
  EXPECT_EQ(dev_->GetRenderTarget(1, &s), D3DERR_NOTFOUND);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(dev_->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->SetDepthStencilSurface(nullptr), D3D_OK);
  EXPECT_EQ(dev_->GetDepthStencilSurface(&s), D3DERR_NOTFOUND);
  EXPECT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1, 0), D3DERR_INVALIDCALL);
}

TEST_F(Frame, ResetSwitchesBetweenFullScreenAndTheWindowsClientArea) {
  D3DPRESENT_PARAMETERS pp = params_;
  pp.Windowed = FALSE;
  pp.BackBufferWidth = 32;
  pp.BackBufferHeight = 24;
  pp.BackBufferFormat = D3DFMT_R5G6B5;
  ASSERT_EQ(dev_->Reset(&pp), D3D_OK);
  IDirect3DSurface9* bb = nullptr;
  ASSERT_EQ(dev_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
  D3DSURFACE_DESC desc;
  bb->GetDesc(&desc);
  EXPECT_EQ(desc.Width, 32u);
  EXPECT_EQ(desc.Height, 24u);
  EXPECT_EQ(desc.Format, D3DFMT_R5G6B5);
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1, 0);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(bb->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  uint16_t px;
  std::memcpy(&px, static_cast<uint8_t*>(lr.pBits) + 23 * lr.Pitch + 31 * 2, 2);
  EXPECT_EQ(px, 0xF800u);
  bb->UnlockRect();
  bb->Release();
  // A gamma ramp darkens the screen in full screen; read-backs never see it.
  D3DGAMMARAMP ramp;
  for (int i = 0; i < 256; ++i) ramp.red[i] = ramp.green[i] = ramp.blue[i] = WORD(i * 127);
  dev_->SetGammaRamp(0, D3DSGR_CALIBRATE, &ramp);
  ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  UINT w = 0, h = 0;
  std::vector<uint32_t> pixels(32 * 24);
  ASSERT_TRUE(d3d9::ReadPresentedFrame(dev_, &w, &h, pixels.data(), pixels.size()));
  EXPECT_EQ(w, 32u);
  EXPECT_EQ(pixels[5] & 0xFFFFFF, 0xFF0000u);
  D3DGAMMARAMP back;
  dev_->GetGammaRamp(0, &back);
  EXPECT_EQ(back.red[2], 254);

  pp = params_;
  pp.BackBufferWidth = pp.BackBufferHeight = 0;  // the window's client area
  pp.BackBufferFormat = D3DFMT_UNKNOWN;
  ASSERT_EQ(dev_->Reset(&pp), D3D_OK);
  SDL_SetWindowSize(window_, 20, 10);
  pp.BackBufferWidth = pp.BackBufferHeight = 0;
  ASSERT_EQ(dev_->Reset(&pp), D3D_OK);
  EXPECT_EQ(pp.BackBufferWidth, 20u);
  EXPECT_EQ(pp.BackBufferHeight, 10u);
  EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);
  pp.BackBufferFormat = D3DFMT_DXT1;
  EXPECT_EQ(dev_->Reset(&pp), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  ASSERT_EQ(dev_->Reset(&pp), D3D_OK);
  EXPECT_EQ(dev_->TestCooperativeLevel(), D3D_OK);
}

// What the window shows after a present: the window framebuffer's pixel
// (the offscreen driver keeps it after the swap).
DWORD WindowPixel(int x, int y) {
  uint8_t px[4] = {};
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  return Rgb(px[0], px[1], px[2]);
}

TEST_F(Frame, TheGammaRampDarkensTheWindowInFullScreenOnly) {
  D3DGAMMARAMP ramp;
  for (int i = 0; i < 256; ++i) ramp.red[i] = ramp.green[i] = ramp.blue[i] = WORD(i * 127);
  dev_->SetGammaRamp(0, D3DSGR_CALIBRATE, &ramp);
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF8040, 1, 0);
  ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_TRUE(Near(WindowPixel(8, 8), 0xFF8040, 1));  // windowed: untouched
  D3DPRESENT_PARAMETERS pp = params_;
  pp.Windowed = FALSE;
  ASSERT_EQ(dev_->Reset(&pp), D3D_OK);
  dev_->SetGammaRamp(0, D3DSGR_CALIBRATE, &ramp);
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF8040, 1, 0);
  ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  // Entry i holds i * 127; the table uses its high byte.
  auto g = [](int v) { return (v * 127) >> 8; };
  EXPECT_TRUE(Near(WindowPixel(8, 8), Rgb(g(0xFF), g(0x80), g(0x40)), 1));
}

}  // namespace
}  // namespace d3d9_test

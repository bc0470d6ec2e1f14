// Device-backed surfaces and their copies and clears, on the real headless
// device: borrowing versus owning, locks, viewport locks, device contexts,
// device copies and fills, and the software paths.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>

#include "engine/render/d3d_device.h"
#include "engine/render/d3d_textures.h"
#include "engine/render/dd_surface.h"
#include "engine/render/surface_copy.h"
#include "platform/gdi/gdi.h"
#include "platform/win32/sdl_window.h"
#include "tests/engine/render/real_device_fixture.h"

using Halvane::CDirectDrawSurface;
using Halvane::CSurface;

namespace {

// Each test builds device surfaces on the fixture's real device and wraps them in
// CDirectDrawSurface objects that only borrow them.
class DeviceSurfaceTest : public RealDeviceFixture {
 protected:
  DeviceSurfaceTest() : RealDeviceFixture(64) {}
  // The caller owns the returned object. Tests declare it before the CDirectDrawSurface that
  // attaches to it, so the wrapper is destroyed first. systemMemory is true only in the
  // software-fill test.
  std::unique_ptr<CDirect3DSurface> MakeSurface(int w, int h, CPixelFormat format, bool systemMemory = false) {
    return std::make_unique<CDirect3DSurface>(w, h, format, systemMemory, device_.get());
  }
  // Locks for reading and returns one pixel of a 32-bit surface.
  static uint32_t PixelAt(CDirectDrawSurface& s, int x, int y) {
    Halvane::CSurfaceLock lock(s, CSurface::kLockRead);
    return *reinterpret_cast<uint32_t*>(s.PixelAddress(x, y));
  }
  // Writes pixel by pixel through PixelAddress, so the bytes between the row width and the pitch
  // are left untouched.
  static void Fill32(CDirectDrawSurface& s, uint32_t value) {
    Halvane::CSurfaceLock lock(s, CSurface::kLockWrite);
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) *reinterpret_cast<uint32_t*>(s.PixelAddress(x, y)) = value;
  }

};

TEST_F(DeviceSurfaceTest, AnAttachedSurfaceBorrowsTheDeviceObject) {
  auto deviceSurface = MakeSurface(20, 10, CPixelFormat::X8R8G8B8);
  {
    CDirectDrawSurface surface;
    surface.AttachSurface(deviceSurface.get());
    EXPECT_FALSE(surface.OwnsDeviceObjects());
    EXPECT_EQ(surface.GetDeviceSurface(), deviceSurface.get());
    EXPECT_EQ(surface.width, 20);
    EXPECT_EQ(surface.height, 10);
    EXPECT_EQ(surface.format, CPixelFormat(CPixelFormat::X8R8G8B8));
    surface.ReleaseDeviceObjects();  // borrowed: kept
    EXPECT_EQ(surface.GetDeviceSurface(), deviceSurface.get());
  }
  // The surface is gone, the device's object is alive and usable.
  ASSERT_NE(deviceSurface->GetSurface(), nullptr);
  // A fresh wrapper attached after the first one was destroyed can still write and read the last
  // pixel, (19, 9). This shows the destroyed wrapper did not release the borrowed object.
  CDirectDrawSurface again;
  again.AttachSurface(deviceSurface.get());
  Fill32(again, 0x00123456);
  EXPECT_EQ(PixelAt(again, 19, 9), 0x00123456u);
}

TEST_F(DeviceSurfaceTest, LocksGoThroughTheDeviceSurface) {
  auto deviceSurface = MakeSurface(20, 10, CPixelFormat::X8R8G8B8);
  CDirectDrawSurface surface;
  surface.AttachSurface(deviceSurface.get());
  // VirtualLock takes its mode from the wrapper's flags. The flag is therefore set before the
  // lock, and cleared back to kKeepMask before unlocking.
  surface.flags |= CSurface::kLockWrite;
  surface.VirtualLock(3);  // the level is not passed on
  ASSERT_NE(surface.data, nullptr);
  EXPECT_EQ(surface.data, deviceSurface->data);
  EXPECT_EQ(surface.pitch, deviceSurface->pitch);
  EXPECT_GE(surface.pitch, 20);
  EXPECT_TRUE(deviceSurface->flags & CSurface::kLockWrite);
  surface.flags &= CSurface::kKeepMask;
  surface.VirtualUnlock();
  EXPECT_FALSE(deviceSurface->IsLocked());

  // A viewport lock addresses the rectangle's first pixel and marks both.
  Fill32(surface, 0);
  // With top 2 and left 5, the first pixel is (5, 2). The write through data below lands there:
  // (5, 2) reads 0x00ABCDEF, while (4, 2) keeps the 0 from Fill32.
  const CRectangle area(2, 9, 19, 5);  // top, bottom, right, left
  surface.LockViewport(&area);
  // The same bits are set on both the wrapper and the device surface while the viewport is locked,
  // and both are cleared by UnlockViewport.
  EXPECT_EQ(surface.flags & 0xB0000001u, 0xB0000001u);
  EXPECT_EQ(deviceSurface->flags & 0xB0000001u, 0xB0000001u);
  *reinterpret_cast<uint32_t*>(surface.data) = 0x00ABCDEF;
  surface.UnlockViewport(&area);
  EXPECT_EQ(surface.flags & 0xB0000001u, 0u);
  EXPECT_EQ(deviceSurface->flags & 0xB0000001u, 0u);
  EXPECT_EQ(PixelAt(surface, 5, 2), 0x00ABCDEFu);
  EXPECT_EQ(PixelAt(surface, 4, 2), 0u);
}

// With nothing attached, each call below returns without effect. The test passes by not crashing,
// by leaving flags at 0 and by GetDC giving nullptr.
TEST_F(DeviceSurfaceTest, AnUnbackedSurfaceDoesNothing) {
  CDirectDrawSurface surface;
  surface.VirtualLock(0);
  surface.VirtualUnlock();
  surface.LockViewport(nullptr);
  EXPECT_EQ(surface.flags, 0u);
  surface.UnlockViewport(nullptr);
  EXPECT_EQ(surface.GetDC(), nullptr);
  surface.ReleaseDC(nullptr);
  uint32_t colour = 0xFFFFFFFF;
  Clear(surface, colour);
  CDirectDrawSurface other;
  // The destination comes first: here the unbacked surface is copied onto from another unbacked
  // one.
  BlitSurface(surface, other, 0);
}

TEST_F(DeviceSurfaceTest, DeviceCopyBetweenSurfacesOfOneFormat) {
  auto a = MakeSurface(16, 16, CPixelFormat::X8R8G8B8);
  auto b = MakeSurface(16, 16, CPixelFormat::X8R8G8B8);
  CDirectDrawSurface source, destination;
  source.AttachSurface(a.get());
  destination.AttachSurface(b.get());
  Fill32(source, 0x00102030);
  Fill32(destination, 0);
  // Same format and size, so the whole source is copied. The top byte is masked off below because
  // X8R8G8B8 leaves it undefined.
  BlitSurface(destination, source, 0);
  EXPECT_EQ(PixelAt(destination, 0, 0) & 0x00FFFFFF, 0x00102030u);
  EXPECT_EQ(PixelAt(destination, 15, 15) & 0x00FFFFFF, 0x00102030u);
  // Between rectangles: (0,0)-(3,3) of the source onto (8,8)-(11,11).
  Fill32(destination, 0);
  // Rectangles are top, bottom, right, left and inclusive. This copies the 4x4 block x 0..3, y
  // 0..3 onto x 8..11, y 8..11. (11, 11) is filled; (12, 12) and (7, 8), just outside, stay 0.
  BlitSurfaceRect(destination, CRectangle(8, 11, 11, 8), source, CRectangle(0, 3, 3, 0), 0);
  EXPECT_EQ(PixelAt(destination, 8, 8) & 0x00FFFFFF, 0x00102030u);
  EXPECT_EQ(PixelAt(destination, 11, 11) & 0x00FFFFFF, 0x00102030u);
  EXPECT_EQ(PixelAt(destination, 12, 12), 0u);
  EXPECT_EQ(PixelAt(destination, 7, 8), 0u);
}

TEST_F(DeviceSurfaceTest, SoftwareConversionBetweenFormats) {
  auto a = MakeSurface(8, 8, CPixelFormat::R5G6B5);
  auto b = MakeSurface(8, 8, CPixelFormat::X8R8G8B8);
  CDirectDrawSurface source, destination;
  source.AttachSurface(a.get());
  destination.AttachSurface(b.get());
  {
    Halvane::CSurfaceLock lock(source, CSurface::kLockWrite);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) *reinterpret_cast<uint16_t*>(source.PixelAddress(x, y)) = 0xF800;  // red
  }
  // 0xF800 sets only the five red bits. These widen to 31 << 3 = 0xF8 in the red byte, so the
  // expected value is 0x00F80000 and not full red.
  BlitSurface(destination, source, 0x12345678);
  EXPECT_EQ(PixelAt(destination, 3, 3) & 0x00FFFFFF, 0x00F80000u);
}

TEST_F(DeviceSurfaceTest, ClearFillsThroughTheDeviceAndKeepsALockedSurfaceLocked) {
  auto a = MakeSurface(16, 16, CPixelFormat::X8R8G8B8);
  CDirectDrawSurface surface;
  surface.AttachSurface(a.get());
  Clear(surface, 0xFF405060u);
  EXPECT_EQ(PixelAt(surface, 7, 7) & 0x00FFFFFF, 0x00405060u);
  // CRectangle(0, 1, 1, 0) covers x 0..1, y 0..1. Pixel (1, 1) gets 1, while (2, 2) keeps the
  // earlier full clear.
  Clear(surface, CRectangle(0, 1, 1, 0), 0xFF000001u);
  EXPECT_EQ(PixelAt(surface, 1, 1) & 0x00FFFFFF, 1u);
  EXPECT_EQ(PixelAt(surface, 2, 2) & 0x00FFFFFF, 0x00405060u);
  // Locked before the clear: locked for writing after it.
  surface.flags |= CSurface::kLockWrite;
  // The surface is left locked for writing across the Clear. The pixel is then read through the
  // still-held lock's data, and the flag is cleared before unlocking.
  surface.VirtualLock(0);
  Clear(surface, 0xFF000000u);
  EXPECT_TRUE(surface.flags & CSurface::kLockWrite);
  ASSERT_NE(surface.data, nullptr);
  EXPECT_EQ(*reinterpret_cast<uint32_t*>(surface.PixelAddress(0, 0)) & 0x00FFFFFF, 0u);
  surface.flags &= CSurface::kKeepMask;
  surface.VirtualUnlock();
}

TEST_F(DeviceSurfaceTest, ASystemMemorySurfaceIsFilledInSoftware) {
  auto a = MakeSurface(8, 8, CPixelFormat::X8R8G8B8, true);
  CDirectDrawSurface surface;
  surface.AttachSurface(a.get());
  // Clears x 2..3, y 2..3 of a surface made in system memory rather than the default pool.
  Clear(surface, CRectangle(2, 3, 3, 2), 0xFF00FF00u);
  EXPECT_EQ(PixelAt(surface, 2, 2) & 0x00FFFFFF, 0x0000FF00u);
}

TEST_F(DeviceSurfaceTest, DeviceContextOverADeviceSurface) {
  // Installs the GDI context provider first, so GetDC has one to call.
  gdi::InstallSurfaceDcProvider();
  auto a = MakeSurface(8, 8, CPixelFormat::X8R8G8B8);
  CDirectDrawSurface surface;
  surface.AttachSurface(a.get());
  HDC dc = surface.GetDC();
  EXPECT_NE(dc, nullptr);
  surface.ReleaseDC(dc);
}

}  // namespace

#include "engine/render/display.h"
#include "platform/win32/window.h"

namespace {

// Surfaces that Create makes through the display's factories.
class DisplaySurfaceTest : public ::testing::Test {
 protected:
  // Creates a 64x48 display whose factories back CDirectDrawSurface::Create. The 64 reappears as
  // the render target's width below.
  void SetUp() override {
    CDisplay::Create(CDisplaySettings(64, 48, CPixelFormat::X8R8G8B8, CPixelFormat("d24s8").GetId(), 0));
  }
  // After destroying the display, removes every message still queued for this thread, so none is
  // left for the next test.
  void TearDown() override {
    CDisplay::Destroy();
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
};

TEST_F(DisplaySurfaceTest, CreateMakesTheBackingObjectItOwns) {
  struct Case {
    uint32_t flags;
    bool texture;
    bool systemMemory;
  };
  // Expected from the table: flags 0x41, 0x101 and 0x1 make a texture; 0x2 makes a system-memory
  // device surface; 0 makes a default-pool device surface. Bit 0x40 is checked against kDynamic
  // and 0x100 against kRenderTarget.
  for (const Case& c : {Case{0x41, true, false}, Case{0x101, true, false}, Case{0x1, true, false},
                        Case{0x2, false, true}, Case{0x0, false, false}}) {
    SCOPED_TRACE(c.flags);
    CDirectDrawSurface surface;
    surface.Create(32, 16, CPixelFormat::A8R8G8B8, c.flags);
    EXPECT_TRUE(surface.OwnsDeviceObjects());
    EXPECT_EQ(surface.width, 32);
    EXPECT_EQ(surface.height, 16);
    EXPECT_EQ(surface.GetTexture() != nullptr, c.texture);
    EXPECT_EQ(surface.GetDeviceSurface() != nullptr, !c.texture);
    if (!c.texture) {
      EXPECT_EQ(surface.GetDeviceSurface()->GetPool() == D3DPOOL_SYSTEMMEM, c.systemMemory);
    }
    if (c.flags & 0x40) {
      EXPECT_TRUE(surface.GetTexture()->m_flags & CTexture::kDynamic);
    }
    if (c.flags & 0x100) {
      EXPECT_TRUE(surface.GetTexture()->m_flags & CTexture::kRenderTarget);
    }
    // Pixels written under a lock read back under the next one.
    {
      // (31, 15) is the last pixel. 0x80112233 carries a nonzero alpha, compared unmasked since
      // A8R8G8B8 keeps that byte.
      Halvane::CSurfaceLock lock(surface, CSurface::kLockWrite);
      ASSERT_NE(surface.data, nullptr);
      EXPECT_GE(surface.pitch, 32);
      *reinterpret_cast<uint32_t*>(surface.PixelAddress(31, 15)) = 0x80112233;
    }
    {
      Halvane::CSurfaceLock lock(surface, CSurface::kLockRead);
      EXPECT_EQ(*reinterpret_cast<uint32_t*>(surface.PixelAddress(31, 15)), 0x80112233u);
    }
  }
}

TEST_F(DisplaySurfaceTest, TextureViewportLockAddressesTheRectangle) {
  CDirectDrawSurface surface;
  surface.Create(32, 16, CPixelFormat::A8R8G8B8, 0x41);
  Clear(surface, 0u);  // a texture is filled in software
  // Top 3 and left 4 put the first pixel at (4, 3). The write below lands there, and (3, 3) keeps
  // the 0 from the clear.
  const CRectangle area(3, 9, 19, 4);  // top, bottom, right, left
  surface.LockViewport(&area);
  EXPECT_EQ(surface.flags & 0xB0000001u, 0xB0000001u);
  EXPECT_EQ(surface.GetLockedLevel(), 0);
  *reinterpret_cast<uint32_t*>(surface.data) = 0xFF0000FF;
  surface.UnlockViewport(&area);
  EXPECT_EQ(surface.flags & 0xB0000001u, 0u);
  Halvane::CSurfaceLock lock(surface, CSurface::kLockRead);
  EXPECT_EQ(*reinterpret_cast<uint32_t*>(surface.PixelAddress(4, 3)), 0xFF0000FFu);
  EXPECT_EQ(*reinterpret_cast<uint32_t*>(surface.PixelAddress(3, 3)), 0u);
}

TEST_F(DisplaySurfaceTest, TextureCopiesConvertInSoftware) {
  CDirectDrawSurface texture, plain;
  texture.Create(8, 8, CPixelFormat::X8R8G8B8, 0x41);
  plain.Create(8, 8, CPixelFormat::X8R8G8B8, 0);
  Clear(plain, 0xFF334455u);
  // The destination is a texture and the source a default-pool device surface of the same format.
  // Only the colour bytes are compared below.
  BlitSurface(texture, plain, 0x01020304);
  Halvane::CSurfaceLock lock(texture, CSurface::kLockRead);
  EXPECT_EQ(*reinterpret_cast<uint32_t*>(texture.PixelAddress(5, 5)) & 0xFFFFFF, 0x334455u);
}

TEST_F(DisplaySurfaceTest, ReattachingAfterCreateBorrowsTheNewObject) {
  CDirect3DSurface* target = CDisplay::GetRenderTarget(0);
  {
    CDirectDrawSurface surface;
    surface.Create(8, 8, CPixelFormat::X8R8G8B8, 0);
    surface.AttachSurface(target);  // the made surface is destroyed, the target borrowed
    EXPECT_FALSE(surface.OwnsDeviceObjects());
    // Attaching takes its size from the target, the display's 64-pixel-wide render target, and no
    // longer from the 8x8 surface that Create made.
    EXPECT_EQ(surface.width, 64);
  }
  EXPECT_EQ(CDisplay::GetRenderTarget(0), target);
  ASSERT_NE(target->GetSurface(), nullptr);
  CDirectDrawSurface again;
  again.AttachSurface(target);
  // Clearing through a new wrapper shows the target survived the borrowing wrapper's destruction.
  Clear(again, 0xFF010203u);
}

// The provider's lambdas capture nothing, so the counts live at namespace scope and are reset on
// each loop pass.
int g_dcsMade = 0;
int g_dcsGiven = 0;

// A surface destroyed while its context is taken gives the context back,
// whether a texture or a device surface backs it.
TEST_F(DisplaySurfaceTest, AContextStillTakenGoesWithTheSurface) {
  // Its address serves as a non-null HDC; no real context is ever made.
  static char fakeDc;
  const d3d9::SurfaceDcProvider counting{[](void*, INT, UINT, UINT, D3DFORMAT) {
                                           ++g_dcsMade;
                                           return reinterpret_cast<HDC>(&fakeDc);
                                         },
                                         [](HDC) { ++g_dcsGiven; }};
  d3d9::SetSurfaceDcProvider(&counting);
  // Runs once with a texture (0x41) and once with a default-pool device surface (0).
  for (const uint32_t flags : {0x41u, 0u}) {
    SCOPED_TRACE(flags);
    g_dcsMade = g_dcsGiven = 0;
    {
      CDirectDrawSurface surface;
      surface.Create(16, 16, CPixelFormat::X8R8G8B8, flags);
      // The context is taken and never released here. Destroying the surface at the end of the
      // block must hand it back, making both counts exactly 1.
      ASSERT_NE(surface.GetDC(), nullptr);
    }
    EXPECT_EQ(g_dcsMade, 1);
    EXPECT_EQ(g_dcsGiven, 1);
  }
  // Puts the GDI provider back in place of the counting one, which refers to the local provider.
  gdi::InstallSurfaceDcProvider();
}

TEST_F(DisplaySurfaceTest, DeviceContextOverATexture) {
  gdi::InstallSurfaceDcProvider();
  CDirectDrawSurface surface;
  // Flags 0x41 make a texture, so this covers the texture path where
  // DeviceContextOverADeviceSurface covers the device-surface one.
  surface.Create(16, 16, CPixelFormat::X8R8G8B8, 0x41);
  HDC dc = surface.GetDC();
  EXPECT_NE(dc, nullptr);
  surface.ReleaseDC(dc);
}

}  // namespace

// The render resources on the real headless device: contents after uploads,
// ring buffers and a device reset.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/render/blit.h"
#include "engine/render/convert.h"
#include "engine/render/d3d_buffers.h"
#include "engine/render/d3d_device.h"
#include "engine/render/d3d_textures.h"
#include "engine/render/tga.h"
#include "platform/win32/sdl_window.h"
#include "tests/engine/render/real_device_fixture.h"

namespace {

class RealDeviceTest : public RealDeviceFixture {
 protected:
  RealDeviceTest() : RealDeviceFixture(32) {}

  // Loses the device, resets it and restores what the device lists hold.
  void LoseAndRestore() {
    device_->OnLostDevice();
    ASSERT_TRUE(d3d9::MakeDeviceLost(device_->GetD3DDevice()));
    EXPECT_EQ(device_->GetD3DDevice()->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    device_->Reset();
    device_->OnResetDevice();
    EXPECT_EQ(device_->GetD3DDevice()->TestCooperativeLevel(), D3D_OK);
  }
};

// A true-colour, top-down TGA of the given 0xRRGGBB pixels.
std::string WriteTga(int width, int height, const std::vector<uint32_t>& pixels) {
  std::string out(18, '\0');
  out[2] = 2;
  out[12] = char(width), out[13] = char(width >> 8);
  out[14] = char(height), out[15] = char(height >> 8);
  out[16] = 24;
  out[17] = 0x20;
  for (uint32_t p : pixels) {
    out.push_back(char(p));
    out.push_back(char(p >> 8));
    out.push_back(char(p >> 16));
  }
  return out;
}

uint32_t Pattern(int x, int y) { return uint32_t(x * 4) << 16 | uint32_t(y * 4) << 8 | uint32_t((x ^ y) & 0xFF); }

TEST_F(RealDeviceTest, EnumerationAndCreationFollowTheAdapter) {
  auto [first, last] = GetAdapters();
  ASSERT_NE(first, last);
  EXPECT_EQ(GetCurrentAdapter(), &*first);
  EXPECT_EQ(GetCurrentDevice()->deviceType, D3DDEVTYPE_HAL);
  EXPECT_FALSE(GetCurrentDevice()->modes.empty());
  for (const CDisplaySettings& mode : GetCurrentDevice()->modes) EXPECT_NE(mode.colorFormat, 0);
  const D3DPRESENT_PARAMETERS& pp = device_->GetPresentParameters();
  EXPECT_TRUE(pp.Windowed);
  EXPECT_EQ(pp.BackBufferFormat, first->desktopMode.Format);
  ASSERT_NE(device_->GetRenderTarget(0), nullptr);
  EXPECT_EQ(device_->GetRenderTarget(0)->width, 32);
  EXPECT_NE(device_->GetDepthStencil()->GetSurface(), nullptr);
}

TEST_F(RealDeviceTest, UploadConvertsAPictureIntoOneMipLevel) {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) pixels.push_back(Pattern(x, y));
  std::istringstream file(WriteTga(64, 64, pixels));
  CMemorySurface picture;
  ASSERT_TRUE(LoadTga(file, picture, CPixelFormat::X8R8G8B8));

  auto* texture = AddReference(new CDirect3D2DTexture(256, 256, CPixelFormat::R5G6B5, 3, 0, nullptr, device_.get()));
  ASSERT_NE(texture->GetTexture(), nullptr);
  texture->Upload(2, picture);

  D3DLOCKED_RECT locked{};
  ASSERT_EQ(texture->GetTexture()->LockRect(2, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  int mismatches = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      uint16_t got;
      std::memcpy(&got, static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 2, 2);
      const uint32_t expected = ConvertPixelValue(CPixelFormat::R5G6B5, CPixelFormat::X8R8G8B8, Pattern(x, y));
      if (got != expected) ++mismatches;
    }
  texture->GetTexture()->UnlockRect(2);
  EXPECT_EQ(mismatches, 0);

  // Level 1 was not touched.
  ASSERT_EQ(texture->GetTexture()->LockRect(1, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  uint16_t first;
  std::memcpy(&first, locked.pBits, 2);
  texture->GetTexture()->UnlockRect(1);
  EXPECT_EQ(first, 0);
  ReleaseReference(texture);
}

TEST_F(RealDeviceTest, UploadIntoACompressedTextureCopiesBlocksOfTheSameFormat) {
  // One DXT1 block row of a 8 x 4 picture: two blocks of 8 bytes.
  std::vector<uint8_t> blocks = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  CBufferSurface source(8, 4, CPixelFormat("dxt1"), blocks.data());
  auto* texture = AddReference(new CDirect3D2DTexture(8, 4, CPixelFormat("dxt1"), 1, 0, nullptr, device_.get()));
  ASSERT_NE(texture->GetTexture(), nullptr);
  texture->Upload(0, source);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(texture->GetTexture()->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(std::memcmp(locked.pBits, blocks.data(), blocks.size()), 0);
  texture->GetTexture()->UnlockRect(0);

  // A picture in another format is not turned into a solid colour: the level
  // keeps what it held.
  CMemorySurface other(8, 4, CPixelFormat::X8R8G8B8);
  texture->Upload(0, other);
  ASSERT_EQ(texture->GetTexture()->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(std::memcmp(locked.pBits, blocks.data(), blocks.size()), 0);
  texture->GetTexture()->UnlockRect(0);
  ReleaseReference(texture);
}

std::vector<uint8_t> ReadBuffer(IDirect3DVertexBuffer9* buffer, size_t bytes) {
  void* data = nullptr;
  std::vector<uint8_t> out(bytes);
  if (SUCCEEDED(buffer->Lock(0, 0, &data, D3DLOCK_READONLY)) && data) {
    std::memcpy(out.data(), data, bytes);
    buffer->Unlock();
  }
  return out;
}

float FirstX(IDirect3DVertexBuffer9* buffer) {
  std::vector<uint8_t> bytes = ReadBuffer(buffer, 4);
  float x;
  std::memcpy(&x, bytes.data(), 4);
  return x;
}

TEST_F(RealDeviceTest, DynamicBufferWrapsAroundItsRing) {
  const CVertexFormat format(0x2011, 2);
  auto* ring = AddReference(new CDirect3DDynamicVertexBuffer(3, 8, format, 0x100, device_.get()));
  CVertexRecord record;
  for (int frame = 1; frame <= 4; ++frame) {
    record.position[0] = float(frame);
    ASSERT_EQ(ring->SetVertices(&record, 1, 0), D3D_OK);
    CVertexRecord back;
    ASSERT_EQ(ring->GetRingBuffer(size_t(frame % 3))->GetBuffer(), ring->GetBuffer());
    ring->GetRingBuffer(size_t(frame % 3))->Lock(0, 0, 0);
    ring->GetRingBuffer(size_t(frame % 3))->GetVertex(back, 0);
    ring->GetRingBuffer(size_t(frame % 3))->Unlock();
    EXPECT_EQ(back.position[0], float(frame));
  }
  // The fourth frame rewrote the buffer of the first; the other two keep the
  // second and third frames.
  EXPECT_EQ(FirstX(ring->GetRingBuffer(1)->GetBuffer()), 4.0f);
  EXPECT_EQ(FirstX(ring->GetRingBuffer(2)->GetBuffer()), 2.0f);
  EXPECT_EQ(FirstX(ring->GetRingBuffer(0)->GetBuffer()), 3.0f);
  ReleaseReference(ring);
}

TEST_F(RealDeviceTest, ManagedResourcesSurviveAResetAndDefaultOnesComeBackEmpty) {
  const CVertexFormat format(0x2001, 0);
  auto* managed = AddReference(new CDirect3DStaticVertexBuffer(4, format, 0, device_.get()));
  auto* deviceMemory = AddReference(new CDirect3DStaticVertexBuffer(4, format, 0x100, device_.get()));
  auto* indices = AddReference(new CDirect3DIndexBuffer(3, 1, device_.get()));
  auto* managedTexture = AddReference(new CDirect3D2DTexture(4, 4, CPixelFormat::X8R8G8B8, 1, 0, nullptr, device_.get()));
  auto* dynamicTexture = AddReference(new CDirect3D2DTexture(4, 4, CPixelFormat::X8R8G8B8, 1, 4, nullptr, device_.get()));
  CDirect3DSurface offscreen(4, 4, CPixelFormat::X8R8G8B8, false, device_.get());
  EXPECT_EQ(device_->GetVertexBuffers().size(), 1u);
  EXPECT_EQ(device_->GetTextures().size(), 1u);

  CVertexRecord record;
  record.position[0] = 9.0f;
  record.diffuse = 0xFF102030;
  CVertexRecord four[4] = {record, record, record, record};
  ASSERT_EQ(managed->SetVertices(four, 4, 0), D3D_OK);
  ASSERT_EQ(deviceMemory->SetVertices(four, 4, 0), D3D_OK);
  const uint16_t triangle[3] = {2, 1, 0};
  ASSERT_EQ(indices->SetIndices(triangle, 3), D3D_OK);
  CMemorySurface picture(4, 4, CPixelFormat::X8R8G8B8);
  FillSurface(picture, 0xFF336699u);
  managedTexture->Upload(0, picture);
  dynamicTexture->Upload(0, picture);

  ASSERT_NO_FATAL_FAILURE(LoseAndRestore());

  CVertexRecord back[4];
  ASSERT_EQ(managed->GetVertices(back, 4, 0), D3D_OK);
  EXPECT_EQ(back[3].position[0], 9.0f);
  EXPECT_EQ(back[3].diffuse, 0xFF102030u);
  ASSERT_NE(deviceMemory->GetBuffer(), nullptr);
  ASSERT_EQ(deviceMemory->GetVertices(back, 4, 0), D3D_OK);
  EXPECT_EQ(back[3].position[0], 0.0f);
  EXPECT_EQ(back[3].diffuse, 0u);
  ASSERT_EQ(indices->Lock(0), D3D_OK);
  EXPECT_EQ(indices->GetIndices()[0], 0);
  indices->Unlock();

  auto texel = [](IDirect3DTexture9* texture) {
    D3DLOCKED_RECT locked{};
    uint32_t value = 0xDEADBEEF;
    if (SUCCEEDED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) {
      std::memcpy(&value, locked.pBits, 4);
      texture->UnlockRect(0);
    }
    return value & 0xFFFFFF;
  };
  EXPECT_EQ(texel(managedTexture->GetTexture()), 0x336699u);
  ASSERT_NE(dynamicTexture->GetTexture(), nullptr);
  EXPECT_EQ(texel(dynamicTexture->GetTexture()), 0u);
  EXPECT_NE(offscreen.GetSurface(), nullptr);
  EXPECT_EQ(offscreen.width, 4);
  EXPECT_NE(device_->GetRenderTarget(0)->GetSurface(), nullptr);

  ReleaseReference(managed);
  ReleaseReference(deviceMemory);
  ReleaseReference(indices);
  ReleaseReference(managedTexture);
  ReleaseReference(dynamicTexture);
  EXPECT_TRUE(device_->GetVertexBuffers().empty());
  EXPECT_TRUE(device_->GetTextures().empty());
  EXPECT_TRUE(device_->GetIndexBuffers().empty());
}

TEST_F(RealDeviceTest, IndicesBeyondTheBufferAreNotWritten) {
  auto* indices = AddReference(new CDirect3DIndexBuffer(3, 0, device_.get()));
  EXPECT_TRUE(device_->GetIndexBuffers().empty());  // managed: not listed
  const uint16_t six[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_EQ(indices->SetIndices(six, 6), D3D_OK);
  ASSERT_EQ(indices->Lock(0), D3D_OK);
  EXPECT_EQ(indices->GetIndices()[2], 3);
  EXPECT_EQ(indices->Unlock(), D3D_OK);
  EXPECT_EQ(indices->GetIndices(), nullptr);
  ReleaseReference(indices);
}

TEST_F(RealDeviceTest, PaletteEntriesReachTheDevice) {
  CMemorySurface entries(16, 16, CPixelFormat::A8R8G8B8);
  for (int i = 0; i < 256; ++i) {
    uint32_t value = 0xFF000000u | uint32_t(i) << 16 | uint32_t(255 - i);
    std::memcpy(entries.PixelAddress(i % 16, i / 16), &value, 4);
  }
  auto* palette = AddReference(new CDirect3DPalette(256, CPixelFormat::A8R8G8B8, device_.get()));
  ASSERT_GE(palette->GetSlot(), 0);
  palette->SetEntries(entries);
  EXPECT_FALSE(entries.IsLocked());
  PALETTEENTRY got[256] = {};
  ASSERT_EQ(device_->GetD3DDevice()->GetPaletteEntries(UINT(palette->GetSlot()), got), D3D_OK);
  // The surface's bytes are taken as entries as they stand.
  uint8_t raw[4];
  std::memcpy(raw, entries.PixelAddress(7, 2), 4);
  EXPECT_EQ(got[39].peRed, raw[0]);
  EXPECT_EQ(got[39].peGreen, raw[1]);
  EXPECT_EQ(got[39].peBlue, raw[2]);

  // A surface smaller than the table fills the rest with zeros.
  CMemorySurface few(2, 1, CPixelFormat::A8R8G8B8);
  FillSurface(few, 0xFFFFFFFFu);
  palette->SetEntries(few);
  ASSERT_EQ(device_->GetD3DDevice()->GetPaletteEntries(UINT(palette->GetSlot()), got), D3D_OK);
  EXPECT_EQ(got[1].peRed, 0xFF);
  EXPECT_EQ(got[2].peRed, 0);
  ReleaseReference(palette);
}

}  // namespace

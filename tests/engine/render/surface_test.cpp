#include "engine/render/surface.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/render/blit.h"

using Halvane::CSurface;

TEST(Surface, InitializeChoosesThePitch) {
  struct Case {
    int32_t width, pitch;
    uint32_t levels;
    int32_t expectedPitch;
  } cases[] = {
      {64, 100, 3, 64},  // mipmapped surfaces pack their rows
      {64, 0, 1, 64},    {64, -64, 1, -64}, {64, 80, 1, 80}, {64, -70, 0, -70},
  };
  for (const Case& c : cases) {
    CSurface surface(c.width, 64, CPixelFormat::X8R8G8B8, c.pitch, 0x40000000, c.levels);
    EXPECT_EQ(surface.pitch, c.expectedPitch) << c.width << " " << c.pitch << " " << c.levels;
    EXPECT_EQ(surface.data, nullptr);
    EXPECT_EQ(surface.flags, 0x40000000u);
  }
  uint8_t pixels[16];
  CSurface described;
  described.Initialize(2, 2, CPixelFormat::X8R8G8B8, 0, pixels, 0x1, 1);
  EXPECT_EQ(described.data, pixels);
  described.Detach();
  EXPECT_EQ(described.data, nullptr);
  EXPECT_EQ(described.pitch, 0);
  EXPECT_EQ(described.flags, 0u);
  EXPECT_EQ(described.width, 2);
}

TEST(MemorySurface, MipmapLevelsLieOneAfterAnother) {
  CMemorySurface surface(4, 4, CPixelFormat::A8R8G8B8, 0, 3);
  ASSERT_NE(surface.data, nullptr);
  EXPECT_EQ(surface.AllocatedBytes(), 64u + 16u + 4u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(surface.AlignedStart()) % 64, 0u);
  uint8_t* const start = surface.AlignedStart();
  EXPECT_EQ(surface.data, start);

  struct Level {
    uint32_t level;
    int32_t size;
    ptrdiff_t offset;
  } levels[] = {{1, 2, 64}, {2, 1, 80}, {0, 4, 0}};
  for (const Level& l : levels) {
    surface.flags |= CSurface::kLockWrite;
    surface.VirtualLock(l.level);
    EXPECT_EQ(surface.width, l.size);
    EXPECT_EQ(surface.height, l.size);
    EXPECT_EQ(surface.pitch, l.size);
    EXPECT_EQ(surface.data - start, l.offset);
    FillSurface(surface, 0xFFFFFFFF);  // stays inside its level (checked by the sanitizer)
    surface.flags &= CSurface::kKeepMask;
    surface.VirtualUnlock();
    EXPECT_EQ(surface.width, 4);
    EXPECT_EQ(surface.height, 4);
    EXPECT_EQ(surface.pitch, 4);
    EXPECT_EQ(surface.data, start);
  }
  // A level past the chain keeps level 0 instead of pointing past the block.
  surface.VirtualLock(7);
  EXPECT_EQ(surface.data, start);
  EXPECT_EQ(surface.width, 4);
  surface.VirtualUnlock();
}

TEST(MemorySurface, NegativePitchStoresRowsBottomUp) {
  CMemorySurface surface(10, 5, CPixelFormat::X8R8G8B8, -10);
  ASSERT_NE(surface.data, nullptr);
  EXPECT_EQ(surface.data - surface.AlignedStart(), 160);
  EXPECT_EQ(surface.Row(1) - surface.Row(0), -40);
  EXPECT_EQ(surface.Row(4), surface.AlignedStart());
  FillSurface(surface, 0x00FFFFFF);
  EXPECT_EQ(surface.AlignedStart()[0], 0xFF);
  EXPECT_EQ(surface.data[39], 0x00);
}

TEST(MemorySurface, PaletteComesFirstInOneBlock) {
  CMemorySurface surface(3, 2, CPixelFormat::P8, 256, 1, CPixelFormat::R8G8B8);
  CBufferSurface& palette = surface.GetPalette();
  EXPECT_EQ(palette.width, 256);
  EXPECT_EQ(palette.height, 1);
  EXPECT_EQ(palette.format, CPixelFormat(CPixelFormat::R8G8B8));
  EXPECT_EQ(palette.flags & CSurface::kOwnsMemory, 0u);
  EXPECT_EQ(surface.data - palette.data, 256 * 3);
  EXPECT_EQ(surface.pitch, 3);

  // Re-creating without a palette drops the one that lived in the old block.
  surface.Create(8, 8, CPixelFormat::X8R8G8B8);
  EXPECT_EQ(surface.width, 8);
  EXPECT_EQ(surface.GetPalette().data, nullptr);
  // A palette with its own buffer is the caller's and stays.
  surface.GetPalette().Create(16, 1, CPixelFormat::A8R8G8B8);
  surface.Create(4, 4, CPixelFormat::X8R8G8B8);
  EXPECT_NE(surface.GetPalette().data, nullptr);
  surface.Free();
  EXPECT_EQ(surface.data, nullptr);
  EXPECT_EQ(surface.GetPalette().data, nullptr);
  EXPECT_EQ(surface.flags, 0u);
}

TEST(BufferSurface, OwnsOnlyWhatItAllocated) {
  std::vector<uint8_t> pixels(4 * 4 * 2, 0xAB);
  {
    CBufferSurface borrowed(4, 4, CPixelFormat::R5G6B5, pixels.data());
    EXPECT_EQ(borrowed.flags & CSurface::kOwnsMemory, 0u);
    borrowed.Attach(2, 2, CPixelFormat::R5G6B5, pixels.data());
    borrowed.Free();
    EXPECT_EQ(borrowed.data, nullptr);
  }
  EXPECT_EQ(pixels[0], 0xAB);  // still ours: the sanitizer would report a free

  CBufferSurface owned(4, 4, CPixelFormat::R5G6B5);
  EXPECT_NE(owned.flags & CSurface::kOwnsMemory, 0u);
  ASSERT_NE(owned.data, nullptr);
  owned.Create(8, 2, CPixelFormat::A8R8G8B8);  // frees the first buffer
  EXPECT_EQ(owned.pitch, 8);
  owned.Attach(4, 4, CPixelFormat::R5G6B5, pixels.data());
  EXPECT_EQ(owned.data, pixels.data());
}

namespace {

// Records lock traffic and only exposes its pixels while locked, like a
// device surface.
class RecordingSurface : public CSurface {
 public:
  RecordingSurface() : CSurface(4, 4, CPixelFormat::X8R8G8B8, 0, 0, 1), m_pixels(16, 0) {}
  void VirtualLock(uint32_t level) override {
    ++locks;
    lockedWith = flags;
    lastLevel = level;
    data = reinterpret_cast<uint8_t*>(m_pixels.data());
  }
  void VirtualUnlock() override {
    ++unlocks;
    data = nullptr;
  }
  uint32_t Pixel(int i) const { return m_pixels[size_t(i)]; }

  int locks = 0, unlocks = 0;
  uint32_t lockedWith = 0, lastLevel = 99;

 private:
  std::vector<uint32_t> m_pixels;
};

}  // namespace

TEST(Surface, LockingConvention) {
  RecordingSurface surface;
  FillSurface(surface, 0x00123456);
  EXPECT_EQ(surface.locks, 1);
  EXPECT_EQ(surface.unlocks, 1);
  EXPECT_EQ(surface.lockedWith & CSurface::kLockStateMask, CSurface::kLockWrite);
  EXPECT_EQ(surface.lastLevel, 0u);
  EXPECT_EQ(surface.flags & CSurface::kLockStateMask, 0u);
  EXPECT_EQ(surface.Pixel(15), 0x123456u);

  // A surface already locked is used as it is and left locked.
  surface.flags |= CSurface::kLockWrite | CSurface::kLockDirect | CSurface::kViewportLock;
  surface.VirtualLock(0);
  FillSurface(surface, 0x00000001);
  EXPECT_EQ(surface.locks, 2);
  EXPECT_EQ(surface.unlocks, 1);
  EXPECT_EQ(surface.flags & CSurface::kLockStateMask, CSurface::kLockWrite | CSurface::kLockDirect);
  EXPECT_EQ(surface.Pixel(0), 1u);

  // Unlocking keeps the ownership bit and bit 0.
  surface.flags |= CSurface::kOwnsMemory;
  { Halvane::CSurfaceLock lock(surface, CSurface::kLockRead); }
  surface.flags &= CSurface::kKeepMask;
  EXPECT_EQ(surface.flags, CSurface::kOwnsMemory | CSurface::kViewportLock);
}

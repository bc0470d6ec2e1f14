// Software-addressable rectangles of pixels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/render/pixel_format.h"

namespace Halvane {

// Describes pixels that live somewhere else. The pitch is counted in pixels
// and is negative when rows are stored bottom-up.
class CSurface {
 public:
  enum : uint32_t {
    kViewportLock = 0x00000001,
    kLockRead = 0x10000000,
    kLockWrite = 0x20000000,
    kOwnsMemory = 0x40000000,
    kLockDirect = 0x80000000,
    kLockStateMask = 0xB0000000,
    kKeepMask = 0x4FFFFFFF,
  };

  CSurface() = default;
  CSurface(int32_t width, int32_t height, CPixelFormat format, int32_t pitch, uint32_t flags, uint32_t levels);
  virtual ~CSurface();

  // Slot 1 and 2 of the surface interface: make the pixels of a mipmap level
  // addressable and release them. Neither touches the lock-state bits.
  virtual void VirtualLock(uint32_t level);
  virtual void VirtualUnlock();

  void Initialize(int32_t width, int32_t height, CPixelFormat format, int32_t pitch, uint32_t flags, uint32_t levels);
  void Initialize(int32_t width, int32_t height, CPixelFormat format, int32_t pitch, uint8_t* data, uint32_t flags,
                  uint32_t levels);
  void Detach();

  bool IsLocked() const { return (flags & kLockStateMask) != 0; }
  uint32_t BytesPerPixel() const { return format.GetBytesPerPixel(); }
  // Address of pixel (x, y); no bounds check.
  uint8_t* PixelAddress(int32_t x, int32_t y) const {
    return data + (ptrdiff_t(y) * pitch + x) * ptrdiff_t(BytesPerPixel());
  }
  // Address of the first pixel of a row; no bounds check.
  uint8_t* Row(int32_t y) const { return PixelAddress(0, y); }

  uint32_t flags = 0;
  uint32_t levels = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t pitch = 0;
  uint8_t* data = nullptr;
  CPixelFormat format;

 protected:
  CSurface(const CSurface&) = default;
  CSurface& operator=(const CSurface&) = default;
};

// Keeps the engine's locking convention for the span of one operation: an
// unlocked surface gets the given lock-state bit and VirtualLock(0), and is
// unlocked again at the end; a surface that is already locked is left as it is.
class CSurfaceLock {
 public:
  CSurfaceLock(CSurface& surface, uint32_t lockBits);
  ~CSurfaceLock();
  CSurfaceLock(const CSurfaceLock&) = delete;
  CSurfaceLock& operator=(const CSurfaceLock&) = delete;

 private:
  CSurface& m_surface;
  bool m_locked = false;
};

}  // namespace Halvane

// A surface over a plain pixel buffer, owned (ownership bit set) or borrowed.
class CBufferSurface : public Halvane::CSurface {
 public:
  CBufferSurface() = default;
  CBufferSurface(int32_t width, int32_t height, CPixelFormat format);
  CBufferSurface(int32_t width, int32_t height, CPixelFormat format, uint8_t* data);
  ~CBufferSurface() override;
  CBufferSurface(const CBufferSurface&) = delete;
  CBufferSurface& operator=(const CBufferSurface&) = delete;

  void Create(int32_t width, int32_t height, CPixelFormat format);
  void Attach(int32_t width, int32_t height, CPixelFormat format, uint8_t* data);
  void Free();

 private:
  void ReleaseOwned();
};

// A surface that owns one heap block with its pixels, its mipmap levels and
// optionally its palette entries.
class CMemorySurface : public Halvane::CSurface {
 public:
  CMemorySurface() = default;
  CMemorySurface(int32_t width, int32_t height, CPixelFormat format, int32_t pitch = 0, uint32_t levels = 1);
  CMemorySurface(int32_t width, int32_t height, CPixelFormat format, int32_t paletteWidth, int32_t paletteHeight,
                 CPixelFormat paletteFormat);
  ~CMemorySurface() override;
  CMemorySurface(const CMemorySurface&) = delete;
  CMemorySurface& operator=(const CMemorySurface&) = delete;

  void Create(int32_t width, int32_t height, CPixelFormat format, int32_t pitch = 0, uint32_t levels = 1);
  void CreateWithPalette(int32_t width, int32_t height, CPixelFormat format, int32_t paletteWidth,
                         int32_t paletteHeight, CPixelFormat paletteFormat);
  void Free();

  void VirtualLock(uint32_t level) override;
  void VirtualUnlock() override;

  CBufferSurface& GetPalette() { return m_palette; }
  const CBufferSurface& GetPalette() const { return m_palette; }
  // The block's first 64-byte aligned address; null without a block.
  uint8_t* AlignedStart() const { return m_aligned; }
  // Bytes of all levels, without the alignment slack; 0 without a block.
  size_t AllocatedBytes() const { return m_bytes; }

 private:
  void Allocate();
  void ReleaseBlock();

  uint8_t* m_block = nullptr;
  CBufferSurface m_palette;
  uint8_t* m_savedData = nullptr;
  int32_t m_savedWidth = 0;
  int32_t m_savedHeight = 0;
  uint8_t* m_aligned = nullptr;
  size_t m_bytes = 0;
};

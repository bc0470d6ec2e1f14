#include "engine/render/surface.h"

#include <cstdlib>
#include <new>

namespace {

size_t Span(int32_t value) { return value > 0 ? size_t(value) : 0; }
size_t Magnitude(int32_t value) { return value < 0 ? size_t(-int64_t(value)) : size_t(value); }

}  // namespace

namespace Halvane {

CSurface::CSurface(int32_t width_, int32_t height_, CPixelFormat format_, int32_t pitch_, uint32_t flags_,
                   uint32_t levels_) {
  Initialize(width_, height_, format_, pitch_, flags_, levels_);
}

CSurface::~CSurface() = default;

void CSurface::VirtualLock(uint32_t) {}
void CSurface::VirtualUnlock() {}

void CSurface::Initialize(int32_t width_, int32_t height_, CPixelFormat format_, int32_t pitch_, uint32_t flags_,
                          uint32_t levels_) {
  Initialize(width_, height_, format_, pitch_, nullptr, flags_, levels_);
}

void CSurface::Initialize(int32_t width_, int32_t height_, CPixelFormat format_, int32_t pitch_, uint8_t* data_,
                          uint32_t flags_, uint32_t levels_) {
  flags = flags_;
  width = width_;
  height = height_;
  format = format_;
  levels = levels_;
  // Mipmapped surfaces always pack their rows.
  pitch = (levels_ > 1 || pitch_ == 0) ? width_ : pitch_;
  data = data_;
}

void CSurface::Detach() {
  data = nullptr;
  pitch = 0;
  flags = 0;
}

CSurfaceLock::CSurfaceLock(CSurface& surface, uint32_t lockBits) : m_surface(surface) {
  if (surface.IsLocked()) return;
  surface.flags |= lockBits;
  try {
    surface.VirtualLock(0);
  } catch (...) {
    surface.flags &= CSurface::kKeepMask;
    throw;
  }
  m_locked = true;
}

CSurfaceLock::~CSurfaceLock() {
  if (!m_locked) return;
  m_surface.flags &= CSurface::kKeepMask;
  m_surface.VirtualUnlock();
}

}  // namespace Halvane

// ---------------------------------------------------------------------------

CBufferSurface::CBufferSurface(int32_t width_, int32_t height_, CPixelFormat format_) {
  Create(width_, height_, format_);
}

CBufferSurface::CBufferSurface(int32_t width_, int32_t height_, CPixelFormat format_, uint8_t* data_) {
  Initialize(width_, height_, format_, 0, data_, 0, 1);
}

CBufferSurface::~CBufferSurface() { ReleaseOwned(); }

void CBufferSurface::ReleaseOwned() {
  if ((flags & kOwnsMemory) && data != nullptr) delete[] data;
  data = nullptr;
}

void CBufferSurface::Create(int32_t width_, int32_t height_, CPixelFormat format_) {
  ReleaseOwned();
  Initialize(width_, height_, format_, 0, kOwnsMemory, 1);
  const size_t bytes = Magnitude(pitch) * Span(height) * format.GetBytesPerPixel();
  data = new (std::nothrow) uint8_t[bytes ? bytes : 1]();
}

void CBufferSurface::Attach(int32_t width_, int32_t height_, CPixelFormat format_, uint8_t* data_) {
  ReleaseOwned();
  Initialize(width_, height_, format_, 0, data_, 0, 1);
}

void CBufferSurface::Free() {
  ReleaseOwned();
  Detach();
}

// ---------------------------------------------------------------------------

CMemorySurface::CMemorySurface(int32_t width_, int32_t height_, CPixelFormat format_, int32_t pitch_,
                               uint32_t levels_) {
  Create(width_, height_, format_, pitch_, levels_);
}

CMemorySurface::CMemorySurface(int32_t width_, int32_t height_, CPixelFormat format_, int32_t paletteWidth,
                               int32_t paletteHeight, CPixelFormat paletteFormat) {
  CreateWithPalette(width_, height_, format_, paletteWidth, paletteHeight, paletteFormat);
}

CMemorySurface::~CMemorySurface() { ReleaseBlock(); }

void CMemorySurface::ReleaseBlock() {
  // A palette that lives in the block goes with it rather than being left
  // pointing into freed memory.
  const uintptr_t palette = reinterpret_cast<uintptr_t>(m_palette.data);
  const uintptr_t block = reinterpret_cast<uintptr_t>(m_block);
  if (m_block != nullptr && palette >= block && palette < block + m_bytes + 64) m_palette.Free();
  std::free(m_block);
  m_block = nullptr;
  m_aligned = nullptr;
  m_bytes = 0;
  m_savedData = nullptr;
}

void CMemorySurface::Create(int32_t width_, int32_t height_, CPixelFormat format_, int32_t pitch_,
                            uint32_t levels_) {
  ReleaseBlock();
  Initialize(width_, height_, format_, pitch_, kOwnsMemory, levels_);
  Allocate();
}

void CMemorySurface::Allocate() {
  const size_t bytesPerPixel = format.GetBytesPerPixel();
  const size_t rowBytes = Magnitude(pitch) * bytesPerPixel;
  size_t level = rowBytes * Span(height);
  size_t total = 0;
  for (uint32_t i = 0; i < (levels ? levels : 1) && level > 0; ++i) {
    total += level;
    level /= 4;
  }
  m_block = static_cast<uint8_t*>(std::calloc(total + 63, 1));
  if (m_block == nullptr) {
    // Out of memory: the surface stays without pixels rather than pointing
    // into nothing; every software operation skips a null data pointer.
    data = nullptr;
    return;
  }
  m_bytes = total;
  m_aligned = m_block + ((64 - reinterpret_cast<uintptr_t>(m_block) % 64) % 64);
  data = m_aligned;
  if (pitch <= 0 && height > 0) data = m_aligned + rowBytes * size_t(height - 1);
  m_savedData = data;
  m_savedWidth = width;
  m_savedHeight = height;
}

void CMemorySurface::CreateWithPalette(int32_t width_, int32_t height_, CPixelFormat format_, int32_t paletteWidth,
                                       int32_t paletteHeight, CPixelFormat paletteFormat) {
  ReleaseBlock();
  Initialize(width_, height_, format_, 0, kOwnsMemory, 1);
  const size_t paletteBytes = Span(paletteWidth) * Span(paletteHeight) * paletteFormat.GetBytesPerPixel();
  const size_t pixelBytes = Magnitude(pitch) * Span(height) * format.GetBytesPerPixel();
  m_block = static_cast<uint8_t*>(std::calloc(paletteBytes + pixelBytes + 1, 1));
  if (m_block == nullptr) {
    data = nullptr;
    m_palette.Free();
    return;
  }
  m_aligned = m_block;
  m_bytes = paletteBytes + pixelBytes;
  m_palette.Attach(paletteWidth, paletteHeight, paletteFormat, m_block);
  data = m_block + paletteBytes;
  m_savedData = data;
  m_savedWidth = width;
  m_savedHeight = height;
}

void CMemorySurface::Free() {
  m_palette.Free();
  ReleaseBlock();
  Detach();
}

void CMemorySurface::VirtualLock(uint32_t level) {
  m_savedData = data;
  m_savedWidth = width;
  m_savedHeight = height;
  // A level past the chain would address memory after the block.
  if (levels <= 1 || level == 0 || level >= levels || m_aligned == nullptr) return;
  const size_t bytesPerPixel = format.GetBytesPerPixel();
  size_t size = Span(width) * Span(height) * bytesPerPixel;
  size_t offset = 0;
  for (uint32_t i = 0; i < level; ++i) {
    offset += size;
    size /= 4;
  }
  data = m_aligned + offset;
  width = level < 31 ? width >> level : 0;
  height = level < 31 ? height >> level : 0;
  pitch = width;
}

void CMemorySurface::VirtualUnlock() {
  if (levels <= 1) return;
  data = m_savedData;
  width = m_savedWidth;
  height = m_savedHeight;
  pitch = width;
}

#include "engine/render/d3d_textures.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/render/blit.h"
#include "engine/render/convert.h"
#include "engine/render/d3d_device.h"
#include "engine/render/dx_error.h"

namespace {

template <class T>
CObject* MakeDefault() {
  return new T();
}
template <class T>
CObject* MakeDefaultIgnoring(int32_t) {
  return new T();
}

uint64_t s_freePaletteSlots = ~uint64_t(0);

// Bytes per 4 x 4 block of a block-compressed format; 0 for any other.
uint32_t BlockBytes(CPixelFormat format) {
  if (!format.Has(PF_DXT)) return 0;
  return format.GetFourCC() == D3DFMT_DXT1 ? 8 : 16;
}

// The Direct3D usage a texture's flags ask for.
DWORD TextureUsage(uint32_t flags) {
  DWORD usage = 0;
  if (flags & CTexture::kDynamic) usage |= D3DUSAGE_DYNAMIC;
  if (flags & CTexture::kDepthStencil) usage |= D3DUSAGE_DEPTHSTENCIL;
  if (flags & CTexture::kRenderTarget) usage |= D3DUSAGE_RENDERTARGET;
  return usage;
}

}  // namespace

#define ORVEX_RENDER_TYPE_DEFINE_FACTORIES(Class, Parent)                                                \
  CObjectType* Class::s_type = nullptr;                                                                  \
  int32_t Class::s_registrations = 0;                                                                    \
  int32_t Class::RegisterType() {                                                                        \
    Parent::RegisterType();                                                                              \
    return RegisterObjectClass<Class>(s_registrations, s_type, Parent::s_type, #Class, MakeDefault<Class>, \
                                      MakeDefaultIgnoring<Class>);                                       \
  }

ORVEX_RENDER_TYPE_DEFINE_FACTORIES(CDirect3DPalette, CPalette)
ORVEX_RENDER_TYPE_DEFINE_FACTORIES(CDirect3D2DTexture, C2DTexture)
ORVEX_RENDER_TYPE_DEFINE_FACTORIES(CDirect3D3DTexture, C3DTexture)
ORVEX_RENDER_TYPE_DEFINE_FACTORIES(CDirect3DCubeTexture, CCubeTexture)

// ---- Palette ------------------------------------------------------------------

CDirect3DPalette::CDirect3DPalette() : CPalette(0, CPixelFormat()) {}

CDirect3DPalette::CDirect3DPalette(uint32_t entryCount, CPixelFormat format, CDirect3DDevice* device)
    : CPalette(entryCount, format), m_device(device) {
  if (s_freePaletteSlots != 0) {
    m_slot = std::countr_zero(s_freePaletteSlots);
    s_freePaletteSlots &= ~(uint64_t(1) << m_slot);
  }
}

CDirect3DPalette::~CDirect3DPalette() { CDirect3DPalette::Release(); }

void CDirect3DPalette::Release() {
  if (m_slot >= 0 && m_slot < kSlots) s_freePaletteSlots |= uint64_t(1) << m_slot;
  m_slot = -1;
}

uint64_t CDirect3DPalette::FreeSlotMask() { return s_freePaletteSlots; }

void CDirect3DPalette::SetEntries(Halvane::CSurface& surface) {
  surface.flags |= Halvane::CSurface::kLockWrite;
  surface.VirtualLock(0);
  // The device reads a full table of 256 entries: a smaller surface is
  // copied into a zeroed table rather than read past its end.
  PALETTEENTRY entries[256] = {};
  const uint32_t rowBytes = uint32_t(std::max(surface.width, 0)) * surface.BytesPerPixel();
  size_t copied = 0;
  for (int32_t y = 0; surface.data && y < surface.height && copied < sizeof(entries); ++y) {
    size_t n = std::min<size_t>(rowBytes, sizeof(entries) - copied);
    std::memcpy(reinterpret_cast<uint8_t*>(entries) + copied, surface.Row(y), n);
    copied += n;
  }
  IDirect3DDevice9* device = m_device ? m_device->GetD3DDevice() : nullptr;
  if (device && m_slot >= 0) device->SetPaletteEntries(UINT(m_slot), entries);
  surface.flags &= ~Halvane::CSurface::kLockStateMask;
  surface.VirtualUnlock();
}

// ---- 2D texture ---------------------------------------------------------------

CDirect3D2DTexture::CDirect3D2DTexture() : C2DTexture(0, 0, CPixelFormat(), 0, 0) {}

CDirect3D2DTexture::CDirect3D2DTexture(uint32_t width, uint32_t height, CPixelFormat format, uint32_t levels,
                                       uint32_t flags, CDirect3DPalette* palette, CDirect3DDevice* device)
    : C2DTexture(width, height, format, levels, flags), m_device(device) {
  Create();
  m_palette = AddReference(palette);
  if (InDeviceMemory() && m_device) m_device->AddTexture(this);
}

CDirect3D2DTexture::~CDirect3D2DTexture() {
  if (InDeviceMemory() && m_device) m_device->RemoveTexture(this);
  CDirect3D2DTexture::Release();
  ReleaseReference(m_palette);
}

void CDirect3D2DTexture::Create() {
  if (m_texture) return;
  IDirect3DDevice9* device = m_device ? m_device->GetD3DDevice() : nullptr;
  if (!device) return;
  const DWORD usage = TextureUsage(m_flags);
  D3DPOOL pool = InDeviceMemory() ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
  HRESULT hr = device->CreateTexture(m_width, m_height, m_levels, usage, D3DFormatFromPixelFormat(m_format), pool,
                                     &m_texture, nullptr);
  if (FAILED(hr)) {
    m_texture = nullptr;
    ThrowDirectXException("CDirect3D2DTexture::CDirect3D2DTexture", hr);
  }
}

void CDirect3D2DTexture::Release() {
  if (m_texture) m_texture->Release();
  m_texture = nullptr;
}

void CDirect3D2DTexture::Upload(uint32_t level, Halvane::CSurface& surface) {
  if (!m_texture || level >= 32) return;
  if (!m_format.Has(PF_COMPRESSED)) {
    WriteLevel(
        level, [](Halvane::CSurface& pixels, void* from) { ConvertSurface(pixels, *static_cast<Halvane::CSurface*>(from)); },
        &surface);
    return;
  }
  D3DLOCKED_RECT locked{};
  if (FAILED(m_texture->LockRect(level, &locked, nullptr, D3DLOCK_NO_DIRTY_UPDATE)) || !locked.pBits) return;
  const uint32_t width = std::max(m_width >> level, 1u);
  const uint32_t height = std::max(m_height >> level, 1u);
  // Compressed texels cannot be produced from other pixels here: a source
  // in the same block format is copied block row by block row, anything
  // else leaves the level as it was.
  const uint32_t block = BlockBytes(m_format);
  if (block != 0 && surface.format == m_format && locked.Pitch > 0) {
    Halvane::CSurfaceLock lock(surface, Halvane::CSurface::kLockRead);
    if (surface.data) {
      const uint32_t sourceRow = ((uint32_t(std::max(surface.width, 0)) + 3) / 4) * block;
      const uint32_t rowBytes = std::min(sourceRow, ((width + 3) / 4) * block);
      const uint32_t rows = std::min((uint32_t(std::max(surface.height, 0)) + 3) / 4, (height + 3) / 4);
      for (uint32_t r = 0; r < rows; ++r)
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(r) * uint32_t(locked.Pitch),
                    surface.data + size_t(r) * sourceRow, std::min<uint32_t>(rowBytes, uint32_t(locked.Pitch)));
    }
  }
  m_texture->UnlockRect(level);
}

bool CDirect3D2DTexture::WriteLevel(uint32_t level, void (*write)(Halvane::CSurface& pixels, void* context),
                                    void* context) {
  if (!m_texture || level >= 32 || m_format.Has(PF_COMPRESSED) || m_format.GetBytesPerPixel() == 0) return false;
  D3DLOCKED_RECT locked{};
  if (FAILED(m_texture->LockRect(level, &locked, nullptr, D3DLOCK_NO_DIRTY_UPDATE)) || !locked.pBits) return false;
  CBufferSurface view(int32_t(std::max(m_width >> level, 1u)), int32_t(std::max(m_height >> level, 1u)), m_format,
                      static_cast<uint8_t*>(locked.pBits));
  view.pitch = locked.Pitch / int32_t(m_format.GetBytesPerPixel());
  view.levels = 1;
  write(view, context);
  m_texture->UnlockRect(level);
  return true;
}

// ---- Volume texture -----------------------------------------------------------

CDirect3D3DTexture::CDirect3D3DTexture() : C3DTexture(0, 0, 0, CPixelFormat(), 0, 0) {}

CDirect3D3DTexture::CDirect3D3DTexture(uint32_t width, uint32_t height, uint32_t depth, CPixelFormat format,
                                       uint32_t levels, uint32_t flags, CDirect3DPalette* palette,
                                       CDirect3DDevice* device)
    : C3DTexture(width, height, depth, format, levels, flags), m_device(device) {
  Create();
  m_palette = AddReference(palette);
  if (InDeviceMemory() && m_device) m_device->AddTexture(this);
}

CDirect3D3DTexture::~CDirect3D3DTexture() {
  if (InDeviceMemory() && m_device) m_device->RemoveTexture(this);
  CDirect3D3DTexture::Release();
  ReleaseReference(m_palette);
}

void CDirect3D3DTexture::Create() {
  if (m_texture) return;
  IDirect3DDevice9* device = m_device ? m_device->GetD3DDevice() : nullptr;
  if (!device) return;
  const DWORD usage = TextureUsage(m_flags);
  HRESULT hr = device->CreateVolumeTexture(m_width, m_height, m_depth, m_levels, usage,
                                           D3DFormatFromPixelFormat(m_format),
                                           InDeviceMemory() ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED, &m_texture, nullptr);
  if (FAILED(hr)) {
    m_texture = nullptr;
    ThrowDirectXException("CDirect3D3DTexture::CDirect3D3DTexture", hr);
  }
}

void CDirect3D3DTexture::Release() {
  if (m_texture) m_texture->Release();
  m_texture = nullptr;
}

// ---- Cube texture -------------------------------------------------------------

CDirect3DCubeTexture::CDirect3DCubeTexture() : CCubeTexture(0, CPixelFormat(), 0, 0) {}

CDirect3DCubeTexture::CDirect3DCubeTexture(uint32_t edge, CPixelFormat format, uint32_t levels, uint32_t flags,
                                           CDirect3DDevice* device)
    : CCubeTexture(edge, format, levels, flags), m_device(device) {
  Create();
  if (InDeviceMemory() && m_device) m_device->AddTexture(this);
}

CDirect3DCubeTexture::~CDirect3DCubeTexture() {
  if (InDeviceMemory() && m_device) m_device->RemoveTexture(this);
  CDirect3DCubeTexture::Release();
}

void CDirect3DCubeTexture::Create() {
  if (m_texture) return;
  IDirect3DDevice9* device = m_device ? m_device->GetD3DDevice() : nullptr;
  if (!device) return;
  const DWORD usage = TextureUsage(m_flags);
  HRESULT hr = device->CreateCubeTexture(m_edge, m_levels, usage, D3DFormatFromPixelFormat(m_format),
                                         InDeviceMemory() ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED, &m_texture, nullptr);
  if (FAILED(hr)) {
    m_texture = nullptr;
    ThrowDirectXException("CDirect3DCubeTexture::CDirect3DCubeTexture", hr);
  }
}

void CDirect3DCubeTexture::Release() {
  if (m_texture) m_texture->Release();
  m_texture = nullptr;
}

// ---- Device surface -----------------------------------------------------------

CDirect3DSurface::CDirect3DSurface(CDirect3DDevice* device) : m_device(device) {
  if (m_device) m_device->AddSurface(this);
}

CDirect3DSurface::CDirect3DSurface(IDirect3DSurface9* surface, CDirect3DDevice* device) : m_device(device) {
  if (m_device) m_device->AddSurface(this);
  Attach(surface);
}

CDirect3DSurface::CDirect3DSurface(int32_t width, int32_t height, CPixelFormat format, bool systemMemory,
                                   CDirect3DDevice* device)
    : m_device(device) {
  Initialize(width, height, format, systemMemory);
  if (m_device) m_device->AddSurface(this);
}

CDirect3DSurface::~CDirect3DSurface() {
  if (m_device) m_device->RemoveSurface(this);
  CDirect3DSurface::Release();
}

void CDirect3DSurface::Release() {
  if (m_surface) m_surface->Release();
  m_surface = nullptr;
  data = nullptr;
}

void CDirect3DSurface::Initialize(int32_t width_, int32_t height_, CPixelFormat format_, bool systemMemory) {
  m_pool = systemMemory ? D3DPOOL_SYSTEMMEM : D3DPOOL_DEFAULT;
  IDirect3DDevice9* device = m_device ? m_device->GetD3DDevice() : nullptr;
  if (!device) ThrowDirectXException("CDirect3DSurface::Initialize", D3DERR_INVALIDCALL);
  IDirect3DSurface9* created = nullptr;
  const D3DFORMAT d3dFormat = D3DFormatFromPixelFormat(format_);
  HRESULT hr = format_.Has(PF_DEPTH)
                   ? device->CreateDepthStencilSurface(UINT(width_), UINT(height_), d3dFormat, D3DMULTISAMPLE_NONE, 0,
                                                       FALSE, &created, nullptr)
                   : device->CreateOffscreenPlainSurface(UINT(width_), UINT(height_), d3dFormat, m_pool, &created,
                                                         nullptr);
  if (FAILED(hr)) ThrowDirectXException("CDirect3DSurface::Initialize", hr);
  m_createdHere = 1;
  Attach(created);
}

void CDirect3DSurface::Attach(IDirect3DSurface9* surface) {
  if (m_surface) m_surface->Release();
  m_surface = surface;
  D3DSURFACE_DESC desc{};
  if (m_surface && SUCCEEDED(m_surface->GetDesc(&desc)))
    CSurface::Initialize(int32_t(desc.Width), int32_t(desc.Height), PixelFormatFromD3DFormat(desc.Format), 0,
                         nullptr, flags, 1);
}

void CDirect3DSurface::Restore() {
  if (m_createdHere == 1) Initialize(width, height, format, m_pool == D3DPOOL_SYSTEMMEM);
}

void CDirect3DSurface::VirtualLock(uint32_t) { LockViewport(nullptr); }
void CDirect3DSurface::VirtualUnlock() { UnlockViewport(); }

int32_t CDirect3DSurface::LockViewport(const CRectangle* rectangle) {
  if (!m_surface) ThrowDirectXException("CDirect3DSurface::LockViewport", D3DERR_INVALIDCALL);
  DWORD lockFlags = 0;
  if (!(flags & kViewportLock)) lockFlags |= D3DLOCK_DISCARD;
  if (!(flags & kLockWrite)) lockFlags |= D3DLOCK_READONLY;
  RECT rect{};
  if (rectangle) rect = RECT{rectangle->left, rectangle->top, rectangle->right + 1, rectangle->bottom + 1};
  D3DLOCKED_RECT locked{};
  HRESULT hr = m_surface->LockRect(&locked, rectangle ? &rect : nullptr, lockFlags);
  if (FAILED(hr)) ThrowDirectXException("CDirect3DSurface::LockViewport", hr);
  data = static_cast<uint8_t*>(locked.pBits);
  const int32_t bytes = int32_t(BytesPerPixel());
  pitch = bytes != 0 ? locked.Pitch / bytes : locked.Pitch;
  return pitch;
}

void CDirect3DSurface::UnlockViewport() {
  if (!m_surface) ThrowDirectXException("CDirect3DSurface::UnlockViewport", D3DERR_INVALIDCALL);
  HRESULT hr = m_surface->UnlockRect();
  data = nullptr;
  if (FAILED(hr)) ThrowDirectXException("CDirect3DSurface::UnlockViewport", hr);
}

HDC CDirect3DSurface::GetDC() {
  flags |= kLockWrite;
  VirtualLock(0);
  flags &= ~kLockStateMask;
  VirtualUnlock();
  HDC dc = nullptr;
  HRESULT hr = m_surface ? m_surface->GetDC(&dc) : D3DERR_INVALIDCALL;
  if (FAILED(hr)) ThrowDirectXException("CDirect3DSurface::GetDC", hr);
  return dc;
}

void CDirect3DSurface::ReleaseDC(HDC dc) {
  if (!dc) return;
  HRESULT hr = m_surface ? m_surface->ReleaseDC(dc) : D3DERR_INVALIDCALL;
  if (FAILED(hr)) ThrowDirectXException("CDirect3DSurface::ReleaseDC", hr);
}

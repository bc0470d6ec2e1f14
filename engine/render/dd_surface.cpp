/*
 * CDirectDrawSurface presents either a one-level Direct3D 2D texture or a CDirect3DSurface as a
 * CSurface whose data and pitch are valid only between a lock and its unlock. Create makes an
 * owned backing through CDisplay's factories, and AttachSurface borrows one, so
 * ReleaseDeviceObjects deletes only what Create made. The lock calls go to the texture's LockRect
 * on a recorded level or pass through to the device surface and copy back its data and pitch. A
 * texture-backed GDI context keeps level 0 in m_gdiLevelSurface until ReleaseDC;
 * ReleaseDeviceObjects and SwapDeviceObjects drop that context first.
 */
#include "engine/render/dd_surface.h"

#include <utility>

#include "platform/d3d9/d3d9.h"

#include "engine/render/d3d_textures.h"
#include "engine/render/display.h"
#include "engine/render/dx_error.h"

namespace Halvane {

CDirectDrawSurface::~CDirectDrawSurface() { ReleaseDeviceObjects(); }

void CDirectDrawSurface::ReleaseDeviceObjects() {
  // A context still taken goes first: it holds the texture level.
  ReleaseGdiLevel();
  // A borrowed surface belongs to its owner, so nothing is deleted here.
  if (!m_ownsDeviceObjects) return;
  delete m_deviceSurface;
  m_deviceSurface = nullptr;
  delete m_texture;
  m_texture = nullptr;
}

// The GDI level and context are not exchanged, so each side drops its own first; otherwise one
// side would keep a context on a texture level that now belongs to the other surface.
void CDirectDrawSurface::SwapDeviceObjects(CDirectDrawSurface& other) {
  ReleaseGdiLevel();
  other.ReleaseGdiLevel();
  std::swap(flags, other.flags);
  std::swap(levels, other.levels);
  std::swap(width, other.width);
  std::swap(height, other.height);
  std::swap(pitch, other.pitch);
  std::swap(data, other.data);
  std::swap(format, other.format);
  std::swap(m_ownsDeviceObjects, other.m_ownsDeviceObjects);
  std::swap(m_deviceSurface, other.m_deviceSurface);
  std::swap(m_texture, other.m_texture);
  // The lock level goes with its texture, so a later unlock uses the level its own texture was
  // locked at.
  std::swap(m_lockedLevel, other.m_lockedLevel);
}

void CDirectDrawSurface::Create(int32_t width_, int32_t height_, CPixelFormat format_, uint32_t createFlags) {
  ReleaseDeviceObjects();
  m_ownsDeviceObjects = 1;
  if (createFlags & kCreateTexture) {
    // Dynamic wins over render target: flags 0x141 give kDynamic, 0x101 gives kRenderTarget, and
    // 0x1 alone gives a plain texture.
    const uint32_t textureFlags = (createFlags & kCreateDynamic)        ? uint32_t{CTexture::kDynamic}
                                  : (createFlags & kCreateRenderTarget) ? uint32_t{CTexture::kRenderTarget}
                                                                        : 0u;
    C2DTexture* texture =
        CDisplay::Create2DTexture(uint32_t(width_), uint32_t(height_), format_, 1, textureFlags, nullptr);
    // A factory result that is not a Direct3D 2D texture cannot be locked here, so it is deleted
    // and the surface stays 0 by 0.
    m_texture = dynamic_cast<CDirect3D2DTexture*>(texture);
    if (texture && !m_texture) delete texture;
    // Without a texture the surface stays empty, so that software filling
    // it has no rows to write into.
    if (m_texture)
      Initialize(width_, height_, format_, 0, 0, 1);
    else
      Initialize(0, 0, format_, 0, 0, 1);
    return;
  }
  // Ownership is still 1 here, so the device surface the factory returns is deleted by
  // ReleaseDeviceObjects; a null result leaves the surface 0 by 0.
  Attach(CDisplay::CreateSurface(width_, height_, format_, (createFlags & kCreateSystemMemory) != 0));
}

void CDirectDrawSurface::AttachSurface(CDirect3DSurface* surface) {
  // Whatever this surface made is destroyed first; what it attaches is
  // always borrowed, so that the device's own objects are never destroyed
  // with it, even by a surface that Create had made owning before.
  ReleaseDeviceObjects();
  m_ownsDeviceObjects = 0;
  Attach(surface);
}

// Ownership is left to the callers, which set it before this call.
void CDirectDrawSurface::Attach(CDirect3DSurface* surface) {
  m_deviceSurface = surface;
  m_texture = nullptr;
  if (surface)
    Initialize(surface->width, surface->height, surface->format, 0, 0, 1);
  else
    Initialize(0, 0, CPixelFormat(), 0, 0, 1);
}

namespace {
// A 1024-byte row of a 4-byte format gives a pitch of 256 pixels; a format reporting 0 bytes per
// pixel keeps the byte pitch, so there is no division by zero.
int32_t PitchInPixels(INT pitchBytes, CPixelFormat format) {
  const int32_t bytes = int32_t(format.GetBytesPerPixel());
  return bytes > 0 ? pitchBytes / bytes : pitchBytes;
}
}  // namespace

void CDirectDrawSurface::VirtualLock(uint32_t level) {
  if (m_texture) {
    IDirect3DTexture9* texture = m_texture->GetTexture();
    if (!texture) return;
    // The level is recorded so that VirtualUnlock releases the same level.
    m_lockedLevel = int32_t(level);
    D3DLOCKED_RECT locked{};
    const HRESULT result = texture->LockRect(level, &locked, nullptr, 0);
    if (FAILED(result)) ThrowDirectXException("CDirectDrawSurface::VirtualLock", result);
    data = static_cast<uint8_t*>(locked.pBits);
    pitch = PitchInPixels(locked.Pitch, format);
  } else if (m_deviceSurface) {
    // A device surface is always locked at its level 0, whatever level was asked for.
    m_deviceSurface->flags |= kLockWrite;
    m_deviceSurface->VirtualLock(0);
    data = m_deviceSurface->data;
    pitch = m_deviceSurface->pitch;
  }
}

void CDirectDrawSurface::VirtualUnlock() {
  if (m_texture) {
    IDirect3DTexture9* texture = m_texture->GetTexture();
    if (!texture) return;
    const HRESULT result = texture->UnlockRect(UINT(m_lockedLevel));
    if (FAILED(result)) ThrowDirectXException("CDirectDrawSurface::VirtualUnlock", result);
  } else if (m_deviceSurface) {
    // Only the kKeepMask bits survive, so the lock bits set in VirtualLock are cleared before the
    // unlock.
    m_deviceSurface->flags &= kKeepMask;
    m_deviceSurface->VirtualUnlock();
  }
}

void CDirectDrawSurface::LockViewport(const CRectangle* rectangle) {
  if (!m_texture && !m_deviceSurface) return;
  flags |= 0xB0000001u;
  if (m_texture) {
    IDirect3DTexture9* texture = m_texture->GetTexture();
    if (!texture) return;
    m_lockedLevel = 0;
    RECT area{};
    // The caller's rectangle is inclusive and RECT is not: left 0, top 0, right 9, bottom 9
    // becomes {0, 0, 10, 10}, a 10 by 10 area.
    if (rectangle) area = RECT{rectangle->left, rectangle->top, rectangle->right + 1, rectangle->bottom + 1};
    D3DLOCKED_RECT locked{};
    const HRESULT result = texture->LockRect(0, &locked, rectangle ? &area : nullptr, 0);
    if (FAILED(result)) ThrowDirectXException("CDirectDrawSurface::LockViewport", result);
    data = static_cast<uint8_t*>(locked.pBits);
    pitch = PitchInPixels(locked.Pitch, format);
  } else {
    m_deviceSurface->flags |= 0xB0000001u;
    m_deviceSurface->LockViewport(rectangle);
    data = m_deviceSurface->data;
    pitch = m_deviceSurface->pitch;
  }
}

void CDirectDrawSurface::UnlockViewport(const CRectangle*) {
  if (!m_texture && !m_deviceSurface) return;
  // The mask is the complement of the bits LockViewport set, so those bits go and every other bit
  // stays.
  flags &= 0x4FFFFFFEu;
  if (m_texture) {
    if (IDirect3DTexture9* texture = m_texture->GetTexture()) texture->UnlockRect(UINT(m_lockedLevel));
  } else {
    m_deviceSurface->UnlockViewport();
    m_deviceSurface->flags &= 0x4FFFFFFEu;
  }
}

HDC CDirectDrawSurface::GetDC() {
  if (m_deviceSurface) return m_deviceSurface->GetDC();
  if (!m_texture || !m_texture->GetTexture()) return nullptr;
  // Only one context is held at a time, so a context still taken is released before level 0 is
  // taken again.
  ReleaseGdiLevel();
  const HRESULT result = m_texture->GetTexture()->GetSurfaceLevel(0, &m_gdiLevelSurface);
  if (FAILED(result)) ThrowDirectXException("CDirectDrawSurface::GetDC", result);
  // ReleaseGdiLevel has just cleared m_gdiDC, so a failed GetDC returns null while the level stays
  // held until ReleaseDC.
  m_gdiLevelSurface->GetDC(&m_gdiDC);
  return m_gdiDC;
}

void CDirectDrawSurface::ReleaseGdiLevel() {
  if (!m_gdiLevelSurface) return;
  // The context comes from the level surface, so it is released before that surface's reference is
  // dropped.
  if (m_gdiDC) m_gdiLevelSurface->ReleaseDC(m_gdiDC);
  m_gdiDC = nullptr;
  m_gdiLevelSurface->Release();
  m_gdiLevelSurface = nullptr;
}

void CDirectDrawSurface::ReleaseDC(HDC dc) {
  if (m_deviceSurface) {
    m_deviceSurface->ReleaseDC(dc);
    return;
  }
  // A context that this surface did not hand out is ignored.
  if (!m_gdiLevelSurface || dc != m_gdiDC) return;
  ReleaseGdiLevel();
}

}  // namespace Halvane

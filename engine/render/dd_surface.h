// A surface whose pixels belong to a Direct3D object, a device 2D texture or
// a device surface object, and are addressable only while locked. The core
// keeps the device's render target and depth buffer in two of them that only
// borrow the device's objects; work surfaces, thumbnails and render targets
// are made with Create and own what backs them.
#pragma once

#include <cstdint>

#include "engine/render/color.h"
#include "engine/render/surface.h"
#include "platform/win32/win32.h"

// Kept out of this header's includes: the core holds these surfaces and also
// sees the sound layer, whose header repeats some Direct3D records.
class IDirect3DSurface9;
class CDirect3DSurface;
class CDirect3D2DTexture;

namespace Halvane {

class CDirectDrawSurface : public CSurface {
 public:
  // Creation flags of Create.
  enum : uint32_t {
    kCreateTexture = 0x1,        // backed by a one-level 2D texture, else by a device surface
    kCreateSystemMemory = 0x2,   // device surface in system memory
    kCreateDynamic = 0x40,       // dynamic texture
    kCreateRenderTarget = 0x100  // render-target texture (when not dynamic)
  };

  CDirectDrawSurface() = default;
  ~CDirectDrawSurface() override;
  CDirectDrawSurface(const CDirectDrawSurface&) = delete;
  CDirectDrawSurface& operator=(const CDirectDrawSurface&) = delete;

  // Makes an owned backing object through the display's factories. Device
  // failures raise CDirectXException from the factories.
  void Create(int32_t width, int32_t height, CPixelFormat format, uint32_t flags);
  // Borrows a device surface: the surface takes its size and format, the
  // object stays its owner's.
  void AttachSurface(CDirect3DSurface* surface);
  // Destroys the backing objects, only when this surface made them.
  void ReleaseDeviceObjects();
  // Exchanges the backing objects, size and format of two unlocked surfaces
  // (a texture handed on instead of made again).
  void SwapDeviceObjects(CDirectDrawSurface& other);

  void VirtualLock(uint32_t level) override;
  void VirtualUnlock() override;
  // Locks the whole surface or an inclusive rectangle of it.
  void LockViewport(const CRectangle* rectangle);
  void UnlockViewport(const CRectangle* rectangle);

  // A GDI context over the pixels; null for a surface without a backing.
  HDC GetDC();
  void ReleaseDC(HDC dc);

  bool OwnsDeviceObjects() const { return m_ownsDeviceObjects != 0; }
  CDirect3DSurface* GetDeviceSurface() const { return m_deviceSurface; }
  CDirect3D2DTexture* GetTexture() const { return m_texture; }
  int32_t GetLockedLevel() const { return m_lockedLevel; }

 private:
  void Attach(CDirect3DSurface* surface);

  uint8_t m_ownsDeviceObjects = 0;
  CDirect3DSurface* m_deviceSurface = nullptr;
  CDirect3D2DTexture* m_texture = nullptr;
  int32_t m_lockedLevel = 0;
  // The texture level and context between GetDC and ReleaseDC.
  IDirect3DSurface9* m_gdiLevelSurface = nullptr;
  HDC m_gdiDC = nullptr;
  void ReleaseGdiLevel();
};

}  // namespace Halvane

// A device-backed surface paired with a memory surface, built and destroyed
// together (members go in reverse order, so the memory surface goes first).
class CDualSurface {
 public:
  CDualSurface() = default;
  CDualSurface(const CDualSurface&) = delete;
  CDualSurface& operator=(const CDualSurface&) = delete;

  Halvane::CDirectDrawSurface& Device() { return m_device; }
  CMemorySurface& Memory() { return m_memory; }

 private:
  Halvane::CDirectDrawSurface m_device;
  CMemorySurface m_memory;
};

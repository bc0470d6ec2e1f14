#include "engine/render/surface_copy.h"

#include "engine/render/blit.h"
#include "engine/render/convert.h"
#include "engine/render/d3d_textures.h"
#include "engine/render/dx_error.h"

#include <exception>

using Halvane::CDirectDrawSurface;
using Halvane::CSurface;

namespace {

bool IsBacked(const CDirectDrawSurface& surface) { return surface.GetTexture() || surface.GetDeviceSurface(); }

IDirect3DSurface9* DeviceObject(const CDirectDrawSurface& surface) {
  CDirect3DSurface* deviceSurface = surface.GetDeviceSurface();
  return deviceSurface ? deviceSurface->GetSurface() : nullptr;
}

// The device that owns a device surface, with a reference the caller drops.
IDirect3DDevice9* OwningDevice(IDirect3DSurface9* surface) {
  IDirect3DDevice9* device = nullptr;
  if (!surface || FAILED(surface->GetDevice(&device))) return nullptr;
  return device;
}

// Unlocks a locked surface for the device's work and locks it again after,
// as the engine's convention has it: for writing, level 0.
class CDeviceWork {
 public:
  explicit CDeviceWork(CDirectDrawSurface& surface)
      : m_surface(surface), m_wasLocked(surface.IsLocked()), m_exceptions(std::uncaught_exceptions()) {
    if (!m_wasLocked) return;
    m_surface.flags &= CSurface::kKeepMask;
    m_surface.VirtualUnlock();
  }
  ~CDeviceWork() noexcept(false) {
    // While an exception unwinds, the surface stays unlocked as the failure
    // left it; a second failure here would end the program.
    if (!m_wasLocked || std::uncaught_exceptions() > m_exceptions) return;
    m_surface.flags |= CSurface::kLockWrite;
    m_surface.VirtualLock(0);
  }
  CDeviceWork(const CDeviceWork&) = delete;
  CDeviceWork& operator=(const CDeviceWork&) = delete;

 private:
  CDirectDrawSurface& m_surface;
  bool m_wasLocked;
  int m_exceptions;
};

RECT RectToD3D(const CRectangle& r) { return RECT{r.left, r.top, r.right + 1, r.bottom + 1}; }

bool DeviceCopyPossible(const CDirectDrawSurface& destination, const CDirectDrawSurface& source) {
  return destination.format == source.format && !destination.GetTexture() && !source.GetTexture() &&
         DeviceObject(destination) && DeviceObject(source);
}

}  // namespace

void BlitSurface(CDirectDrawSurface& destination, CDirectDrawSurface& source, uint32_t key) {
  // A surface with nothing behind it has no pixels to read or write.
  if (!IsBacked(destination) || !IsBacked(source)) return;
  if (!DeviceCopyPossible(destination, source)) {
    ConvertSurfaceColorKey(destination, source, key);
    return;
  }
  bool copied = false;
  {
    CDeviceWork destinationWork(destination);
    CDeviceWork sourceWork(source);
    if (IDirect3DDevice9* device = OwningDevice(DeviceObject(source))) {
      copied = SUCCEEDED(device->StretchRect(DeviceObject(source), nullptr, DeviceObject(destination), nullptr,
                                             D3DTEXF_POINT));
      device->Release();
    }
    if (!copied) CBlitParams(&destination, &source, 0).Blit();
  }
}

void BlitSurfaceRect(CDirectDrawSurface& destination, const CRectangle& destinationRect, CDirectDrawSurface& source,
                     const CRectangle& sourceRect, const uint32_t& keyColour) {
  if (!IsBacked(destination) || !IsBacked(source)) return;
  if (!DeviceCopyPossible(destination, source)) {
    ConvertSurfaceRect(destination, destinationRect, source, sourceRect, keyColour);
    return;
  }
  CDeviceWork destinationWork(destination);
  CDeviceWork sourceWork(source);
  bool copied = false;
  if (IDirect3DDevice9* device = OwningDevice(DeviceObject(source))) {
    const RECT from = RectToD3D(sourceRect);
    const RECT to = RectToD3D(destinationRect);
    copied = SUCCEEDED(device->StretchRect(DeviceObject(source), &from, DeviceObject(destination), &to,
                                           D3DTEXF_POINT));
    device->Release();
  }
  if (!copied) CBlitParams(&destination, destinationRect, &source, sourceRect, 0).Blit();
}

namespace {
bool SoftwareFill(const CDirectDrawSurface& surface) {
  if (surface.GetTexture()) return true;
  CDirect3DSurface* deviceSurface = surface.GetDeviceSurface();
  return deviceSurface && deviceSurface->GetPool() == D3DPOOL_SYSTEMMEM;
}

void DeviceFill(CDirectDrawSurface& surface, const RECT* area, uint32_t colour) {
  IDirect3DSurface9* object = DeviceObject(surface);
  if (!object) return;
  CDeviceWork work(surface);
  IDirect3DDevice9* device = OwningDevice(object);
  if (!device) return;
  const HRESULT result = device->ColorFill(object, area, colour);
  device->Release();
  if (FAILED(result)) ThrowDirectXException("Clear", result);
}
}  // namespace

void Clear(CDirectDrawSurface& surface, const uint32_t& colour) {
  if (!IsBacked(surface)) return;
  if (SoftwareFill(surface)) {
    FillSurface(surface, colour);
    return;
  }
  DeviceFill(surface, nullptr, colour);
}

void Clear(CDirectDrawSurface& surface, const CRectangle& rectangle, const uint32_t& colour) {
  if (!IsBacked(surface)) return;
  if (SoftwareFill(surface)) {
    FillSurfaceRect(surface, rectangle, colour);
    return;
  }
  const RECT area = RectToD3D(rectangle);
  DeviceFill(surface, &area, colour);
}

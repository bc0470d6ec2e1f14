// Textures, palettes and device surfaces on the Direct3D 9 device.
#pragma once

#include "engine/render/color.h"
#include "engine/render/resources.h"
#include "engine/render/surface.h"
#include "platform/d3d9/d3d9.h"

class CDirect3DDevice;

class CDirect3DPalette : public CPalette {
  ORVEX_RENDER_TYPE();

 public:
  static constexpr int kSlots = 64;

  // A default palette without a slot, as the type record's factories build.
  CDirect3DPalette();
  CDirect3DPalette(uint32_t entryCount, CPixelFormat format, CDirect3DDevice* device);
  ~CDirect3DPalette() override;

  void Release() override;
  void SetEntries(Halvane::CSurface& surface) override;

  int32_t GetSlot() const { return m_slot; }
  // The mask of free device palette slots, shared by every palette.
  static uint64_t FreeSlotMask();

 private:
  int32_t m_slot = -1;
  CDirect3DDevice* m_device = nullptr;
};

class CDirect3D2DTexture : public C2DTexture {
  ORVEX_RENDER_TYPE();

 public:
  CDirect3D2DTexture();
  CDirect3D2DTexture(uint32_t width, uint32_t height, CPixelFormat format, uint32_t levels, uint32_t flags,
                     CDirect3DPalette* palette, CDirect3DDevice* device);
  ~CDirect3D2DTexture() override;

  void Release() override;
  void Reserved(uint32_t, uint32_t, uint32_t) override {}
  void Upload(uint32_t level, Halvane::CSurface& surface) override;
  // Lets `write` fill a level of an uncompressed texture in place, through a
  // surface over its locked pixels, and uploads them; false, with `write`
  // not called, when the level cannot be written so.
  bool WriteLevel(uint32_t level, void (*write)(Halvane::CSurface& pixels, void* context), void* context);

  void Create();
  int32_t GetPaletteSlot() const { return m_palette ? m_palette->GetSlot() : -1; }
  IDirect3DTexture9* GetTexture() const { return m_texture; }
  bool InDeviceMemory() const { return (m_flags & (kDepthStencil | kRenderTarget | kDynamic)) != 0; }
  void DetachDevice() { m_device = nullptr; }

 private:
  IDirect3DTexture9* m_texture = nullptr;
  CDirect3DDevice* m_device = nullptr;
  CDirect3DPalette* m_palette = nullptr;
};

class CDirect3D3DTexture : public C3DTexture {
  ORVEX_RENDER_TYPE();

 public:
  CDirect3D3DTexture();
  CDirect3D3DTexture(uint32_t width, uint32_t height, uint32_t depth, CPixelFormat format, uint32_t levels,
                     uint32_t flags, CDirect3DPalette* palette, CDirect3DDevice* device);
  ~CDirect3D3DTexture() override;

  void Release() override;
  void Reserved(uint32_t, uint32_t, uint32_t, uint32_t) override {}
  void Reserved(uint32_t, uint32_t, uint32_t) override {}

  void Create();
  int32_t GetPaletteSlot() const { return m_palette ? m_palette->GetSlot() : -1; }
  IDirect3DVolumeTexture9* GetTexture() const { return m_texture; }
  bool InDeviceMemory() const { return (m_flags & (kDepthStencil | kRenderTarget)) != 0; }
  void DetachDevice() { m_device = nullptr; }

 private:
  IDirect3DVolumeTexture9* m_texture = nullptr;
  CDirect3DDevice* m_device = nullptr;
  CDirect3DPalette* m_palette = nullptr;
};

class CDirect3DCubeTexture : public CCubeTexture {
  ORVEX_RENDER_TYPE();

 public:
  CDirect3DCubeTexture();
  CDirect3DCubeTexture(uint32_t edge, CPixelFormat format, uint32_t levels, uint32_t flags,
                       CDirect3DDevice* device);
  ~CDirect3DCubeTexture() override;

  void Release() override;
  void Reserved(uint32_t, uint32_t, uint32_t) override {}

  void Create();
  IDirect3DCubeTexture9* GetTexture() const { return m_texture; }
  bool InDeviceMemory() const { return (m_flags & (kDepthStencil | kRenderTarget)) != 0; }
  void DetachDevice() { m_device = nullptr; }

 private:
  IDirect3DCubeTexture9* m_texture = nullptr;
  CDirect3DDevice* m_device = nullptr;
};

// A surface whose pixels live in a Direct3D surface.
class CDirect3DSurface : public Halvane::CSurface {
 public:
  explicit CDirect3DSurface(CDirect3DDevice* device);
  // Takes over the caller's reference to the device surface.
  CDirect3DSurface(IDirect3DSurface9* surface, CDirect3DDevice* device);
  CDirect3DSurface(int32_t width, int32_t height, CPixelFormat format, bool systemMemory, CDirect3DDevice* device);
  ~CDirect3DSurface() override;
  CDirect3DSurface(const CDirect3DSurface&) = delete;
  CDirect3DSurface& operator=(const CDirect3DSurface&) = delete;

  void VirtualLock(uint32_t level) override;
  void VirtualUnlock() override;
  virtual void Release();
  // Locks the whole surface, or an inclusive rectangle; the pitch in pixels.
  virtual int32_t LockViewport(const CRectangle* rectangle);
  virtual void UnlockViewport();

  void Initialize(int32_t width, int32_t height, CPixelFormat format, bool systemMemory);
  void Attach(IDirect3DSurface9* surface);
  void Restore();
  HDC GetDC();
  void ReleaseDC(HDC dc);

  IDirect3DSurface9* GetSurface() const { return m_surface; }
  bool CreatedHere() const { return m_createdHere != 0; }
  D3DPOOL GetPool() const { return m_pool; }
  void DetachDevice() { m_device = nullptr; }

 private:
  IDirect3DSurface9* m_surface = nullptr;
  CDirect3DDevice* m_device;
  uint8_t m_createdHere = 0;
  D3DPOOL m_pool = D3DPOOL_DEFAULT;
};

namespace {
[[maybe_unused]] const int32_t s_direct3DTextureTypeRegistration =
    (CDirect3DPalette::RegisterType(), CDirect3D2DTexture::RegisterType(), CDirect3D3DTexture::RegisterType(),
     CDirect3DCubeTexture::RegisterType());
}

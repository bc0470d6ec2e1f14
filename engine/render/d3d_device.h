// The one Direct3D 9 device of the program, the adapter enumeration, and the
// lists of render resources that live in device memory and must be released
// before a reset and created again after it.
#pragma once

#include <cstdint>
#include <list>
#include <utility>
#include <vector>

#include "engine/render/display_settings.h"
#include "platform/d3d9/d3d9.h"

class CTexture;
class CDirect3DStaticVertexBuffer;
class CDirect3DIndexBuffer;
class CDirect3DEffect;
class CDirect3DSurface;
struct CRenderTargetBinding;

class CDevice {
 public:
  virtual ~CDevice() = default;
  virtual void Present() = 0;
  virtual void Reset() = 0;
};

struct CDeviceInfo {
  std::vector<CDisplaySettings> modes;
  D3DDEVTYPE deviceType = D3DDEVTYPE_HAL;
  D3DCAPS9 caps{};
  const char* name = "";
};

struct CAdapterInfo {
  std::vector<CDeviceInfo> devices;
  UINT ordinal = 0;
  D3DADAPTER_IDENTIFIER9 identifier{};
  HMONITOR monitor = nullptr;
  D3DDISPLAYMODE desktopMode{};
  // The Direct3D object that enumerated the adapter and creates its devices;
  // not owned.
  IDirect3D9* direct3D = nullptr;
};

using CAdapterList = std::vector<CAdapterInfo>;

// Appends the adapters that a Direct3D object reports, with their HAL and REF
// device types and the windowed-capable modes of the four back-buffer formats.
void EnumerateAdapters(IDirect3D9* direct3D, CAdapterList& adapters);
// The module's adapter list, enumerated on the first call while it is empty.
std::pair<CAdapterList::iterator, CAdapterList::iterator> GetAdapters();
// Picks the first adapter and its first HAL device type. False (and nothing
// selected) when there is no such pair.
bool SelectDevice(const CDisplaySettings& settings);
CAdapterInfo* GetCurrentAdapter();
CDeviceInfo* GetCurrentDevice();

class CDirect3DDevice : public CDevice {
 public:
  static constexpr int kMaxRenderTargets = 8;

  CDirect3DDevice();
  ~CDirect3DDevice() override;
  CDirect3DDevice(const CDirect3DDevice&) = delete;
  CDirect3DDevice& operator=(const CDirect3DDevice&) = delete;

  // Creates the device on the first call and resets it on later ones.
  void Initialize(HWND window, const CAdapterInfo* adapter, const CDeviceInfo* device,
                  const CDisplaySettings& settings);
  void Present() override;
  void Reset() override;
  void OnLostDevice();
  void OnResetDevice();

  // The bound surface of a slot while it holds a device surface, else the
  // device's own one; null outside the slots.
  CDirect3DSurface* GetRenderTarget(int slot) const;
  // The bound depth-stencil surface while it holds a device surface, else
  // the automatic one.
  CDirect3DSurface* GetDepthStencil() const;
  // Binds textures' surfaces as the render targets and depth-stencil
  // surface; empty entries go back to the device's own surfaces.
  void SetRenderTargets(const CRenderTargetBinding& binding);

  IDirect3DDevice9* GetD3DDevice() const { return m_device; }
  const D3DPRESENT_PARAMETERS& GetPresentParameters() const { return m_presentParameters; }
  const D3DCAPS9& GetCaps() const { return m_caps; }
  const CDisplaySettings& GetSettings() const { return m_settings; }

  void AddTexture(CTexture* texture) { m_textures.push_back(texture); }
  void RemoveTexture(CTexture* texture) { m_textures.remove(texture); }
  void AddVertexBuffer(CDirect3DStaticVertexBuffer* buffer) { m_vertexBuffers.push_back(buffer); }
  void RemoveVertexBuffer(CDirect3DStaticVertexBuffer* buffer) { m_vertexBuffers.remove(buffer); }
  void AddIndexBuffer(CDirect3DIndexBuffer* buffer) { m_indexBuffers.push_back(buffer); }
  void RemoveIndexBuffer(CDirect3DIndexBuffer* buffer) { m_indexBuffers.remove(buffer); }
  void AddEffect(CDirect3DEffect* effect) { m_effects.push_back(effect); }
  void RemoveEffect(CDirect3DEffect* effect) { m_effects.remove(effect); }
  void AddSurface(CDirect3DSurface* surface) { m_surfaces.push_back(surface); }
  void RemoveSurface(CDirect3DSurface* surface) { m_surfaces.remove(surface); }

  const std::list<CTexture*>& GetTextures() const { return m_textures; }
  const std::list<CDirect3DStaticVertexBuffer*>& GetVertexBuffers() const { return m_vertexBuffers; }
  const std::list<CDirect3DIndexBuffer*>& GetIndexBuffers() const { return m_indexBuffers; }
  const std::list<CDirect3DEffect*>& GetEffects() const { return m_effects; }
  const std::list<CDirect3DSurface*>& GetSurfaces() const { return m_surfaces; }

  int32_t m_textureStageCount = 1;
  int32_t m_simultaneousTextureCount = 1;
  int32_t m_pixelShaderLevel = 0;
  int32_t m_vertexShaderLevel = 6;
  int32_t m_renderTargetCount = 1;
  uint8_t m_twoSidedStencil = 0;
  uint8_t m_dynamicTextures = 0;

 private:
  void ReadCaps();
  void ReadRenderTargets();
  void ReleaseDevice();

  CDisplaySettings m_settings;
  IDirect3DDevice9* m_device = nullptr;
  D3DPRESENT_PARAMETERS m_presentParameters{};
  std::list<CTexture*> m_textures;
  std::list<CDirect3DStaticVertexBuffer*> m_vertexBuffers;
  std::list<CDirect3DIndexBuffer*> m_indexBuffers;
  std::list<CDirect3DEffect*> m_effects;
  std::list<CDirect3DSurface*> m_surfaces;
  CDirect3DSurface* m_renderTargets[kMaxRenderTargets] = {};
  CDirect3DSurface* m_boundRenderTargets[kMaxRenderTargets] = {};
  CDirect3DSurface* m_depthStencil = nullptr;
  CDirect3DSurface* m_boundDepthStencil = nullptr;
  D3DCAPS9 m_caps{};
};

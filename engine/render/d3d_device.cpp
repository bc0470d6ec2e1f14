#include "engine/render/d3d_device.h"

#include "engine/render/d3d_buffers.h"
#include "engine/render/display.h"
#include "engine/render/d3d_shaders.h"
#include "engine/render/d3d_textures.h"
#include "engine/render/dx_error.h"

namespace {

CAdapterList s_adapters;
CAdapterInfo* s_currentAdapter = nullptr;
CDeviceInfo* s_currentDevice = nullptr;

// The Direct3D object that enumerated the adapters lives until exit.
struct Direct3DHolder {
  IDirect3D9* object = nullptr;
  ~Direct3DHolder() {
    if (object) object->Release();
  }
} s_direct3D;

// 1..5 for version 1.0 .. 1.4 above the given base; 0 for any other.
int32_t ShaderLevel(DWORD version, int32_t base) {
  const DWORD major = (version >> 8) & 0xFF, minor = version & 0xFF;
  if (major == 1 && minor <= 4) return base + int32_t(minor);
  return 0;
}

}  // namespace

void EnumerateAdapters(IDirect3D9* direct3D, CAdapterList& adapters) {
  if (!direct3D) return;
  static constexpr D3DFORMAT kFormats[] = {D3DFMT_A2R10G10B10, D3DFMT_A8R8G8B8, D3DFMT_A1R5G5B5, D3DFMT_R5G6B5};
  static constexpr struct {
    D3DDEVTYPE type;
    const char* name;
  } kTypes[] = {{D3DDEVTYPE_HAL, "HAL"}, {D3DDEVTYPE_REF, "REF"}};
  const UINT count = direct3D->GetAdapterCount();
  for (UINT ordinal = 0; ordinal < count; ++ordinal) {
    CAdapterInfo adapter;
    adapter.ordinal = ordinal;
    adapter.direct3D = direct3D;
    adapter.monitor = direct3D->GetAdapterMonitor(ordinal);
    direct3D->GetAdapterIdentifier(ordinal, 0, &adapter.identifier);
    direct3D->GetAdapterDisplayMode(ordinal, &adapter.desktopMode);
    for (const auto& type : kTypes) {
      CDeviceInfo device;
      device.deviceType = type.type;
      device.name = type.name;
      if (FAILED(direct3D->GetDeviceCaps(ordinal, type.type, &device.caps))) continue;
      for (D3DFORMAT format : kFormats) {
        const UINT modes = direct3D->GetAdapterModeCount(ordinal, format);
        for (UINT m = 0; m < modes; ++m) {
          D3DDISPLAYMODE mode{};
          if (FAILED(direct3D->EnumAdapterModes(ordinal, format, m, &mode))) continue;
          const int32_t id = PixelFormatFromD3DFormat(mode.Format);
          if (id == 0 || FAILED(direct3D->CheckDeviceType(ordinal, type.type, mode.Format, mode.Format, TRUE)))
            continue;
          CDisplaySettings settings(mode.Width, mode.Height, id, 0, 0);
          settings.refreshRate = mode.RefreshRate;
          device.modes.push_back(settings);
        }
      }
      adapter.devices.push_back(std::move(device));
    }
    adapters.push_back(std::move(adapter));
  }
}

std::pair<CAdapterList::iterator, CAdapterList::iterator> GetAdapters() {
  if (s_adapters.empty()) {
    if (!s_direct3D.object) s_direct3D.object = Direct3DCreate9(D3D_SDK_VERSION);
    EnumerateAdapters(s_direct3D.object, s_adapters);
  }
  return {s_adapters.begin(), s_adapters.end()};
}

bool SelectDevice(const CDisplaySettings&) {
  s_currentAdapter = nullptr;
  s_currentDevice = nullptr;
  auto [first, last] = GetAdapters();
  if (first == last) return false;
  for (CDeviceInfo& device : first->devices) {
    if (device.deviceType == D3DDEVTYPE_HAL) {
      s_currentAdapter = &*first;
      s_currentDevice = &device;
      return true;
    }
  }
  return false;
}

CAdapterInfo* GetCurrentAdapter() { return s_currentAdapter; }
CDeviceInfo* GetCurrentDevice() { return s_currentDevice; }

// ---- CDirect3DDevice ----------------------------------------------------------

CDirect3DDevice::CDirect3DDevice() = default;

CDirect3DDevice::~CDirect3DDevice() {
  ReleaseDevice();
  // Resources that outlive the device must not reach back into it.
  for (CTexture* texture : m_textures) {
    if (texture->GetType() == CDirect3D2DTexture::s_type)
      static_cast<CDirect3D2DTexture*>(texture)->DetachDevice();
    else if (texture->GetType() == CDirect3D3DTexture::s_type)
      static_cast<CDirect3D3DTexture*>(texture)->DetachDevice();
    else if (texture->GetType() == CDirect3DCubeTexture::s_type)
      static_cast<CDirect3DCubeTexture*>(texture)->DetachDevice();
  }
  for (auto* buffer : m_vertexBuffers) buffer->DetachDevice();
  for (auto* buffer : m_indexBuffers) buffer->DetachDevice();
  for (auto* effect : m_effects) effect->DetachDevice();
  for (auto* surface : m_surfaces) surface->DetachDevice();
  m_textures.clear();
  m_vertexBuffers.clear();
  m_indexBuffers.clear();
  m_effects.clear();
  m_surfaces.clear();
}

void CDirect3DDevice::Initialize(HWND window, const CAdapterInfo* adapter, const CDeviceInfo* device,
                                 const CDisplaySettings& settings) {
  D3DPRESENT_PARAMETERS& pp = m_presentParameters;
  pp = D3DPRESENT_PARAMETERS{};
  pp.hDeviceWindow = window;
  if (settings.flags & CDisplaySettings::kFullScreen) {
    pp.Windowed = FALSE;
    pp.BackBufferWidth = settings.width;
    pp.BackBufferHeight = settings.height;
    pp.BackBufferFormat = D3DFormatFromPixelFormat(settings.colorFormat);
    pp.FullScreen_RefreshRateInHz = settings.refreshRate;
  } else {
    pp.Windowed = TRUE;
    pp.BackBufferFormat = adapter ? adapter->desktopMode.Format : D3DFMT_UNKNOWN;
    pp.BackBufferWidth = 0;
    pp.BackBufferHeight = 0;
  }
  pp.MultiSampleType = D3DMULTISAMPLE_NONE;
  pp.BackBufferCount = settings.backBufferCount;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.EnableAutoDepthStencil = TRUE;
  pp.AutoDepthStencilFormat = D3DFormatFromPixelFormat(settings.depthStencilFormat);
  pp.PresentationInterval = settings.intervalMode == 1 ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;

  if (m_device) {
    HRESULT hr = m_device->Reset(&pp);
    if (FAILED(hr)) ThrowDirectXException("CDirect3DDevice::Initialize", hr);
  } else {
    // Without an adapter and a device type there is nothing to create on.
    if (!adapter || !device || !adapter->direct3D)
      ThrowDirectXException("CDirect3DDevice::Initialize", D3DERR_NOTAVAILABLE);
    const DWORD behaviour = (device->caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)
                                ? D3DCREATE_MIXED_VERTEXPROCESSING
                                : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    IDirect3DDevice9* created = nullptr;
    HRESULT hr =
        adapter->direct3D->CreateDevice(adapter->ordinal, device->deviceType, window, behaviour, &pp, &created);
    if (FAILED(hr)) {
      created = nullptr;
      hr = adapter->direct3D->CreateDevice(adapter->ordinal, device->deviceType, window, behaviour, &pp, &created);
    }
    if (FAILED(hr) || !created) ThrowDirectXException("CDirect3DDevice::Initialize", FAILED(hr) ? hr : E_FAIL);
    m_device = created;
  }
  m_settings = settings;
  ReadCaps();
  ReadRenderTargets();
}

void CDirect3DDevice::ReadCaps() {
  m_caps = D3DCAPS9{};
  m_device->GetDeviceCaps(&m_caps);
  m_textureStageCount = int32_t(m_caps.MaxTextureBlendStages);
  m_simultaneousTextureCount = int32_t(m_caps.MaxTextureBlendStages);
  // The surface tables hold eight slots.
  m_renderTargetCount = int32_t(m_caps.NumSimultaneousRTs > kMaxRenderTargets ? kMaxRenderTargets
                                                                              : m_caps.NumSimultaneousRTs);
  m_twoSidedStencil = (m_caps.StencilCaps & D3DSTENCILCAPS_TWOSIDED) ? 1 : 0;
  m_dynamicTextures = (m_caps.Caps2 & D3DCAPS2_DYNAMICTEXTURES) ? 1 : 0;
  if (int32_t level = ShaderLevel(m_caps.PixelShaderVersion, 1)) m_pixelShaderLevel = level;
  if (int32_t level = ShaderLevel(m_caps.VertexShaderVersion, 7)) m_vertexShaderLevel = level;
}

void CDirect3DDevice::ReadRenderTargets() {
  for (int slot = 0; slot < m_renderTargetCount; ++slot) {
    if (!m_renderTargets[slot]) m_renderTargets[slot] = new CDirect3DSurface(this);
    if (!m_boundRenderTargets[slot]) m_boundRenderTargets[slot] = new CDirect3DSurface(this);
  }
  if (!m_depthStencil) m_depthStencil = new CDirect3DSurface(this);
  if (!m_boundDepthStencil) m_boundDepthStencil = new CDirect3DSurface(this);
  if (!m_device) return;
  for (int slot = 0; slot < m_renderTargetCount; ++slot) {
    IDirect3DSurface9* surface = nullptr;
    if (FAILED(m_device->GetRenderTarget(DWORD(slot), &surface)) || !surface) {
      m_renderTargetCount = slot;
      break;
    }
    m_renderTargets[slot]->Attach(surface);
  }
  IDirect3DSurface9* depth = nullptr;
  if (SUCCEEDED(m_device->GetDepthStencilSurface(&depth)) && depth) m_depthStencil->Attach(depth);
}

void CDirect3DDevice::Present() {
  if (m_device) m_device->Present(nullptr, nullptr, nullptr, nullptr);
}

void CDirect3DDevice::Reset() {
  if (!m_device) return;
  HRESULT hr = m_device->Reset(&m_presentParameters);
  if (FAILED(hr)) ThrowDirectXException("CDirect3DDevice::Reset", hr);
}

CDirect3DSurface* CDirect3DDevice::GetRenderTarget(int slot) const {
  if (slot < 0 || slot >= kMaxRenderTargets) return nullptr;
  CDirect3DSurface* bound = m_boundRenderTargets[slot];
  if (bound && bound->GetSurface()) return bound;
  return m_renderTargets[slot];
}

CDirect3DSurface* CDirect3DDevice::GetDepthStencil() const {
  if (m_boundDepthStencil && m_boundDepthStencil->GetSurface()) return m_boundDepthStencil;
  return m_depthStencil;
}

void CDirect3DDevice::SetRenderTargets(const CRenderTargetBinding& binding) {
  if (!m_device) return;
  for (int slot = 0; slot < m_renderTargetCount && slot < kMaxRenderTargets; ++slot) {
    const CRenderTargetBinding::Entry& entry = binding.targets[slot];
    CDirect3DSurface* bound = m_boundRenderTargets[slot];
    if (!bound) continue;
    if (entry.texture) {
      IDirect3DSurface9* surface = nullptr;
      const CObjectType* type = entry.texture->GetType();
      if (type == CDirect3D2DTexture::s_type) {
        IDirect3DTexture9* texture = static_cast<CDirect3D2DTexture*>(entry.texture)->GetTexture();
        if (texture && FAILED(texture->GetSurfaceLevel(entry.level, &surface))) surface = nullptr;
      } else if (type == CDirect3DCubeTexture::s_type) {
        IDirect3DCubeTexture9* texture = static_cast<CDirect3DCubeTexture*>(entry.texture)->GetTexture();
        if (texture && entry.face < 6 &&
            FAILED(texture->GetCubeMapSurface(D3DCUBEMAP_FACES(entry.face), entry.level, &surface)))
          surface = nullptr;
      }
      bound->Attach(surface);
      m_device->SetRenderTarget(DWORD(slot), surface);
    } else {
      bound->Release();
      CDirect3DSurface* own = m_renderTargets[slot];
      m_device->SetRenderTarget(DWORD(slot), own ? own->GetSurface() : nullptr);
    }
  }
  if (!m_boundDepthStencil) return;
  if (!binding.depthStencil) {
    m_boundDepthStencil->Release();
    m_device->SetDepthStencilSurface(m_depthStencil ? m_depthStencil->GetSurface() : nullptr);
  } else if (binding.depthStencil->GetType() == CDirect3D2DTexture::s_type) {
    IDirect3DTexture9* texture = static_cast<CDirect3D2DTexture*>(binding.depthStencil)->GetTexture();
    IDirect3DSurface9* surface = nullptr;
    if (texture && FAILED(texture->GetSurfaceLevel(0, &surface))) surface = nullptr;
    m_boundDepthStencil->Attach(surface);
    m_device->SetDepthStencilSurface(surface);
  } else {
    m_boundDepthStencil->Release();
    m_device->SetDepthStencilSurface(nullptr);
  }
}

namespace {
// Calls the right routine of whichever Direct3D texture kind it is.
template <class Action>
void ForTextureKind(CTexture* texture, Action&& action) {
  const CObjectType* type = texture->GetType();
  if (type == CDirect3D2DTexture::s_type)
    action(static_cast<CDirect3D2DTexture*>(texture));
  else if (type == CDirect3D3DTexture::s_type)
    action(static_cast<CDirect3D3DTexture*>(texture));
  else if (type == CDirect3DCubeTexture::s_type)
    action(static_cast<CDirect3DCubeTexture*>(texture));
}
}  // namespace

void CDirect3DDevice::OnLostDevice() {
  for (CTexture* texture : m_textures) ForTextureKind(texture, [](auto* t) { t->Release(); });
  for (auto* buffer : m_indexBuffers) buffer->Release();
  for (auto* buffer : m_vertexBuffers) buffer->Release();
  for (auto* surface : m_surfaces) surface->Release();
  for (auto* effect : m_effects) effect->OnLostDevice();
}

void CDirect3DDevice::OnResetDevice() {
  for (CTexture* texture : m_textures) ForTextureKind(texture, [](auto* t) { t->Create(); });
  for (auto* buffer : m_indexBuffers) buffer->Reset();
  for (auto* buffer : m_vertexBuffers) buffer->Reset();
  for (auto* effect : m_effects) effect->OnResetDevice();
  ReadRenderTargets();
  for (auto* surface : m_surfaces) surface->Restore();
}

void CDirect3DDevice::ReleaseDevice() {
  if (m_device) {
    for (CTexture* texture : m_textures) ForTextureKind(texture, [](auto* t) { t->Release(); });
    for (auto* buffer : m_indexBuffers) buffer->Release();
    for (auto* buffer : m_vertexBuffers) buffer->Release();
    for (auto* surface : m_surfaces) surface->Release();
    for (auto* effect : m_effects) effect->Release();
    m_device->Release();
    m_device = nullptr;
  }
  for (CDirect3DSurface*& surface : m_renderTargets) {
    delete surface;
    surface = nullptr;
  }
  for (CDirect3DSurface*& surface : m_boundRenderTargets) {
    delete surface;
    surface = nullptr;
  }
  delete m_depthStencil;
  delete m_boundDepthStencil;
  m_depthStencil = m_boundDepthStencil = nullptr;
}

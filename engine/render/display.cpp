#include "engine/render/display.h"

#include <new>

#include "engine/base/dinput_window.h"
#include "engine/render/d3d_buffers.h"
#include "engine/render/d3d_device.h"
#include "engine/render/d3d_shaders.h"
#include "engine/render/d3d_textures.h"
#include "engine/render/dx_error.h"
#include "engine/render/immediate.h"
#include "engine/render/mesh_buffers.h"
#include "engine/render/render_state.h"
#include "engine/render/texture_stage.h"

namespace {

constexpr const char* kWindowTitle = "Q4 - D3D";

// The display's device as the window sees it: presentation on paint,
// creation or reset for the window, and the loss and restore steps around
// deactivation. The window only knows the part of the settings it needs;
// the full record waits here for the window's call.
class CDisplayWindowDevice : public IDirect3DWindowDevice {
 public:
  void PresentFrame() override { m_device.Present(); }
  bool HasDevice() const override { return m_device.GetD3DDevice() != nullptr; }
  void Initialize(HWND window, const CWindowSettings&) override {
    m_device.Initialize(window, GetCurrentAdapter(), GetCurrentDevice(), m_settings);
  }
  HRESULT TestCooperativeLevel() override {
    IDirect3DDevice9* device = m_device.GetD3DDevice();
    return device ? device->TestCooperativeLevel() : D3D_OK;
  }
  void Reset() override { m_device.Reset(); }
  void OnResetDevice() override {
    m_device.OnResetDevice();
    // A reset device is back on its own defaults: send every kind again.
    ForgetAppliedRenderState();
  }
  void OnLostDevice() override { m_device.OnLostDevice(); }

  CDirect3DDevice m_device;
  CDisplaySettings m_settings;
};

// The window is declared first so that the device (and its rendering
// context) goes before the window it draws into.
struct CDisplayObjects {
  CDisplayObjects() : window(&device) {}
  CDirect3DWindow window;
  CDisplayWindowDevice device;
};

CDisplayObjects* g_objects = nullptr;
CDisplaySettings g_settings;
CVertexBuffer* g_immediateBuffer = nullptr;

CDisplayObjects& Objects() {
  if (!g_objects) g_objects = new CDisplayObjects;
  return *g_objects;
}

CDirect3DDevice* Device() { return g_objects ? &g_objects->device.m_device : nullptr; }

IDirect3DDevice9* D3D() {
  CDirect3DDevice* device = Device();
  return device ? device->GetD3DDevice() : nullptr;
}

CWindowSettings WindowSettings(const CDisplaySettings& settings) {
  CWindowSettings window;
  window.flags = settings.flags;
  window.width = int32_t(settings.width);
  window.height = int32_t(settings.height);
  return window;
}

// Opens (or re-opens) the window with the settings; the window creates or
// resets the device.
void OpenWindow(const CDisplaySettings& settings) {
  CDisplayObjects& objects = Objects();
  SelectDevice(settings);
  objects.device.m_settings = settings;
  objects.window.Create(WindowSettings(settings), kWindowTitle);
}

// The level-0 surface of a Direct3D 2D texture; a failure raises with the
// context.
IDirect3DSurface9* LevelZero(C2DTexture* texture, const char* context) {
  IDirect3DTexture9* d3dTexture = nullptr;
  if (texture && texture->GetType() == CDirect3D2DTexture::s_type)
    d3dTexture = static_cast<CDirect3D2DTexture*>(texture)->GetTexture();
  if (!d3dTexture) ThrowDirectXException(context, D3DERR_INVALIDCALL);
  IDirect3DSurface9* surface = nullptr;
  HRESULT hr = d3dTexture->GetSurfaceLevel(0, &surface);
  if (FAILED(hr) || !surface) ThrowDirectXException(context, FAILED(hr) ? hr : D3DERR_INVALIDCALL);
  return surface;
}

void ReleaseSurface(IDirect3DSurface9* surface) {
  if (surface) surface->Release();
}

}  // namespace

namespace CDisplay {

void Create(const CDisplaySettings& settings) {
  for (int32_t stage = 0; stage < kTextureStageCount; ++stage) SetTexCoordIndex(stage, stage);
  OpenWindow(settings);
  SetRenderStateDevice(Device());
  InstallMeshBufferBuilder();
  g_settings = settings;
  ReleaseImmediateVertexBuffer();
  g_immediateBuffer = AddReference(
      CreateVertexBuffer(32, CVertexFormat(CVertexFormat::kVertex | CVertexFormat::kNormal | CVertexFormat::kDiffuse, 2),
                         CVertexBuffer::kDynamic));
  SetDefaultImmediateVertexBuffer(g_immediateBuffer);
  SetViewport(CRectangle(0, int32_t(settings.height) - 1, int32_t(settings.width) - 1, 0));
  ClearViewport(3, CColor32(0), 1.0f, 0);
}

void ChangeSettings(const CDisplaySettings& settings) {
  CDirect3DDevice* device = &Objects().device.m_device;
  device->OnLostDevice();
  // Copy first: the argument may be the current record itself.
  const CDisplaySettings wanted = settings;
  OpenWindow(wanted);
  // A windowed back buffer takes the window's client area at the reset,
  // which the window only gets afterwards: reset once more when the sizes
  // differ, so the back buffer has the size the settings ask for.
  if (!(wanted.flags & CDisplaySettings::kFullScreen) && device->GetD3DDevice()) {
    const D3DPRESENT_PARAMETERS& pp = device->GetPresentParameters();
    if (pp.BackBufferWidth != wanted.width || pp.BackBufferHeight != wanted.height) {
      device->OnLostDevice();  // nothing may hold a device surface across a reset
      device->Initialize(Objects().window.GetHandle(), GetCurrentAdapter(), GetCurrentDevice(), wanted);
    }
  }
  SetRenderStateDevice(device);
  g_settings = wanted;
  device->OnResetDevice();
  // The reset device is back on its own defaults: send every kind again.
  ForgetAppliedRenderState();
}

const CDisplaySettings* GetSettings() { return &g_settings; }

bool IsActive() { return g_objects && g_objects->window.IsActive(); }

HWND GetWindowHandle() { return g_objects ? g_objects->window.GetHandle() : nullptr; }

void Present() {
  if (CDirect3DDevice* device = Device()) device->Present();
}

HRESULT BeginScene() {
  IDirect3DDevice9* d = D3D();
  return d ? d->BeginScene() : D3DERR_INVALIDCALL;
}

HRESULT EndScene() {
  IDirect3DDevice9* d = D3D();
  return d ? d->EndScene() : D3DERR_INVALIDCALL;
}

uint32_t GetProjectionFlags() { return 8; }

CPixelFormat GetSupportedFormat(CPixelFormat format) {
  static const struct Fallback {
    const char* from;
    const char* to;
  } kFallbacks[] = {
      {"p1", "p8"},           {"p2", "p8"},           {"p4", "p8"},           {"p16", "a8r8g8b8"},
      {"a8p8", "a8r8g8b8"},   {"r3g3b2", "r5g6b5"},   {"b3g3r2", "r5g6b5"},   {"b5g6r5", "r5g6b5"},
      {"x1b5g5r5", "x1r5g5b5"}, {"r4g4b4", "a4r4g4b4"}, {"r4g4b4a4", "a4r4g4b4"}, {"r3g3b2a8", "a4r4g4b4"},
      {"b3g3r2a8", "a4r4g4b4"}, {"a8r3g3b2", "a4r4g4b4"}, {"a8b3g3r2", "a4r4g4b4"}, {"a1b5g5r5", "a1r5g5b5"},
      {"r5g5b5a1", "a1r5g5b5"}, {"r8g8b8", "x8r8g8b8"}, {"b8g8r8", "x8r8g8b8"}, {"x8b8g8r8", "x8r8g8b8"},
      {"r8g8b8x8", "x8r8g8b8"}, {"b8g8r8x8", "x8r8g8b8"}, {"a8b8g8r8", "a8r8g8b8"}, {"r8g8b8a8", "a8r8g8b8"},
      {"b8g8r8a8", "a8r8g8b8"}, {"d24", "d24x8"},       {"x8d24", "d24x8"},     {"z24", "z24x8"},
      {"x8z24", "z24x8"},       {"jpeg8", "l8"},         {"jpeg24", "a8r8g8b8"},
  };
  static const auto table = [] {
    struct Table {
      int32_t to[kPixelFormatCount];
    } t{};
    for (int32_t id = 0; id < kPixelFormatCount; ++id) t.to[id] = id;
    for (const Fallback& f : kFallbacks) t.to[CPixelFormat(f.from).GetId()] = CPixelFormat(f.to).GetId();
    return t;
  }();
  const int32_t id = format.GetId();
  return id >= 0 && id < kPixelFormatCount ? CPixelFormat(table.to[id]) : format;
}

UINT GetAvailableTextureMemory() {
  IDirect3DDevice9* d = D3D();
  return d ? d->GetAvailableTextureMem() : 0;
}

void ReleaseImmediateVertexBuffer() {
  if (!g_immediateBuffer) return;
  CVertexBuffer* buffer = g_immediateBuffer;
  g_immediateBuffer = nullptr;
  SetDefaultImmediateVertexBuffer(nullptr);
  if (GetImmediateVertexBuffer() == buffer) SetImmediateVertexBuffer(nullptr);
  // The geometry kind must not keep drawing from a buffer that is gone.
  GetRenderStateStacks().geometry.ForEachEntry([buffer](CGeometryState& g) {
    for (CVertexBuffer*& stream : g.streams)
      if (stream == buffer) stream = nullptr;
  });
  GetRenderStateStacks().geometry.ForgetApplied();
  ReleaseReference(buffer);
}

CDirect3DSurface* GetRenderTarget(int32_t slot) {
  CDirect3DDevice* device = Device();
  return device ? device->GetRenderTarget(slot) : nullptr;
}

CDirect3DSurface* GetDepthStencil() {
  CDirect3DDevice* device = Device();
  return device ? device->GetDepthStencil() : nullptr;
}

void SetRenderTargets(const CRenderTargetBinding& binding) {
  if (CDirect3DDevice* device = Device()) device->SetRenderTargets(binding);
}

void CopyFrameBuffer(C2DTexture* texture) {
  static const char* const kContext = "CDisplay::CopyFrameBuffer";
  IDirect3DDevice9* d = D3D();
  if (!d) ThrowDirectXException(kContext, D3DERR_INVALIDCALL);
  IDirect3DSurface9* backBuffer = nullptr;
  d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
  IDirect3DSurface9* level = nullptr;
  try {
    level = LevelZero(texture, kContext);
  } catch (...) {
    ReleaseSurface(backBuffer);
    throw;
  }
  HRESULT hr = d->StretchRect(backBuffer, nullptr, level, nullptr, D3DTEXF_POINT);
  if (FAILED(hr)) hr = d->StretchRect(backBuffer, nullptr, level, nullptr, D3DTEXF_NONE);
  ReleaseSurface(backBuffer);
  ReleaseSurface(level);
  if (FAILED(hr)) ThrowDirectXException(kContext, hr);
}

void CopyTexture(C2DTexture* source, C2DTexture* destination) {
  static const char* const kContext = "CDisplay::CopyTexture";
  IDirect3DDevice9* d = D3D();
  if (!d) ThrowDirectXException(kContext, D3DERR_INVALIDCALL);
  IDirect3DSurface9* from = LevelZero(source, kContext);
  IDirect3DSurface9* to = nullptr;
  try {
    to = LevelZero(destination, kContext);
  } catch (...) {
    ReleaseSurface(from);
    throw;
  }
  d->StretchRect(from, nullptr, to, nullptr, D3DTEXF_POINT);
  ReleaseSurface(from);
  ReleaseSurface(to);
}

void ClearViewport(uint32_t flags, const CColor32& color, float depth, uint32_t stencil) {
  ApplyViewport();
  IDirect3DDevice9* d = D3D();
  if (!d) return;
  DWORD clear = 0;
  if (flags & 0x9) clear |= D3DCLEAR_TARGET;
  if (flags & 0x2) clear |= D3DCLEAR_ZBUFFER;
  if (flags & 0x4) clear |= D3DCLEAR_STENCIL;
  d->Clear(0, nullptr, clear, color.value, depth, stencil);
}

static D3DGAMMARAMP MakeGammaRamp(float factor) {
  D3DGAMMARAMP ramp{};
  for (int i = 0; i < 256; ++i) {
    const double v = static_cast<double>(i) * static_cast<double>(factor) * 255.0;
    // A negative or not-a-number factor gives 0, never a wrapped entry.
    const WORD entry = !(v > 0.0) ? 0 : v >= 65535.0 ? 65535 : static_cast<WORD>(v);
    ramp.red[i] = ramp.green[i] = ramp.blue[i] = entry;
  }
  return ramp;
}

void SetGamma(float factor) {
  IDirect3DDevice9* d = D3D();
  if (!d) return;
  const D3DGAMMARAMP ramp = MakeGammaRamp(factor);
  // The ramp changes between two frames. A device that cannot say where its
  // raster is, or never reaches the blank, does not hold the change up for long.
  D3DRASTER_STATUS status{};
  for (int tries = 0; tries < 1000; ++tries) {
    if (FAILED(d->GetRasterStatus(0, &status)) || status.InVBlank) break;
    SwitchToThread();
  }
  d->SetGammaRamp(0, D3DSGR_CALIBRATE, &ramp);
}

// ---- Factories ----------------------------------------------------------------------
CIndexBuffer* CreateIndexBuffer(uint32_t indexCount, uint32_t flags) {
  return new (std::nothrow) CDirect3DIndexBuffer(indexCount, flags, Device());
}

CVertexBuffer* CreateVertexBuffer(uint32_t vertexCount, const CVertexFormat& format, uint32_t flags) {
  if (flags & CVertexBuffer::kDynamic)
    return new (std::nothrow) CDirect3DDynamicVertexBuffer(3, vertexCount, format, flags, Device());
  return new (std::nothrow) CDirect3DStaticVertexBuffer(vertexCount, format, flags, Device());
}

CPalette* CreatePalette(uint32_t entryCount, CPixelFormat format) {
  return new (std::nothrow) CDirect3DPalette(entryCount, format, Device());
}

CDirect3DSurface* CreateSurface(int32_t width, int32_t height, CPixelFormat format, bool systemMemory) {
  return new (std::nothrow) CDirect3DSurface(width, height, format, systemMemory, Device());
}

C2DTexture* Create2DTexture(uint32_t width, uint32_t height, CPixelFormat format, uint32_t levels, uint32_t flags,
                            CPalette* palette) {
  // Only a palette of this device can be made current for the texture.
  CDirect3DPalette* d3dPalette = nullptr;
  if (palette && palette->GetType() == CDirect3DPalette::s_type) d3dPalette = static_cast<CDirect3DPalette*>(palette);
  return new (std::nothrow) CDirect3D2DTexture(width, height, format, levels, flags, d3dPalette, Device());
}

C3DTexture* Create3DTexture(uint32_t width, uint32_t height, uint32_t depth, CPixelFormat format, uint32_t levels,
                            uint32_t flags) {
  return new (std::nothrow) CDirect3D3DTexture(width, height, depth, format, levels, flags, nullptr, Device());
}

CCubeTexture* CreateCubeTexture(uint32_t edge, CPixelFormat format, uint32_t levels, uint32_t flags) {
  return new (std::nothrow) CDirect3DCubeTexture(edge, format, levels, flags, Device());
}

CVertexShader* CreateVertexShader(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return new (std::nothrow) CDirect3DVertexShader(a, b, c, d, D3D());
}

CPixelShader* CreatePixelShader() { return new (std::nothrow) CDirect3DPixelShader(D3D()); }

CEffect* CreateEffect() { return new (std::nothrow) CDirect3DEffect(Device()); }

// ---- The display's objects ------------------------------------------------------------
CDirect3DWindow* GetWindow() { return g_objects ? &g_objects->window : nullptr; }
CDirect3DDevice* GetDevice() { return Device(); }
IDirect3DDevice9* GetD3DDevice() { return D3D(); }

void Destroy() {
  ReleaseImmediateVertexBuffer();
  if (GetRenderStateDevice() == Device()) SetRenderStateDevice(nullptr);
  delete g_objects;
  g_objects = nullptr;
  g_settings = CDisplaySettings();
}

}  // namespace CDisplay

// The Direct3D object: one adapter with a hardware device, the display modes
// SDL reports, and device creation on an SDL window.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/d3d9/internal.h"
#include "platform/win32/sdl_window.h"

namespace d3d9 {
namespace {

void DesktopSize(UINT* w, UINT* h) {
  SDL_DisplayMode mode;
  if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 &&
      mode.h > 0) {
    *w = UINT(mode.w);
    *h = UINT(mode.h);
  } else {
    *w = 1024;
    *h = 768;
  }
}

std::vector<D3DDISPLAYMODE> Modes(D3DFORMAT format) {
  std::vector<D3DDISPLAYMODE> modes;
  if (format != D3DFMT_R5G6B5 && format != D3DFMT_A8R8G8B8) return modes;
  UINT dw, dh;
  DesktopSize(&dw, &dh);
  const UINT sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 960}, {dw, dh}};
  for (auto& s : sizes) {
    bool dup = false;
    for (auto& m : modes) dup |= m.Width == s[0] && m.Height == s[1];
    if (!dup) modes.push_back({s[0], s[1], 60, format});
  }
  std::sort(modes.begin(), modes.end(), [](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
    return a.Width != b.Width ? a.Width < b.Width : a.Height < b.Height;
  });
  return modes;
}

bool DisplayFormat(D3DFORMAT f) {
  return f == D3DFMT_X8R8G8B8 || f == D3DFMT_A8R8G8B8 || f == D3DFMT_R5G6B5 ||
         f == D3DFMT_X1R5G5B5 || f == D3DFMT_A1R5G5B5;
}

class Direct3D final : public win32::CRefCounted<IDirect3D9> {
 public:
  UINT GetAdapterCount() override { return 1; }
  HRESULT GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* id) override {
    if (adapter != 0 || !id) return D3DERR_INVALIDCALL;
    std::memset(id, 0, sizeof *id);
    std::strcpy(id->Driver, "orvex-gl");
    std::strcpy(id->Description, "OpenGL 3.3 device");
    std::strcpy(id->DeviceName, "\\\\.\\DISPLAY1");
    return D3D_OK;
  }
  UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override {
    return adapter == 0 ? UINT(Modes(format).size()) : 0;
  }
  HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode,
                           D3DDISPLAYMODE* out) override {
    if (adapter != 0 || !out) return D3DERR_INVALIDCALL;
    auto modes = Modes(format);
    if (mode >= modes.size()) return D3DERR_INVALIDCALL;
    *out = modes[mode];
    return D3D_OK;
  }
  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
    if (adapter != 0 || !mode) return D3DERR_INVALIDCALL;
    DesktopSize(&mode->Width, &mode->Height);
    mode->RefreshRate = 60;
    mode->Format = D3DFMT_X8R8G8B8;
    return D3D_OK;
  }
  HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT display,
                          D3DFORMAT back_buffer, BOOL) override {
    if (adapter != 0 || type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    if (!DisplayFormat(display) || !DisplayFormat(back_buffer)) return D3DERR_NOTAVAILABLE;
    return D3D_OK;
  }
  HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override {
    if (!caps || adapter != 0) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    FillCaps(caps);
    return D3D_OK;
  }
  HMONITOR GetAdapterMonitor(UINT adapter) override {
    return adapter == 0 ? reinterpret_cast<HMONITOR>(uintptr_t(1)) : nullptr;
  }
  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND hwnd, DWORD behaviour,
                       D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** out) override {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (adapter != 0 || !params) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    HWND target = params->hDeviceWindow ? params->hDeviceWindow : hwnd;
    SDL_Window* window = win32::GetSdlWindow(target);
    if (!window) return D3DERR_INVALIDCALL;
    if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) return D3DERR_NOTAVAILABLE;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) return D3DERR_NOTAVAILABLE;
    auto* device = new Device(this, window, context, target, behaviour);
    HRESULT hr = device->Initialize(params);
    if (FAILED(hr)) {
      device->Release();
      return hr;
    }
    *out = device;
    return D3D_OK;
  }

  static void FillCaps(D3DCAPS9* caps) {
    std::memset(caps, 0, sizeof *caps);
    caps->DeviceType = D3DDEVTYPE_HAL;
    caps->Caps2 = D3DCAPS2_DYNAMICTEXTURES;
    caps->PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    caps->DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    caps->StencilCaps = 0xFF | D3DSTENCILCAPS_TWOSIDED;
    caps->MaxTextureWidth = caps->MaxTextureHeight = 8192;
    caps->MaxVolumeExtent = 1024;
    caps->MaxAnisotropy = 1;
    caps->MaxTextureBlendStages = 8;
    caps->MaxSimultaneousTextures = 8;
    caps->MaxActiveLights = 8;
    caps->MaxUserClipPlanes = 1;
    caps->MaxVertexBlendMatrices = 4;
    caps->MaxVertexBlendMatrixIndex = 255;
    caps->MaxPointSize = 64.0f;
    caps->MaxPrimitiveCount = 0xFFFFF;
    caps->MaxVertexIndex = 0xFFFFFF;
    caps->MaxStreams = 8;
    caps->MaxStreamStride = 255;
    caps->VertexShaderVersion = 0;
    caps->PixelShaderVersion = 0;
    caps->NumSimultaneousRTs = 1;
  }
};

}  // namespace

void FillDeviceCaps(D3DCAPS9* caps) { Direct3D::FillCaps(caps); }

}  // namespace d3d9

IDirect3D9* Direct3DCreate9(UINT sdk_version) {
  if (sdk_version != D3D_SDK_VERSION) return nullptr;
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
  return new d3d9::Direct3D();
}

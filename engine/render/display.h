// The engine's single display: the application window with its Direct3D 9
// device, the current display settings and the vertex buffer of immediate
// mode. Everything that draws goes through it; every render resource is
// created by one of its factories so that the device can track it. The
// operations are free functions over module state: there is no second
// display.
#pragma once

#include <cstdint>

#include "engine/render/color.h"
#include "engine/render/display_settings.h"
#include "engine/render/pixel_format.h"
#include "engine/render/resources.h"
#include "platform/d3d9/d3d9.h"

class CDirect3DDevice;
class CDirect3DSurface;
class CDirect3DWindow;
class CDirect3DPalette;

// The render targets to draw into: one entry per slot, then the
// depth-stencil texture (null: the automatic depth-stencil buffer).
struct CRenderTargetBinding {
  struct Entry {
    CTexture* texture = nullptr;  // a 2D or cube texture, or null: the back buffer
    uint32_t face = 0;            // cube face 0..5, positive x first
    uint32_t level = 0;           // mip level
  };
  Entry targets[8];
  CTexture* depthStencil = nullptr;
};

namespace CDisplay {

// Creates the window and the device with the settings, the immediate-mode
// vertex buffer and the viewport, and clears colour and depth.
void Create(const CDisplaySettings& settings);
// Changes the settings of the existing display: releases the device's
// resources, resets the device through the window and restores them.
void ChangeSettings(const CDisplaySettings& settings);
const CDisplaySettings* GetSettings();
bool IsActive();
HWND GetWindowHandle();
void Present();
HRESULT BeginScene();
HRESULT EndScene();
// The flag the core adds to the projection kinds for this renderer.
uint32_t GetProjectionFlags();
CPixelFormat GetSupportedFormat(CPixelFormat format);
UINT GetAvailableTextureMemory();
void ReleaseImmediateVertexBuffer();
CDirect3DSurface* GetRenderTarget(int32_t slot);
CDirect3DSurface* GetDepthStencil();
void SetRenderTargets(const CRenderTargetBinding& binding);
void CopyFrameBuffer(C2DTexture* texture);
void CopyTexture(C2DTexture* source, C2DTexture* destination);
// Clear flags: bit 0 or bit 3 the colour target, bit 1 the depth buffer,
// bit 2 the stencil buffer.
void ClearViewport(uint32_t flags, const CColor32& color, float depth, uint32_t stencil);
// Sets the gamma ramp of swap chain 0 from a factor, with calibration, once
// the device reports the vertical blank: entry i of the red, green and blue
// tables is i x factor x 255, truncated and kept within 0..65535. Nothing
// without a device.
void SetGamma(float factor);

// Factories: null when the allocation fails; a failed device call raises
// Halvane::CDirectXException.
CIndexBuffer* CreateIndexBuffer(uint32_t indexCount, uint32_t flags);
CVertexBuffer* CreateVertexBuffer(uint32_t vertexCount, const CVertexFormat& format, uint32_t flags);
CPalette* CreatePalette(uint32_t entryCount, CPixelFormat format);
CDirect3DSurface* CreateSurface(int32_t width, int32_t height, CPixelFormat format, bool systemMemory);
C2DTexture* Create2DTexture(uint32_t width, uint32_t height, CPixelFormat format, uint32_t levels, uint32_t flags,
                            CPalette* palette);
C3DTexture* Create3DTexture(uint32_t width, uint32_t height, uint32_t depth, CPixelFormat format, uint32_t levels,
                            uint32_t flags);
CCubeTexture* CreateCubeTexture(uint32_t edge, CPixelFormat format, uint32_t levels, uint32_t flags);
CVertexShader* CreateVertexShader(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
CPixelShader* CreatePixelShader();
CEffect* CreateEffect();

// The display's objects, for the modules built on it.
CDirect3DWindow* GetWindow();
CDirect3DDevice* GetDevice();
IDirect3DDevice9* GetD3DDevice();
// Destroys the window, the device and the immediate-mode buffer and returns
// the module to its state before Create (the end of the program, and tests).
void Destroy();

}  // namespace CDisplay

// Recording fakes of the Direct3D 9 interfaces, for exact call sequences.
#pragma once

#include <gmock/gmock.h>

#include "platform/d3d9/d3d9.h"

namespace render_test {

// Mocks the three IUnknown methods. The resource fakes use it through ORVEX_MOCK_RESOURCE, and the
// effect, device and Direct3D fakes use it directly. In a NiceMock, AddRef and Release return 0
// unless a test sets an answer, so no reference count is kept. The last MOCK_METHOD has no
// semicolon; each use site supplies it.
#define ORVEX_MOCK_UNKNOWN()                                               \
  MOCK_METHOD(HRESULT, QueryInterface, (REFIID, void**), (override));      \
  MOCK_METHOD(ULONG, AddRef, (), (override));                              \
  MOCK_METHOD(ULONG, Release, (), (override))
// A method no test sets a call or an answer on, in a fake that is only ever
// used as a NiceMock: it answers what a nice mock answers unasked (a zero
// value), without the mock machinery, whose code is most of what these fakes
// cost to compile. A fake that a test makes strict keeps every method mocked,
// so that an unexpected call still fails.
#define ORVEX_NICE_DEFAULT(result, name, params) \
  result name params override { return result(); }
// Builds on ORVEX_MOCK_UNKNOWN with the two methods common to the buffer, surface and texture
// interfaces. Like that macro, it ends without a semicolon for the caller to add.
#define ORVEX_MOCK_RESOURCE()                                                \
  ORVEX_MOCK_UNKNOWN();                                                      \
  MOCK_METHOD(HRESULT, GetDevice, (IDirect3DDevice9**), (override));         \
  MOCK_METHOD(D3DRESOURCETYPE, GetType, (), (override))

// Fake of the vertex-buffer interface. Every method is mocked, so it can be used as a NiceMock or
// a StrictMock, and a test can script what Lock hands back through its void** argument.
class MockVertexBuffer : public IDirect3DVertexBuffer9 {
 public:
  // The constructor and destructor are only declared here. Their defaulted definitions exist once,
  // made by ORVEX_D3D_MOCK_HOME in d3d_mocks.cpp. A new fake must declare both and be listed in
  // ORVEX_D3D_MOCKS, or any test that builds one will fail to link.
  MockVertexBuffer();
  ~MockVertexBuffer() override;
  // Adds the IUnknown and resource methods. The macro leaves off the final semicolon, so it is
  // written here.
  ORVEX_MOCK_RESOURCE();
  MOCK_METHOD(HRESULT, Lock, (UINT, UINT, void**, DWORD), (override));
  MOCK_METHOD(HRESULT, Unlock, (), (override));
  MOCK_METHOD(HRESULT, GetDesc, (D3DVERTEXBUFFER_DESC*), (override));
};

class MockIndexBuffer : public IDirect3DIndexBuffer9 {
 public:
  MockIndexBuffer();
  ~MockIndexBuffer() override;
  ORVEX_MOCK_RESOURCE();
  MOCK_METHOD(HRESULT, Lock, (UINT, UINT, void**, DWORD), (override));
  MOCK_METHOD(HRESULT, Unlock, (), (override));
  MOCK_METHOD(HRESULT, GetDesc, (D3DINDEXBUFFER_DESC*), (override));
};

class MockSurface : public IDirect3DSurface9 {
 public:
  MockSurface();
  ~MockSurface() override;
  ORVEX_MOCK_RESOURCE();
  MOCK_METHOD(HRESULT, GetDesc, (D3DSURFACE_DESC*), (override));
  MOCK_METHOD(HRESULT, LockRect, (D3DLOCKED_RECT*, const RECT*, DWORD), (override));
  MOCK_METHOD(HRESULT, UnlockRect, (), (override));
  MOCK_METHOD(HRESULT, GetDC, (HDC*), (override));
  MOCK_METHOD(HRESULT, ReleaseDC, (HDC), (override));
};

class MockTexture : public IDirect3DTexture9 {
 public:
  MockTexture();
  ~MockTexture() override;
  ORVEX_MOCK_RESOURCE();
  MOCK_METHOD(DWORD, GetLevelCount, (), (override));
  MOCK_METHOD(HRESULT, GetLevelDesc, (UINT, D3DSURFACE_DESC*), (override));
  MOCK_METHOD(HRESULT, GetSurfaceLevel, (UINT, IDirect3DSurface9**), (override));
  MOCK_METHOD(HRESULT, LockRect, (UINT, D3DLOCKED_RECT*, const RECT*, DWORD), (override));
  MOCK_METHOD(HRESULT, UnlockRect, (UINT), (override));
};

// Only GetLevelCount and the inherited IUnknown and resource methods are mocked. The three
// per-level methods are plain defaults that return HRESULT() (zero, S_OK) and write nothing
// through their out-pointers. Wrapped in a StrictMock, calls to them would still pass silently.
class MockVolumeTexture : public IDirect3DVolumeTexture9 {
 public:
  MockVolumeTexture();
  ~MockVolumeTexture() override;
  ORVEX_MOCK_RESOURCE();
  MOCK_METHOD(DWORD, GetLevelCount, (), (override));
  ORVEX_NICE_DEFAULT(HRESULT, GetLevelDesc, (UINT, D3DVOLUME_DESC*));
  ORVEX_NICE_DEFAULT(HRESULT, LockBox, (UINT, D3DLOCKED_BOX*, const D3DBOX*, DWORD));
  ORVEX_NICE_DEFAULT(HRESULT, UnlockBox, (UINT));
};

// Face locks are mocked, so a test can expect LockRect and UnlockRect for a given face and level.
// GetLevelDesc and GetCubeMapSurface return S_OK and leave their outputs unwritten.
class MockCubeTexture : public IDirect3DCubeTexture9 {
 public:
  MockCubeTexture();
  ~MockCubeTexture() override;
  ORVEX_MOCK_RESOURCE();
  MOCK_METHOD(DWORD, GetLevelCount, (), (override));
  ORVEX_NICE_DEFAULT(HRESULT, GetLevelDesc, (UINT, D3DSURFACE_DESC*));
  ORVEX_NICE_DEFAULT(HRESULT, GetCubeMapSurface, (D3DCUBEMAP_FACES, UINT, IDirect3DSurface9**));
  // The lock is keyed by face and level, where MockTexture's LockRect is keyed only by level.
  // Expectations must therefore match the D3DCUBEMAP_FACES argument too.
  MOCK_METHOD(HRESULT, LockRect, (D3DCUBEMAP_FACES, UINT, D3DLOCKED_RECT*, const RECT*, DWORD), (override));
  MOCK_METHOD(HRESULT, UnlockRect, (D3DCUBEMAP_FACES, UINT), (override));
};

// Every effect method is mocked, none defaulted. Tests can therefore make it strict and check the
// Begin, BeginPass, CommitChanges, EndPass, End order exactly.
class MockEffect : public ID3DXEffect {
 public:
  MockEffect();
  ~MockEffect() override;
  ORVEX_MOCK_UNKNOWN();
  MOCK_METHOD(HRESULT, GetParameterDesc, (D3DXHANDLE, D3DXPARAMETER_DESC*), (override));
  MOCK_METHOD(D3DXHANDLE, GetParameterByName, (D3DXHANDLE, const char*), (override));
  MOCK_METHOD(HRESULT, SetTechnique, (D3DXHANDLE), (override));
  MOCK_METHOD(HRESULT, FindNextValidTechnique, (D3DXHANDLE, D3DXHANDLE*), (override));
  MOCK_METHOD(HRESULT, Begin, (UINT*, DWORD), (override));
  MOCK_METHOD(HRESULT, BeginPass, (UINT), (override));
  MOCK_METHOD(HRESULT, CommitChanges, (), (override));
  MOCK_METHOD(HRESULT, EndPass, (), (override));
  MOCK_METHOD(HRESULT, End, (), (override));
  MOCK_METHOD(HRESULT, SetMatrix, (D3DXHANDLE, const D3DXMATRIX*), (override));
  MOCK_METHOD(HRESULT, SetMatrixPointerArray, (D3DXHANDLE, const D3DXMATRIX**, UINT), (override));
  MOCK_METHOD(HRESULT, SetVector, (D3DXHANDLE, const D3DXVECTOR4*), (override));
  MOCK_METHOD(HRESULT, SetFloat, (D3DXHANDLE, float), (override));
  MOCK_METHOD(HRESULT, SetInt, (D3DXHANDLE, INT), (override));
  MOCK_METHOD(HRESULT, SetBool, (D3DXHANDLE, BOOL), (override));
  MOCK_METHOD(HRESULT, SetTexture, (D3DXHANDLE, IDirect3DBaseTexture9*), (override));
  MOCK_METHOD(HRESULT, OnLostDevice, (), (override));
  MOCK_METHOD(HRESULT, OnResetDevice, (), (override));
};

// The device fake mixes both kinds. State setters, resource creation, draws and the getters that
// hand back objects (GetRenderTarget, GetDepthStencilSurface, GetTexture, GetFVF) are mocked so
// tests can expect or answer them. Most other getters, scene bracketing, clears and copies are
// defaulted, so they are never recorded.
class MockDevice : public IDirect3DDevice9 {
 public:
  MockDevice();
  ~MockDevice() override;
  ORVEX_MOCK_UNKNOWN();
  // These return HRESULT() or UINT(), which is zero: S_OK and no texture memory reported.
  ORVEX_NICE_DEFAULT(HRESULT, TestCooperativeLevel, ());
  ORVEX_NICE_DEFAULT(UINT, GetAvailableTextureMem, ());
  ORVEX_NICE_DEFAULT(HRESULT, GetDirect3D, (IDirect3D9**));
  MOCK_METHOD(HRESULT, GetDeviceCaps, (D3DCAPS9*), (override));
  MOCK_METHOD(HRESULT, Reset, (D3DPRESENT_PARAMETERS*), (override));
  MOCK_METHOD(HRESULT, Present, (const RECT*, const RECT*, HWND, const void*), (override));
  ORVEX_NICE_DEFAULT(HRESULT, GetBackBuffer, (UINT, UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface9**));
  ORVEX_NICE_DEFAULT(HRESULT, GetRasterStatus, (UINT, D3DRASTER_STATUS*));
  // With a void result the macro expands to "return void();", which is valid C++. The same macro
  // therefore covers methods that return nothing.
  ORVEX_NICE_DEFAULT(void, SetGammaRamp, (UINT, DWORD, const D3DGAMMARAMP*));
  ORVEX_NICE_DEFAULT(void, GetGammaRamp, (UINT, D3DGAMMARAMP*));
  MOCK_METHOD(HRESULT, CreateTexture,
              (UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DTexture9**, HANDLE*), (override));
  MOCK_METHOD(HRESULT, CreateVolumeTexture,
              (UINT, UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DVolumeTexture9**, HANDLE*), (override));
  MOCK_METHOD(HRESULT, CreateCubeTexture, (UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DCubeTexture9**, HANDLE*),
              (override));
  MOCK_METHOD(HRESULT, CreateVertexBuffer, (UINT, DWORD, DWORD, D3DPOOL, IDirect3DVertexBuffer9**, HANDLE*),
              (override));
  MOCK_METHOD(HRESULT, CreateIndexBuffer, (UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DIndexBuffer9**, HANDLE*),
              (override));
  MOCK_METHOD(HRESULT, CreateDepthStencilSurface,
              (UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, DWORD, BOOL, IDirect3DSurface9**, HANDLE*), (override));
  MOCK_METHOD(HRESULT, CreateOffscreenPlainSurface, (UINT, UINT, D3DFORMAT, D3DPOOL, IDirect3DSurface9**, HANDLE*),
              (override));
  ORVEX_NICE_DEFAULT(HRESULT, StretchRect, (IDirect3DSurface9*, const RECT*, IDirect3DSurface9*, const RECT*, D3DTEXTUREFILTERTYPE));
  ORVEX_NICE_DEFAULT(HRESULT, ColorFill, (IDirect3DSurface9*, const RECT*, D3DCOLOR));
  ORVEX_NICE_DEFAULT(HRESULT, GetRenderTargetData, (IDirect3DSurface9*, IDirect3DSurface9*));
  ORVEX_NICE_DEFAULT(HRESULT, SetRenderTarget, (DWORD, IDirect3DSurface9*));
  MOCK_METHOD(HRESULT, GetRenderTarget, (DWORD, IDirect3DSurface9**), (override));
  ORVEX_NICE_DEFAULT(HRESULT, SetDepthStencilSurface, (IDirect3DSurface9*));
  MOCK_METHOD(HRESULT, GetDepthStencilSurface, (IDirect3DSurface9**), (override));
  // BeginScene, EndScene and Clear are not mocked. A test cannot expect them; they simply succeed.
  ORVEX_NICE_DEFAULT(HRESULT, BeginScene, ());
  ORVEX_NICE_DEFAULT(HRESULT, EndScene, ());
  ORVEX_NICE_DEFAULT(HRESULT, Clear, (DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD));
  MOCK_METHOD(HRESULT, SetTransform, (D3DTRANSFORMSTATETYPE, const D3DMATRIX*), (override));
  ORVEX_NICE_DEFAULT(HRESULT, GetTransform, (D3DTRANSFORMSTATETYPE, D3DMATRIX*));
  MOCK_METHOD(HRESULT, SetViewport, (const D3DVIEWPORT9*), (override));
  ORVEX_NICE_DEFAULT(HRESULT, GetViewport, (D3DVIEWPORT9*));
  MOCK_METHOD(HRESULT, SetMaterial, (const D3DMATERIAL9*), (override));
  ORVEX_NICE_DEFAULT(HRESULT, GetMaterial, (D3DMATERIAL9*));
  MOCK_METHOD(HRESULT, SetLight, (DWORD, const D3DLIGHT9*), (override));
  ORVEX_NICE_DEFAULT(HRESULT, GetLight, (DWORD, D3DLIGHT9*));
  MOCK_METHOD(HRESULT, LightEnable, (DWORD, BOOL), (override));
  MOCK_METHOD(HRESULT, SetClipPlane, (DWORD, const float*), (override));
  MOCK_METHOD(HRESULT, SetRenderState, (D3DRENDERSTATETYPE, DWORD), (override));
  ORVEX_NICE_DEFAULT(HRESULT, GetRenderState, (D3DRENDERSTATETYPE, DWORD*));
  MOCK_METHOD(HRESULT, SetTexture, (DWORD, IDirect3DBaseTexture9*), (override));
  MOCK_METHOD(HRESULT, GetTexture, (DWORD, IDirect3DBaseTexture9**), (override));
  MOCK_METHOD(HRESULT, SetTextureStageState, (DWORD, D3DTEXTURESTAGESTATETYPE, DWORD), (override));
  ORVEX_NICE_DEFAULT(HRESULT, GetTextureStageState, (DWORD, D3DTEXTURESTAGESTATETYPE, DWORD*));
  MOCK_METHOD(HRESULT, SetSamplerState, (DWORD, D3DSAMPLERSTATETYPE, DWORD), (override));
  ORVEX_NICE_DEFAULT(HRESULT, GetSamplerState, (DWORD, D3DSAMPLERSTATETYPE, DWORD*));
  ORVEX_NICE_DEFAULT(HRESULT, SetPaletteEntries, (UINT, const PALETTEENTRY*));
  ORVEX_NICE_DEFAULT(HRESULT, GetPaletteEntries, (UINT, PALETTEENTRY*));
  MOCK_METHOD(HRESULT, SetCurrentTexturePalette, (UINT), (override));
  ORVEX_NICE_DEFAULT(HRESULT, GetCurrentTexturePalette, (UINT*));
  MOCK_METHOD(HRESULT, SetSoftwareVertexProcessing, (BOOL), (override));
  // Returns BOOL(), that is FALSE, whatever SetSoftwareVertexProcessing was last given.
  ORVEX_NICE_DEFAULT(BOOL, GetSoftwareVertexProcessing, ());
  MOCK_METHOD(HRESULT, DrawPrimitive, (D3DPRIMITIVETYPE, UINT, UINT), (override));
  // Draw calls are mocked alongside SetStreamSource, SetIndices and SetFVF. A strict test can thus
  // check the binding that precedes each draw.
  MOCK_METHOD(HRESULT, DrawIndexedPrimitive, (D3DPRIMITIVETYPE, INT, UINT, UINT, UINT, UINT), (override));
  ORVEX_NICE_DEFAULT(HRESULT, SetVertexShader, (IDirect3DVertexShader9*));
  ORVEX_NICE_DEFAULT(HRESULT, SetPixelShader, (IDirect3DPixelShader9*));
  MOCK_METHOD(HRESULT, SetFVF, (DWORD), (override));
  MOCK_METHOD(HRESULT, GetFVF, (DWORD*), (override));
  MOCK_METHOD(HRESULT, SetStreamSource, (UINT, IDirect3DVertexBuffer9*, UINT, UINT), (override));
  MOCK_METHOD(HRESULT, SetIndices, (IDirect3DIndexBuffer9*), (override));
};

// Fake of the Direct3D object used to enumerate adapters and make a device. CreateDevice is mocked
// so a test can hand back a MockDevice through its last argument.
class MockDirect3D : public IDirect3D9 {
 public:
  MockDirect3D();
  ~MockDirect3D() override;
  ORVEX_MOCK_UNKNOWN();
  MOCK_METHOD(UINT, GetAdapterCount, (), (override));
  ORVEX_NICE_DEFAULT(HRESULT, GetAdapterIdentifier, (UINT, DWORD, D3DADAPTER_IDENTIFIER9*));
  MOCK_METHOD(UINT, GetAdapterModeCount, (UINT, D3DFORMAT), (override));
  MOCK_METHOD(HRESULT, EnumAdapterModes, (UINT, D3DFORMAT, UINT, D3DDISPLAYMODE*), (override));
  MOCK_METHOD(HRESULT, GetAdapterDisplayMode, (UINT, D3DDISPLAYMODE*), (override));
  MOCK_METHOD(HRESULT, CheckDeviceType, (UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, BOOL), (override));
  MOCK_METHOD(HRESULT, GetDeviceCaps, (UINT, D3DDEVTYPE, D3DCAPS9*), (override));
  // Returns a null HMONITOR.
  ORVEX_NICE_DEFAULT(HMONITOR, GetAdapterMonitor, (UINT));
  MOCK_METHOD(HRESULT, CreateDevice, (UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*, IDirect3DDevice9**),
              (override));
};

}  // namespace render_test

// The mocks' code (every mocked method, the vtables, the Nice and Strict
// wrappers) is compiled once, in d3d_mocks.cpp, not in every test file.
#define ORVEX_D3D_MOCKS(X)                                                      \
  X(MockVertexBuffer) X(MockIndexBuffer) X(MockSurface) X(MockTexture)          \
  X(MockVolumeTexture) X(MockCubeTexture) X(MockEffect) X(MockDevice) X(MockDirect3D)
// Declares the Nice and Strict wrappers of one fake as explicitly instantiated elsewhere, so
// including files do not instantiate them themselves. d3d_mocks.cpp includes this header and then
// defines those instantiations, which the language allows after such a declaration.
#define ORVEX_D3D_MOCK_WRAPPERS_ELSEWHERE(mock)                         \
  extern template class ::testing::NiceMock<render_test::mock>; \
  extern template class ::testing::StrictMock<render_test::mock>;
// Applies the extern declarations to all nine fakes listed in ORVEX_D3D_MOCKS. A fake left out of
// that list would get its wrappers built in every test file that uses it.
ORVEX_D3D_MOCKS(ORVEX_D3D_MOCK_WRAPPERS_ELSEWHERE)

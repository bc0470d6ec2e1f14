// The recording device's setup, compiled once for every test that uses it.
#include "tests/engine/render/state_recorder.h"

namespace render_test {

void StateRecorderTest::SetUp() {
  using ::testing::_;
  using ::testing::DoAll;
  using ::testing::Return;
  using ::testing::SetArgPointee;
  adapter.direct3D = &d3d;
  info.deviceType = D3DDEVTYPE_HAL;
  caps.MaxTextureBlendStages = 8;
  caps.NumSimultaneousRTs = 1;
  ON_CALL(d3d, CreateDevice).WillByDefault(DoAll(SetArgPointee<5>(&dev), Return(D3D_OK)));
  ON_CALL(dev, GetDeviceCaps).WillByDefault([this](D3DCAPS9* out) {
    *out = caps;
    return D3D_OK;
  });
  ON_CALL(dev, GetRenderTarget(_, _)).WillByDefault(Return(D3DERR_NOTFOUND));
  ON_CALL(dev, SetRenderState).WillByDefault([this](DWORD s, DWORD v) {
    return Log("rs " + std::to_string(s) + "=" + std::to_string(v));
  });
  ON_CALL(dev, SetTextureStageState).WillByDefault([this](DWORD stage, DWORD t, DWORD v) {
    return Log("tss " + std::to_string(stage) + " " + std::to_string(t) + "=" + std::to_string(v));
  });
  ON_CALL(dev, SetSamplerState).WillByDefault([this](DWORD s, DWORD t, DWORD v) {
    return Log("samp " + std::to_string(s) + " " + std::to_string(t) + "=" + std::to_string(v));
  });
  ON_CALL(dev, SetTexture).WillByDefault([this](DWORD s, IDirect3DBaseTexture9* t) {
    return Log("tex " + std::to_string(s) + (t ? "=set" : "=null"));
  });
  ON_CALL(dev, SetCurrentTexturePalette).WillByDefault([this](UINT p) {
    return Log("palette " + std::to_string(p));
  });
  ON_CALL(dev, SetTransform).WillByDefault([this](DWORD t, const D3DMATRIX* m) {
    transforms.push_back(*m);
    return Log("xf " + std::to_string(t));
  });
  ON_CALL(dev, SetViewport).WillByDefault([this](const D3DVIEWPORT9* v) {
    viewport = *v;
    return Log("viewport");
  });
  ON_CALL(dev, SetMaterial).WillByDefault([this](const D3DMATERIAL9* m) {
    material = *m;
    return Log("material");
  });
  ON_CALL(dev, SetLight).WillByDefault([this](DWORD i, const D3DLIGHT9* l) {
    light = *l;
    return Log("light " + std::to_string(i));
  });
  ON_CALL(dev, LightEnable).WillByDefault([this](DWORD i, BOOL on) {
    return Log("enable " + std::to_string(i) + "=" + std::to_string(on));
  });
  ON_CALL(dev, SetStreamSource).WillByDefault([this](UINT s, IDirect3DVertexBuffer9*, UINT o, UINT stride) {
    return Log("stream " + std::to_string(s) + " " + std::to_string(o) + " " + std::to_string(stride));
  });
  ON_CALL(dev, SetFVF).WillByDefault([this](DWORD f) { return Log("fvf " + std::to_string(f)); });
  ON_CALL(dev, SetIndices).WillByDefault([this](IDirect3DIndexBuffer9* b) {
    return Log(b ? "indices" : "indices null");
  });
  ON_CALL(dev, SetClipPlane).WillByDefault([this](DWORD i, const float* p) {
    return Log("clip " + std::to_string(i) + " " + std::to_string(p[0]));
  });
  ON_CALL(dev, SetSoftwareVertexProcessing).WillByDefault([this](BOOL on) {
    return Log("software " + std::to_string(on));
  });
  ON_CALL(dev, DrawPrimitive).WillByDefault([this](D3DPRIMITIVETYPE t, UINT start, UINT count) {
    return Log("draw " + std::to_string(t) + " " + std::to_string(start) + " " + std::to_string(count));
  });
  ON_CALL(dev, DrawIndexedPrimitive)
      .WillByDefault([this](D3DPRIMITIVETYPE t, INT base, UINT min, UINT vertices, UINT start, UINT count) {
        return Log("drawi " + std::to_string(t) + " " + std::to_string(base) + " " + std::to_string(min) + " " +
                   std::to_string(vertices) + " " + std::to_string(start) + " " + std::to_string(count));
      });
  device = std::make_unique<CDirect3DDevice>();
  device->Initialize(reinterpret_cast<HWND>(0x1234), &adapter, &info,
                     CDisplaySettings(640, 480, CPixelFormat::X8R8G8B8, 63, 0));
  ResetRenderState();
  SetRenderStateDevice(device.get());
}
void StateRecorderTest::TearDown() {
  SetRenderStateDevice(nullptr);
  ResetRenderState();
  device.reset();
}

}  // namespace render_test
